#pragma once
// The state behind a Document and its Selection: the package, its parsed parts and the
// selection's two ends. Internal to platform/doc.
#include "platform/doc/Document.h"
#include "platform/doc/Package.h"

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fer::doc {

// What the errors of a document and its selection name as their source.
inline const QString kSource = QStringLiteral("Documento");

// A place in a paragraph: before character `off`.
struct Pos {
    pugi::xml_node p;
    int off = 0;
    bool operator==(const Pos& o) const { return p == o.p && off == o.off; }
};

struct DocumentImpl {
    Package pkg;
    QString path;
    bool readOnly = false;
    std::map<std::string, std::unique_ptr<pugi::xml_document>> parts;
    int bookmarkId = -1;

    // The selection: anchor (where it started) and active end; the run format of what is
    // typed next.
    Pos anchor, active;
    pugi::xml_document fmtDoc;

    pugi::xml_document& xml(const std::string& name);
    bool hasPart(const std::string& name) const;
    pugi::xml_node body();
    pugi::xml_node docRels();
    pugi::xml_node types();
    std::string relTarget(const std::string& id);
    void addOverride(const std::string& partName, const char* contentType);
    void addDefault(const std::string& ext, const std::string& contentType);
    std::string addRel(const char* type, const std::string& target, bool external = false);
    std::vector<std::string> storyParts(Story story);
    int nextBookmarkId();
    pugi::xml_node findBookmark(const QString& name);
    pugi::xml_node bookmarkEnd(pugi::xml_node start);
    std::vector<pugi::xml_node> sections();
    int textWidth();
    pugi::xml_node table(int i);
    int tableIndex(pugi::xml_node tbl);
    CellRef refOf(pugi::xml_node tc);
    int replaceInParagraph(pugi::xml_node p, const QString& what, const QString& with, int limit);
    std::string ownStory(int section, Story story, const char* type);
    std::string effectiveStory(int section, Story story);
    std::string newStory(int section, Story story, const char* type, const std::string& copyOf);

    pugi::xml_node fmt() {
        pugi::xml_node r = fmtDoc.child("w:rPr");
        return r ? r : fmtDoc.append_child("w:rPr");
    }
};

// Table helpers.
std::vector<pugi::xml_node> rows(pugi::xml_node tbl);
std::vector<pugi::xml_node> cells(pugi::xml_node tr);
int span(pugi::xml_node tc);
void setSpan(pugi::xml_node tc, int n);
int gridStart(pugi::xml_node tc);
const char* alignName(Align a);

} // namespace fer::doc
