/*
 * Finds, creates and edits WordprocessingML elements directly in a pugixml tree; no state is kept
 * between calls. The property helpers look a child up by name and, when it is missing, create it
 * at the position given by one of the order lists below, so asking for a property can change the
 * document. The text functions all rest on pieces(), which flattens a paragraph into consecutive
 * offsets that splitAt() and removeText() turn back into nodes. Those offsets describe the tree at
 * the time of the call, so pieces taken before an edit must not be used after it.
 */
#include "platform/doc/OoXml.h"

#include <cstring>

namespace fer::doc::ox {
namespace {

// The position in the list is the rank that child() compares, so reordering entries changes where
// new elements land. Word can reject a document whose property elements stand out of schema order.
const std::vector<const char*> kRPr = {
    "w:rStyle", "w:rFonts", "w:b", "w:bCs", "w:i", "w:iCs", "w:caps", "w:smallCaps", "w:strike", "w:dstrike",
    "w:outline", "w:shadow", "w:emboss", "w:imprint", "w:noProof", "w:snapToGrid", "w:vanish", "w:webHidden",
    "w:color", "w:spacing", "w:w", "w:kern", "w:position", "w:sz", "w:szCs", "w:highlight", "w:u", "w:effect",
    "w:bdr", "w:shd", "w:fitText", "w:vertAlign", "w:rtl", "w:cs", "w:em", "w:lang", "w:eastAsianLayout",
    "w:specVanish", "w:oMath"};
// w:rPr comes near the end because here it holds the formatting of the paragraph mark, which
// follows the paragraph's own properties.
const std::vector<const char*> kPPr = {
    "w:pStyle", "w:keepNext", "w:keepLines", "w:pageBreakBefore", "w:framePr", "w:widowControl", "w:numPr",
    "w:suppressLineNumbers", "w:pBdr", "w:shd", "w:tabs", "w:suppressAutoHyphens", "w:kinsoku", "w:wordWrap",
    "w:overflowPunct", "w:topLinePunct", "w:autoSpaceDE", "w:autoSpaceDN", "w:bidi", "w:adjustRightInd",
    "w:snapToGrid", "w:spacing", "w:ind", "w:contextualSpacing", "w:mirrorIndents", "w:suppressOverlap", "w:jc",
    "w:textDirection", "w:textAlignment", "w:textboxTightWrap", "w:outlineLvl", "w:divId", "w:cnfStyle", "w:rPr",
    "w:sectPr", "w:pPrChange"};
const std::vector<const char*> kTcPr = {"w:cnfStyle", "w:tcW",  "w:gridSpan",      "w:hMerge",    "w:vMerge",
                                        "w:tcBorders", "w:shd", "w:noWrap",        "w:tcMar",     "w:textDirection",
                                        "w:tcFitText", "w:vAlign", "w:hideMark"};
const std::vector<const char*> kTblPr = {"w:tblStyle", "w:tblpPr", "w:tblOverlap", "w:bidiVisual",
                                         "w:tblStyleRowBandSize", "w:tblStyleColBandSize", "w:tblW", "w:jc",
                                         "w:tblCellSpacing", "w:tblInd", "w:tblBorders", "w:shd", "w:tblLayout",
                                         "w:tblCellMar", "w:tblLook"};
// Header and footer references may occur several times in one section, while child() answers only
// the first of a name.
const std::vector<const char*> kSectPr = {"w:headerReference", "w:footerReference", "w:footnotePr", "w:endnotePr",
                                          "w:type", "w:pgSz", "w:pgMar", "w:paperSrc", "w:pgBorders", "w:lnNumType",
                                          "w:pgNumType", "w:cols", "w:formProt", "w:vAlign", "w:noEndnote",
                                          "w:titlePg", "w:textDirection", "w:bidi", "w:rtlGutter", "w:docGrid",
                                          "w:printerSettings"};

int rank(const std::vector<const char*>& order, const char* name) {
    for (size_t i = 0; i < order.size(); ++i)
        if (std::strcmp(order[i], name) == 0) return int(i);
    // An unlisted name ranks after every listed one: listed elements are inserted before it, and a
    // new unlisted element is appended at the end.
    return int(order.size());
}

// No order list is needed here, since the properties element leads its parent's content; a new one
// is therefore prepended.
pugi::xml_node firstProps(pugi::xml_node parent, const char* name) {
    pugi::xml_node n = parent.child(name);
    if (n) return n;
    return parent.prepend_child(name);
}

} // namespace

pugi::xml_node child(pugi::xml_node parent, const char* name, const std::vector<const char*>& order) {
    if (pugi::xml_node n = parent.child(name)) return n;
    const int r = rank(order, name);
    // Inserts before the first sibling of higher rank. With w:b (2) and w:sz (23) present, a new
    // w:i (4) goes before w:sz; when no sibling ranks higher, it is appended.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (rank(order, c.name()) > r) return parent.insert_child_before(name, c);
    return parent.append_child(name);
}

pugi::xml_node rPr(pugi::xml_node run) { return firstProps(run, "w:rPr"); }
pugi::xml_node pPr(pugi::xml_node paragraph) { return firstProps(paragraph, "w:pPr"); }
pugi::xml_node markRPr(pugi::xml_node paragraph) { return child(pPr(paragraph), "w:rPr", kPPr); }
pugi::xml_node tcPr(pugi::xml_node cell) { return firstProps(cell, "w:tcPr"); }
pugi::xml_node tblPr(pugi::xml_node table) { return firstProps(table, "w:tblPr"); }
pugi::xml_node sectChild(pugi::xml_node sectPr, const char* name) { return child(sectPr, name, kSectPr); }

pugi::xml_node pProp(pugi::xml_node paragraph, const char* name) { return child(pPr(paragraph), name, kPPr); }
pugi::xml_node tcProp(pugi::xml_node cell, const char* name) { return child(tcPr(cell), name, kTcPr); }
pugi::xml_node tblProp(pugi::xml_node table, const char* name) { return child(tblPr(table), name, kTblPr); }

// Both levels are created on demand: w:tcPr, then w:tcBorders in its place, then the border
// itself.
pugi::xml_node tcBorder(pugi::xml_node cell, const char* name) {
    static const std::vector<const char*> kBorders = {"w:top",    "w:left",    "w:start", "w:bottom", "w:right",
                                                      "w:end",    "w:insideH", "w:insideV", "w:tl2br", "w:tr2bl"};
    return child(tcProp(cell, "w:tcBorders"), name, kBorders);
}

void attr(pugi::xml_node n, const char* name, const std::string& value) {
    // An existing attribute is overwritten where it stands, so the order of attributes is kept.
    pugi::xml_attribute a = n.attribute(name);
    if (!a) a = n.append_attribute(name);
    a.set_value(value.c_str());
}

// On is written as the bare element, without w:val. Off is written as w:val="0" instead of
// removing the element, so that it also overrides a style that turns the property on.
void setToggle(pugi::xml_node props, const char* name, bool on) {
    pugi::xml_node n = child(props, name, kRPr);
    n.remove_attribute("w:val");
    if (!on) n.append_attribute("w:val") = "0";
}

// Reads direct formatting only: a missing element answers false whatever the style says. An
// element without w:val yields an empty string, which matches none of the off words and so counts
// as on.
bool toggle(pugi::xml_node props, const char* name) {
    pugi::xml_node n = props.child(name);
    if (!n) return false;
    const char* v = n.attribute("w:val").value();
    // "none" and "baseline" are the off values of properties that are not plain switches, such as
    // w:u and w:vertAlign.
    return !(std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0 || std::strcmp(v, "off") == 0 ||
             std::strcmp(v, "none") == 0 || std::strcmp(v, "baseline") == 0);
}

void setVal(pugi::xml_node props, const char* name, const std::string& val) {
    pugi::xml_node n = child(props, name, kRPr);
    n.remove_attribute("w:val");
    n.append_attribute("w:val") = val.c_str();
}

QString nodeText(pugi::xml_node t) { return QString::fromUtf8(t.text().get()); }

void setNodeText(pugi::xml_node t, const QString& s) {
    t.text().set(s.toUtf8().constData());
    // Without xml:space="preserve" Word drops leading and trailing spaces, which a cut in
    // mid-sentence easily leaves. A value already present is kept.
    if (!t.attribute("xml:space")) t.append_attribute("xml:space") = "preserve";
}

// Pieces come in document order and abut: "ab", a tab and "c" give (start 0, length 2), (2, 1) and
// (3, 1). An empty w:t still yields a piece of length 0.
std::vector<Piece> pieces(pugi::xml_node paragraph) {
    std::vector<Piece> out;
    int pos = 0;
    // Runs stand in the paragraph or inside hyperlinks, simple fields, inserted text and
    // content controls; deleted text and field codes are not text.
    auto walk = [&](auto&& self, pugi::xml_node parent) -> void {
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            const char* name = n.name();
            if (std::strcmp(name, "w:r") == 0) {
                for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                    const char* cn = c.name();
                    if (std::strcmp(cn, "w:t") == 0) {
                        // Lengths count UTF-16 units, as QString does, so a character outside the
                        // basic plane takes two.
                        const int len = int(nodeText(c).size());
                        out.push_back({c, n, pos, len});
                        pos += len;
                    } else if (std::strcmp(cn, "w:tab") == 0 || std::strcmp(cn, "w:br") == 0 ||
                               std::strcmp(cn, "w:cr") == 0) {
                        out.push_back({c, n, pos, 1});
                        pos += 1;
                    }
                }
            } else if (std::strcmp(name, "w:hyperlink") == 0 || std::strcmp(name, "w:fldSimple") == 0 ||
                       std::strcmp(name, "w:ins") == 0 || std::strcmp(name, "w:smartTag") == 0) {
                self(self, n);
            } else if (std::strcmp(name, "w:sdt") == 0) {
                // A control without w:sdtContent gives a null node, whose loop ends at once.
                self(self, n.child("w:sdtContent"));
            }
        }
    };
    walk(walk, paragraph);
    return out;
}

