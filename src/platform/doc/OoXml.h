#pragma once
// Office Open XML details shared by the document layer: the element orders that the
// schemas require, run and paragraph properties, paragraph text with its offsets.
// Internal to platform/doc.
#include <QString>

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace fer::doc::ox {

// The child of `parent` named `name`, created in its schema place (the order list) when
// missing.
pugi::xml_node child(pugi::xml_node parent, const char* name, const std::vector<const char*>& order);
pugi::xml_node rPr(pugi::xml_node run);            // w:rPr of a run, created
pugi::xml_node pPr(pugi::xml_node paragraph);      // w:pPr of a paragraph, created
pugi::xml_node markRPr(pugi::xml_node paragraph);  // w:pPr/w:rPr (the paragraph mark)
pugi::xml_node tcPr(pugi::xml_node cell);
pugi::xml_node tblPr(pugi::xml_node table);
pugi::xml_node sectChild(pugi::xml_node sectPr, const char* name);
// A property element of a paragraph, cell or table, created in its schema place.
pugi::xml_node pProp(pugi::xml_node paragraph, const char* name);
pugi::xml_node tcProp(pugi::xml_node cell, const char* name);
pugi::xml_node tblProp(pugi::xml_node table, const char* name);
// A border of a cell (w:top, w:left, w:bottom, w:right ...) inside w:tcBorders.
pugi::xml_node tcBorder(pugi::xml_node cell, const char* name);
// Sets (replaces) an attribute.
void attr(pugi::xml_node n, const char* name, const std::string& value);

// A property of an rPr set as Word writes it.
void setToggle(pugi::xml_node rPr, const char* name, bool on); // w:b, w:i, w:caps ...
bool toggle(pugi::xml_node rPr, const char* name);
void setVal(pugi::xml_node rPr, const char* name, const std::string& val);

// One piece of a paragraph's text: a w:t (its characters) or a w:tab / w:br (one character).
struct Piece {
    pugi::xml_node node; // w:t, w:tab, w:br, w:cr
    pugi::xml_node run;
    int start = 0;
    int length = 0;
};
std::vector<Piece> pieces(pugi::xml_node paragraph);
QString text(pugi::xml_node paragraph);
int length(pugi::xml_node paragraph);

QString nodeText(pugi::xml_node t);
void setNodeText(pugi::xml_node t, const QString& s);

// Splits the run holding character `offset` of the paragraph so that a run boundary falls
// there; answers the node after which new inline content goes (an empty node: at the start).
pugi::xml_node splitAt(pugi::xml_node paragraph, int offset);
// Removes the characters [from, to) of the paragraph.
void removeText(pugi::xml_node paragraph, int from, int to);

// Whether `n` is an element named `name` (a null node is none).
inline bool is(pugi::xml_node n, const char* name) {
    return n && std::strcmp(n.name(), name) == 0;
}
bool isBlock(pugi::xml_node n); // w:p or w:tbl
std::string rid(pugi::xml_node rels); // a relationship id unused in the rels part

} // namespace fer::doc::ox