// Each piece adds exactly its length, so an index in this string is also a valid paragraph offset.
QString text(pugi::xml_node paragraph) {
    QString s;
    for (const Piece& p : pieces(paragraph)) {
        const char* n = p.node.name();
        if (std::strcmp(n, "w:t") == 0) s += nodeText(p.node);
        else if (std::strcmp(n, "w:tab") == 0) s += QLatin1Char('\t');
        else s += QLatin1Char('\n');
    }
    return s;
}

int length(pugi::xml_node paragraph) {
    const auto ps = pieces(paragraph);
    return ps.empty() ? 0 : ps.back().start + ps.back().length;
}

pugi::xml_node splitAt(pugi::xml_node paragraph, int offset) {
    if (offset <= 0) return pugi::xml_node();
    const auto ps = pieces(paragraph);
    for (const Piece& p : ps) {
        const int end = p.start + p.length;
        // The first piece ending at the offset wins, so a boundary between two runs answers the
        // earlier run and leaves the tree unchanged.
        if (offset == end) {
            // Boundary after this piece: split the run after the piece when more follows in it.
            pugi::xml_node run = p.run;
            // Any following sibling forces the split, even one that is not text, such as a
            // drawing; it moves to the tail.
            if (p.node.next_sibling()) {
                int idx = 0;
                for (pugi::xml_node c = run.first_child(); c != p.node; c = c.next_sibling()) ++idx;
                // The copy goes into the run's own parent, so both halves stay inside the same
                // hyperlink or content control.
                pugi::xml_node tail = run.parent().insert_copy_after(run, run);
                for (pugi::xml_node c = p.node.next_sibling(); c;) {
                    pugi::xml_node nx = c.next_sibling();
                    run.remove_child(c);
                    c = nx;
                }
                pugi::xml_node c = tail.first_child();
                // Drops the copies of everything up to and including the piece, idx + 1 nodes, but
                // keeps w:rPr so the tail has the same formatting. The next sibling is taken
                // before each removal, which would otherwise end the walk.
                for (int k = 0; k <= idx && c; ++k) {
                    pugi::xml_node nx = c.next_sibling();
                    if (std::strcmp(c.name(), "w:rPr") != 0) tail.remove_child(c);
                    c = nx;
                }
            }
            return run;
        }
        // Strictly inside a piece: "Hello" starting at 0 with offset 2 leaves "He" in the run and
        // "llo" in the tail. Tabs and breaks have length 1 and cannot get here.
        if (offset > p.start && offset < end && std::strcmp(p.node.name(), "w:t") == 0) {
            const QString s = nodeText(p.node);
            const int cut = offset - p.start;
            pugi::xml_node run = p.run;
            pugi::xml_node tail = run.parent().insert_copy_after(run, run);
            // Index of the w:t within the run, to find its copy.
            int idx = 0;
            // The index must be taken and the copy found before either run loses children, while
            // both still have the same layout.
            for (pugi::xml_node c = run.first_child(); c != p.node; c = c.next_sibling()) ++idx;
            pugi::xml_node tcopy = tail.first_child();
            for (int k = 0; k < idx; ++k) tcopy = tcopy.next_sibling();
            // run keeps up to the cut; tail keeps from the cut.
            for (pugi::xml_node c = p.node.next_sibling(); c;) {
                pugi::xml_node nx = c.next_sibling();
                run.remove_child(c);
                c = nx;
            }
            setNodeText(p.node, s.left(cut));
            for (pugi::xml_node c = tail.first_child(); c != tcopy;) {
                pugi::xml_node nx = c.next_sibling();
                if (std::strcmp(c.name(), "w:rPr") != 0) tail.remove_child(c);
                c = nx;
            }
            setNodeText(tcopy, s.mid(cut));
            return run;
        }
    }
    // Past the text: after the last run.
    return ps.empty() ? pugi::xml_node() : ps.back().run;
}

void removeText(pugi::xml_node paragraph, int from, int to) {
    if (to <= from) return;
    // Offsets are taken once, before any edit, and stay those of the original paragraph throughout
    // the loop.
    auto ps = pieces(paragraph);
    for (auto it = ps.rbegin(); it != ps.rend(); ++it) {
        const Piece& p = *it;
        // The part of the range within this piece. For "Hello", a tab and "World", removing [3, 8)
        // leaves "Hel", drops the tab and leaves "rld".
        const int a = std::max(from, p.start), b = std::min(to, p.start + p.length);
        if (a >= b) continue;
        pugi::xml_node run = p.run;
        if (std::strcmp(p.node.name(), "w:t") == 0 && (a > p.start || b < p.start + p.length)) {
            QString s = nodeText(p.node);
            s.remove(a - p.start, b - a);
            setNodeText(p.node, s);
        } else {
            run.remove_child(p.node);
        }
        // A run left with only its properties is removed too. A run that still has a piece to
        // visit counts that piece as content, so its handle stays valid.
        bool content = false;
        for (pugi::xml_node c = run.first_child(); c; c = c.next_sibling())
            if (std::strcmp(c.name(), "w:rPr") != 0) content = true;
        if (!content) run.parent().remove_child(run);
    }
}

bool isBlock(pugi::xml_node n) { return std::strcmp(n.name(), "w:p") == 0 || std::strcmp(n.name(), "w:tbl") == 0; }

// Takes the lowest free number: with rId1 and rId3 present it answers rId2. Nothing is reserved,
// so the relationship must be added before asking for another id.
std::string rid(pugi::xml_node rels) {
    for (int i = 1;; ++i) {
        const std::string id = "rId" + std::to_string(i);
        if (!rels.find_child_by_attribute("Relationship", "Id", id.c_str())) return id;
    }
}

} // namespace fer::doc::ox
