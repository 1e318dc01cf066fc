/*
 * Builds, opens, reads, edits and saves a .docx held as a package of named parts.
 * DocumentImpl::xml parses an XML part on first use and keeps the tree; edits change that tree,
 * and save writes the kept trees back into the package before the package goes to disk. Headers
 * and footers are reached in steps: a section names a relationship id, the id gives a part name,
 * the name gives the tree. A section without its own header or footer shows the one of the nearest
 * earlier section that has it. Document and its Selection work on the same DocumentImpl.
 */
#include "platform/doc/Document.h"

#include "platform/doc/DocumentImpl.h"
#include "platform/doc/OoXml.h"
#include "types/AppError.h"
#include "types/Texts.h"

#include <QDir>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace fer::doc {

using ox::is;
using pugi::xml_node;

namespace {

// The Override entries must name the same parts that blank() stores, with a leading slash; a part
// added later gets its entry through addOverride or addDefault.
const char* kBlankTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>)";
const char* kBlankRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)";
// The target is relative to the word folder, the form that relTarget completes and that newStory
// writes for headers and footers.
const char* kBlankDocRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
// Sizes in w:sz are half points, so 22 is text of 11 points.
const char* kBlankStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:cs="Liberation Sans"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="it-IT"/></w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults><w:style w:type="paragraph" w:default="1" w:styleId="Normale"><w:name w:val="Normal"/><w:qFormat/></w:style><w:style w:type="table" w:default="1" w:styleId="Tabellanormale"><w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style></w:styles>)";
// The root's attributes matter beyond this part: newStory copies them onto the root of each header
// or footer that it makes empty. Page width and side margins are the same values that textWidth
// falls back to.
const char* kBlankDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:wpc="http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" mc:Ignorable="w14"><w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1134" w:bottom="1134" w:left="1134" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/></w:sectPr></w:body></w:document>)";

} // namespace

// ---------------------------------------------------------------------------------------------
// Parts

pugi::xml_document& DocumentImpl::xml(const std::string& name) {
    // Returns the one tree kept for this part, so changes made through one call are seen by the
    // next. The trees are held by pointer: a reference returned here stays good when other parts
    // are added.
    auto it = parts.find(name);
    if (it != parts.end()) return *it->second;
    auto doc = std::make_unique<pugi::xml_document>();
    if (pkg.has(name)) {
        const std::string& data = pkg.part(name);
        // Text made of blanks alone is kept when it is the only child of its element, so a run
        // holding a single space keeps it; blanks between elements are dropped.
        const pugi::xml_parse_result r =
            doc->load_buffer(data.data(), data.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
        // Thrown before the tree is kept, so a damaged part is never found in `parts` by a later
        // call.
        if (!r)
            throw AppError(ErrFileNotFound,
                           QStringLiteral("Il documento %1 è danneggiato (%2: %3).")
                               .arg(QDir::toNativeSeparators(path), QString::fromStdString(name),
                                    QString::fromUtf8(r.description())),
                           kSource);
    } else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) {
        // A relationships part that the package lacks starts with its root element, otherwise
        // docRels() would give a null node and addRel would have nothing to append to. Other
        // absent parts start as an empty tree, which newStory fills.
        doc->append_child("Relationships").append_attribute("xmlns") =
            "http://schemas.openxmlformats.org/package/2006/relationships";
    }
    return *parts.emplace(name, std::move(doc)).first->second;
}

// Looks in both places because a part made by newStory exists only as a tree until save puts it
// into the package.
bool DocumentImpl::hasPart(const std::string& name) const { return parts.count(name) || pkg.has(name); }

xml_node DocumentImpl::body() { return xml("word/document.xml").child("w:document").child("w:body"); }
xml_node DocumentImpl::docRels() { return xml("word/_rels/document.xml.rels").child("Relationships"); }
xml_node DocumentImpl::types() { return xml("[Content_Types].xml").child("Types"); }

// Gives a package part name from a relationship id, or an empty string for an unknown id. A target
// with a leading slash counts from the package root, another from the word folder:
// "/word/header1.xml" and "header1.xml" both give "word/header1.xml".
std::string DocumentImpl::relTarget(const std::string& id) {
    xml_node r = docRels().find_child_by_attribute("Relationship", "Id", id.c_str());
    if (!r) return std::string();
    std::string t = r.attribute("Target").value();
    if (!t.empty() && t[0] == '/') return t.substr(1);
    return "word/" + t;
}

void DocumentImpl::addOverride(const std::string& partName, const char* contentType) {
    const std::string pn = "/" + partName;
    // A part may have one Override only, so a second call for the same name changes nothing, not
    // even the content type.
    if (types().find_child_by_attribute("Override", "PartName", pn.c_str())) return;
    xml_node o = types().append_child("Override");
    o.append_attribute("PartName") = pn.c_str();
    o.append_attribute("ContentType") = contentType;
}

void DocumentImpl::addDefault(const std::string& ext, const std::string& contentType) {
    // Extensions match whatever their case: with an entry for "PNG", a call for "png" adds
    // nothing.
    for (xml_node d : types().children("Default"))
        if (QString::fromUtf8(d.attribute("Extension").value()).compare(QString::fromStdString(ext), Qt::CaseInsensitive) == 0)
            return;
    // Put at the front so that the Default entries stay ahead of the Override entries.
    xml_node d = types().prepend_child("Default");
    d.append_attribute("Extension") = ext.c_str();
    d.append_attribute("ContentType") = contentType.c_str();
}

std::string DocumentImpl::addRel(const char* type, const std::string& target, bool external) {
    xml_node rels = docRels();
    // The id is chosen before the new element is appended, from the relationships already there;
    // the caller writes the returned id into the element that refers to the target.
    const std::string id = ox::rid(rels);
    xml_node r = rels.append_child("Relationship");
    r.append_attribute("Id") = id.c_str();
    r.append_attribute("Type") = type;
    r.append_attribute("Target") = target.c_str();
    // Marks a target outside the package, which must not be looked up as a part.
    if (external) r.append_attribute("TargetMode") = "External";
    return id;
}

std::vector<std::string> DocumentImpl::storyParts(Story story) {
    std::vector<std::string> out;
    if (story == Story::Main) return {"word/document.xml"};
    // Both suffixes are seven characters long, which the comparison below depends on. Only the end
    // of the type is compared, so the namespace in front of it does not matter.
    const char* suffix = story == Story::Header ? "/header" : "/footer";
    // The parts come in the order of the relationships, not of the sections, and include
    // first-page and even-page stories as well as default ones.
    for (xml_node r : docRels().children("Relationship")) {
        const std::string type = r.attribute("Type").value();
        if (type.size() >= 7 && type.compare(type.size() - 7, 7, suffix) == 0) out.push_back(relTarget(r.attribute("Id").value()));
    }
    return out;
}

int DocumentImpl::nextBookmarkId() {
    // The first call scans the main text and all headers and footers, since ids must be unique
    // across them; later calls just count on. With 7 as the highest id in use, the answers are 8,
    // then 9; with no bookmark the first is 0. Bookmarks brought in later must take their ids from
    // here too, because the scan is not repeated.
    if (bookmarkId < 0) {
        bookmarkId = 0;
        std::vector<std::string> names = {"word/document.xml"};
        for (Story s : {Story::Header, Story::Footer})
            for (const std::string& n : storyParts(s)) names.push_back(n);
        for (const std::string& n : names)
            for (const pugi::xpath_node& x : xml(n).select_nodes("//w:bookmarkStart"))
                bookmarkId = std::max(bookmarkId, x.node().attribute("w:id").as_int() + 1);
    }
    return bookmarkId++;
}

xml_node DocumentImpl::findBookmark(const QString& name) {
    const std::string n = name.toStdString();
    // The main text is searched first, so it wins when a header or footer has a bookmark of the
    // same name. The comparison is exact, case included.
    std::vector<std::string> names = {"word/document.xml"};
    for (Story s : {Story::Header, Story::Footer})
        for (const std::string& p : storyParts(s)) names.push_back(p);
    for (const std::string& p : names) {
        for (const pugi::xpath_node& x : xml(p).select_nodes("//w:bookmarkStart"))
            if (n == x.node().attribute("w:name").value()) return x.node();
    }
    return xml_node();
}

xml_node DocumentImpl::bookmarkEnd(xml_node start) {
    // Start and end of a bookmark are tied by id, not by name, and may stand in different
    // paragraphs or cells. The search therefore climbs to the root of the tree holding the start
    // and covers that whole part; a null node means there is no matching end.
    const std::string id = start.attribute("w:id").value();
    xml_node root = start;
    while (root.parent()) root = root.parent();
    for (const pugi::xpath_node& x : root.select_nodes("//w:bookmarkEnd"))
        if (id == x.node().attribute("w:id").value()) return x.node();
    return xml_node();
}

// A section's properties stand at its end: in the last paragraph of each section but the final
// one, whose properties are the body's own last child. The list is thus in reading order, with the
// final section last.
std::vector<xml_node> DocumentImpl::sections() {
    std::vector<xml_node> out;
    xml_node b = body();
    for (xml_node n : b.children("w:p"))
        if (xml_node s = n.child("w:pPr").child("w:sectPr")) out.push_back(s);
    xml_node last = b.child("w:sectPr");
    // Made when the body has none, so the list is never empty and textWidth can take its last
    // entry. A call that only means to read can therefore add an element.
    if (!last) last = b.append_child("w:sectPr");
    out.push_back(last);
    return out;
}

int DocumentImpl::textWidth() {
    // Measured on the last section, in twips. With the default values, 11906 - 1134 - 1134 gives
    // 9638; a very narrow page still gives 1000.
    xml_node s = sections().back();
    const int w = s.child("w:pgSz").attribute("w:w").as_int(11906);
    const int l = s.child("w:pgMar").attribute("w:left").as_int(1134);
    const int r = s.child("w:pgMar").attribute("w:right").as_int(1134);
    return std::max(1000, w - l - r);
}

// ---------------------------------------------------------------------------------------------
// Document

Document::Document() : d(std::make_unique<DocumentImpl>()), m_sel(new Selection(d.get())) {}
// Selection holds a plain pointer to the DocumentImpl. Moving a Document hands over the owning
// pointers and leaves the DocumentImpl at its address, so the moved selection still points to the
// right one.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
// Defined here, where DocumentImpl is a complete type; the header only declares it, and its
// unique_ptr could not delete it there.
Document::~Document() = default;

Document Document::fromTemplate(const QString& dotxPath) {
    Document doc;
    doc.d->pkg = Package::load(dotxPath);
    // The document has no name of its own until saveAs gives it one, so that the template is not
    // taken as the place to save.
    doc.d->path.clear();
    // A document made on a template is a document, not a template.
    for (xml_node o : doc.d->types().children("Override")) {
        pugi::xml_attribute ct = o.attribute("ContentType");
        if (std::strcmp(ct.value(), "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml") == 0)
            ct.set_value("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    }
    // The selection was made together with the still empty document, so it can be set in the text
    // only once the package is loaded. open() and blank() keep the same order.
    doc.m_sel->homeStory();
    return doc;
}

Document Document::open(const QString& path, bool readOnly, os::Links links) {
    Document doc;
    doc.d->pkg = Package::load(path, links);
    doc.d->path = path;
    doc.d->readOnly = readOnly;
    doc.m_sel->homeStory();
    return doc;
}

Document Document::blank() {
    Document doc;
    // The parts are stored as text and parsed by xml() on first use, just like those of a loaded
    // file.
    doc.d->pkg.setPart("[Content_Types].xml", kBlankTypes);
    doc.d->pkg.setPart("_rels/.rels", kBlankRootRels);
    doc.d->pkg.setPart("word/_rels/document.xml.rels", kBlankDocRels);
    doc.d->pkg.setPart("word/styles.xml", kBlankStyles);
    doc.d->pkg.setPart("word/document.xml", kBlankDocument);
    doc.m_sel->homeStory();
    return doc;
}

Selection& Document::selection() { return *m_sel; }
QString Document::path() const { return d->path; }

os::DiskOutcome Document::saveAs(const QString& path) {
    d->path = path;
    // A document opened read-only may be saved under a name given here, and from then on save()
    // accepts it too.
    d->readOnly = false;
    return save();
}

os::DiskOutcome Document::save() {
    if (d->readOnly)
        throw AppError(ErrInvalidProcCall,
                       QStringLiteral("Il documento %1 è aperto in sola lettura.").arg(QDir::toNativeSeparators(d->path)),
                       kSource);
    // Only parts that have been parsed are written again; the others stay in the package as they
    // were loaded, images included.
    for (auto& [name, xmlDoc] : d->parts) {
        std::ostringstream out;
        // Written by hand because the parser does not keep the declaration; pugixml is told below
        // not to add its own. Raw format adds no indentation, which could otherwise end up as
        // blanks in the content.
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
        xmlDoc->save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        d->pkg.setPart(name, out.str());
    }
    return d->pkg.save(d->path);
}

QString Document::text() const {
    QStringList lines;
    // Walks the body's direct children, so paragraphs and tables keep their order. A row becomes
    // one line: a cell with paragraphs "a" and "b" beside a cell "c" reads "a b", a tab, "c".
    // Tables nested in a cell are not read.
    for (xml_node n = d->body().first_child(); n; n = n.next_sibling()) {
        if (is(n, "w:p")) lines << ox::text(n);
        else if (is(n, "w:tbl"))
            for (xml_node tr : n.children("w:tr")) {
                QStringList cells;
                for (xml_node tc : tr.children("w:tc")) {
                    QStringList ps;
                    for (xml_node p : tc.children("w:p")) ps << ox::text(p);
                    cells << ps.join(QLatin1Char(' '));
                }
                lines << cells.join(QLatin1Char('\t'));
            }
    }
    return lines.join(QLatin1Char('\n'));
}

// The index counts tables at any depth of the main text, as tableIndex and tableCount do; the
// three must use the same query or a CellRef would point to another table. An index out of range
// gives a null node.
xml_node DocumentImpl::table(int i) {
    const pugi::xpath_node_set ts = body().select_nodes(".//w:tbl");
    if (i < 0 || size_t(i) >= ts.size()) return xml_node();
    return ts[size_t(i)].node();
}

int DocumentImpl::tableIndex(xml_node tbl) {
    const pugi::xpath_node_set ts = body().select_nodes(".//w:tbl");
    for (size_t i = 0; i < ts.size(); ++i)
        if (ts[i].node() == tbl) return int(i);
    return -1;
}

int Document::tableCount() const { return int(d->body().select_nodes(".//w:tbl").size()); }

int Document::rowCount(int table) const { return int(rows(d->table(table)).size()); }

int Document::cellCount(int table, int row) const {
    const auto rs = rows(d->table(table));
    return row >= 0 && size_t(row) < rs.size() ? int(cells(rs[size_t(row)]).size()) : 0;
}

// Turns a CellRef into its node, or a null node when row or cell is out of range; a default
// CellRef, all -1, thus reads as an empty text in cellText.
static xml_node cellAt(DocumentImpl* d, const CellRef& c) {
    const auto rs = rows(d->table(c.table));
    if (c.row < 0 || size_t(c.row) >= rs.size()) return xml_node();
    const auto cs = cells(rs[size_t(c.row)]);
    if (c.cell < 0 || size_t(c.cell) >= cs.size()) return xml_node();
    return cs[size_t(c.cell)];
}

QString Document::cellText(const CellRef& c) const {
    xml_node tc = cellAt(d.get(), c);
    QStringList ps;
    for (xml_node p : tc.children("w:p")) ps << ox::text(p);
    return ps.join(QLatin1Char('\n'));
}

int Document::cellSpan(const CellRef& c) const { return span(cellAt(d.get(), c)); }

// A property of a table row, made when the row has none (w:trPr comes before the cells).
static xml_node rowProp(DocumentImpl* d, int table, int row, const char* name) {
    const auto rs = rows(d->table(table));
    if (row < 0 || size_t(row) >= rs.size())
        throw AppError(ErrSubscript,
                       QStringLiteral("La riga %1 della tabella %2 non esiste.").arg(row + 1).arg(table + 1));
    xml_node tr = rs[size_t(row)];
    xml_node trPr = tr.child("w:trPr");
    if (!trPr) {
        // Table property exceptions must come before the row properties in a row, so the new
        // w:trPr goes behind them when they exist, else first.
        xml_node ex = tr.child("w:tblPrEx");
        trPr = ex ? tr.insert_child_after("w:trPr", ex) : tr.prepend_child("w:trPr");
    }
    // An existing property is reused, so setting the same one twice leaves a single element.
    xml_node n = trPr.child(name);
    return n ? n : trPr.append_child(name);
}

void Document::setRowHeading(int table, int row) {
    rowProp(d.get(), table, row, "w:cantSplit");
    rowProp(d.get(), table, row, "w:tblHeader");
}

void Document::setRowKeepWithNext(int table, int row) {
    // rowProp answers the w:cantSplit element; its parent is the w:trPr and the parent of that is
    // the row.
    xml_node tr = rowProp(d.get(), table, row, "w:cantSplit").parent().parent();
    // A row has no such setting of its own: it stays with what follows when the paragraphs in its
    // cells do, so the mark goes on each of them.
    for (const pugi::xpath_node& p : tr.select_nodes("./w:tc/w:p"))
        ox::pProp(p.node(), "w:keepNext");
}

void Document::setRowUnbroken(int table, int row) { rowProp(d.get(), table, row, "w:cantSplit"); }

void Document::splitTable(int table, int row) {
    xml_node tbl = d->table(table);
    // Taken before anything moves: the loop at the end works from this list while the table itself
    // loses its rows.
    const auto rs = rows(tbl);
    // Row 0 is refused because the first table would be left without rows. The message counts from
    // one.
    if (row <= 0 || size_t(row) >= rs.size())
        throw AppError(ErrSubscript,
                       QStringLiteral("La riga %1 della tabella %2 non esiste.").arg(row + 1).arg(table + 1), kSource);
    // Two tables with nothing between them would be shown as one, hence the paragraph.
    xml_node between = tbl.parent().insert_child_after("w:p", tbl);
    ox::pProp(between, "w:keepNext");
    xml_node spacing = ox::pProp(between, "w:spacing");
    ox::attr(spacing, "w:before", "0");
    ox::attr(spacing, "w:after", "0");
    // An exact line of 20 twips is one point high; the font of the paragraph mark is set to 2 half
    // points, also one point, so that the mark fits that line.
    ox::attr(spacing, "w:line", "20");
    ox::attr(spacing, "w:lineRule", "exact");
    ox::setVal(ox::markRPr(between), "w:sz", "2");
    xml_node second = tbl.parent().insert_child_after("w:tbl", between);
    // Properties and grid are copied, as both tables need them, and go in first because they must
    // come before the rows.
    for (xml_node n : {tbl.child("w:tblPr"), tbl.child("w:tblGrid")})
        if (n) second.append_copy(n);
    // The rows are moved, not copied, so bookmarks in them keep their single id. With 5 rows and
    // `row` 2, rows 0 and 1 stay and 2 to 4 go to the second table.
    for (size_t r = size_t(row); r < rs.size(); ++r)
        second.append_move(rs[r]);
}

QStringList Document::bookmarks() const {
    QStringList out;
    // Lists the main text only, while hasBookmark and bookmarkCell also look in headers and
    // footers.
    for (const pugi::xpath_node& x : d->body().select_nodes(".//w:bookmarkStart")) {
        const QString n = QString::fromUtf8(x.node().attribute("w:name").value());
        if (!n.startsWith(QLatin1Char('_'))) out << n;
    }
    return out;
}

bool Document::hasBookmark(const QString& name) const { return bool(d->findBookmark(name)); }

std::optional<CellRef> Document::bookmarkCell(const QString& name) const {
    xml_node b = d->findBookmark(name);
    if (!b) return std::nullopt;
    // Climbs from the bookmark's start to the nearest enclosing cell, so in nested tables the
    // inner cell is the answer.
    xml_node tc = b;
    while (tc && !is(tc, "w:tc")) tc = tc.parent();
    if (!tc) return std::nullopt;
    return d->refOf(tc);
}

CellRef DocumentImpl::refOf(xml_node tc) {
    xml_node tr = tc.parent(), tbl = tr.parent();
    CellRef r;
    // tableIndex searches the main text alone, so a cell in a header or footer gets table -1 while
    // its row and cell are still filled in.
    r.table = tableIndex(tbl);
    const auto rs = rows(tbl);
    r.row = int(std::find(rs.begin(), rs.end(), tr) - rs.begin());
    const auto cs = cells(tr);
    r.cell = int(std::find(cs.begin(), cs.end(), tc) - cs.begin());
    return r;
}

int DocumentImpl::replaceInParagraph(xml_node p, const QString& what, const QString& with, int limit) {
    int count = 0, from = 0;
    while (count < limit) {
        // Text and pieces are read afresh on each pass, because the previous replacement changed
        // both lengths and offsets. `what` must not be empty: an empty text matches everywhere,
        // and the callers in Document return before that.
        const QString t = ox::text(p);
        const int at = t.indexOf(what, from);
        if (at < 0) break;
        const auto ps = ox::pieces(p);
        const ox::Piece* first = nullptr;
        for (const ox::Piece& pc : ps)
            if (pc.start <= at && at < pc.start + pc.length) {
                first = &pc;
                break;
            }
        // The replacement needs a text node to go into. A match that begins on something else,
        // such as a tab, is passed over and the search goes on one character later.
        if (!first || !is(first->node, "w:t")) {
            from = at + 1;
            continue;
        }
        const int firstEnd = first->start + first->length;
        const int end = at + int(what.size());
        xml_node t0 = first->node;
        const int t0start = first->start;
        // The rest of the placeholder in the following runs goes first: it leaves the first
        // run's offsets as they are.
        if (end > firstEnd) ox::removeText(p, firstEnd, end);
        // Example with runs "Dear [NA" and "ME]!", replacing "[NAME]" by "Ann": the match starts
        // at 5 and ends at 11, the first run ends at 8. Characters 8 to 11 have just been removed
        // from the second run, leaving "!". The first run keeps 5 characters, gets "Ann" and has
        // nothing left behind the match. The new text takes the formatting of the run where the
        // match began.
        QString s = ox::nodeText(t0);
        const int cut = at - t0start;
        s = s.left(cut) + with + s.mid(std::min(int(s.size()), end - t0start));
        ox::setNodeText(t0, s);
        // The search resumes behind the inserted text, so replacing "a" by "aa" ends instead of
        // finding its own result again.
        from = at + int(with.size());
        ++count;
    }
    return count;
}

int Document::replaceIn(Story story, const QString& what, const QString& with, bool all) {
    if (what.isEmpty()) return 0;
    int count = 0;
    for (const std::string& part : d->storyParts(story)) {
        for (const pugi::xpath_node& x : d->xml(part).select_nodes("//w:p")) {
            // When only the first is wanted, count is still 0 here, so the limit is 1; the return
            // below ends the search at the first hit. Otherwise the limit is a number too high to
            // be reached.
            count += d->replaceInParagraph(x.node(), what, shownText(with), all ? 1 << 30 : 1 - count);
            if (!all && count > 0) return count;
        }
    }
    return count;
}

int Document::replaceInSection(int section, Story story, const QString& what, const QString& with) {
    if (what.isEmpty() || story == Story::Main) return 0;
    // The part found may be shared: if the section inherits its header or footer, the replacement
    // shows in every section that uses the same one.
    const std::string part = d->effectiveStory(section, story);
    if (part.empty()) return 0;
    int count = 0;
    for (const pugi::xpath_node& x : d->xml(part).select_nodes("//w:p"))
        count += d->replaceInParagraph(x.node(), what, shownText(with), 1 << 30);
    return count;
}

int Document::removePageFields(Story story) {
    int count = 0;
    for (const std::string& part : d->storyParts(story)) {
        // Fields are gathered first and removed afterwards, so the tree does not change while its
        // nodes are being examined.
        std::vector<xml_node> fields;
        for (const pugi::xpath_node& x : d->xml(part).select_nodes("//w:fldSimple")) {
            const QString instr = QString::fromUtf8(x.node().attribute("w:instr").value()).trimmed();
            // Only the first word of the instruction counts, in any case: " PAGE \* MERGEFORMAT "
            // matches, NUMPAGES does not.
            if (instr.section(QLatin1Char(' '), 0, 0).compare(QLatin1String("PAGE"), Qt::CaseInsensitive) == 0)
                fields.push_back(x.node());
        }
        for (xml_node f : fields) f.parent().remove_child(f);
        count += int(fields.size());
    }
    return count;
}

int Document::replace(const QString& what, const QString& with, bool all) {
    int count = 0;
    for (Story s : {Story::Main, Story::Header, Story::Footer}) {
        count += replaceIn(s, what, with, all);
        // With `all` false the main text goes before headers, and headers before footers.
        if (!all && count > 0) break;
    }
    return count;
}

int Document::sectionCount() const { return int(d->sections().size()); }

std::string DocumentImpl::ownStory(int section, Story story, const char* type) {
    const auto ss = sections();
    if (section < 0 || size_t(section) >= ss.size()) return std::string();
    const char* ref = story == Story::Header ? "w:headerReference" : "w:footerReference";
    // A reference without a type is taken as the default one, so it answers a request for
    // "default" but not for "first".
    for (xml_node r : ss[size_t(section)].children(ref))
        if (std::strcmp(r.attribute("w:type").value(), type) == 0 ||
            (std::strcmp(type, "default") == 0 && !r.attribute("w:type")))
            return relTarget(r.attribute("r:id").value());
    return std::string();
}

std::string DocumentImpl::effectiveStory(int section, Story story) {
    // Walks back from the section itself to the first one. If only section 0 has a header, section
    // 2 gets that one; an empty result means that no section up to here has any.
    for (int s = section; s >= 0; --s) {
        const std::string own = ownStory(s, story, "default");
        if (!own.empty()) return own;
    }
    return std::string();
}

std::string DocumentImpl::newStory(int section, Story story, const char* type, const std::string& copyOf) {
    const bool header = story == Story::Header;
    const char* base = header ? "word/header" : "word/footer";
    std::string name;
    // Takes the lowest free number, counting also stories made since the last save.
    for (int i = 1;; ++i) {
        name = base + std::to_string(i) + ".xml";
        if (!hasPart(name)) break;
    }
    // Asking for the name enters an empty tree under it: from here on hasPart knows the part and
    // save will write it.
    pugi::xml_document& doc = xml(name);
    if (!copyOf.empty()) {
        doc.reset(xml(copyOf));
    } else {
        xml_node root = doc.append_child(header ? "w:hdr" : "w:ftr");
        // The copied attributes carry the namespace declarations, without which prefixes used in
        // the new part would be undeclared.
        for (pugi::xml_attribute a : xml("word/document.xml").child("w:document").attributes())
            root.append_attribute(a.name()) = a.value();
        // A header or footer must hold at least one paragraph.
        root.append_child("w:p");
    }
    // A new part needs all three links: its content type, a relationship, and the reference in the
    // section that carries the relationship's id. The name is cut by the five characters of
    // "word/", as targets are relative to that folder.
    addOverride(name, header ? "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"
                             : "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml");
    const std::string id = addRel(header ? "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header"
                                         : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer",
                                  name.substr(5));
    // `section` must be a valid index; it is not checked here.
    xml_node sect = sections()[size_t(section)];
    // References must precede the other section properties, so the new one goes to the front.
    xml_node ref = sect.prepend_child(header ? "w:headerReference" : "w:footerReference");
    ref.append_attribute("w:type") = type;
    ref.append_attribute("r:id") = id.c_str();
    // Header references before footer references, as Word writes them.
    if (!header) {
        xml_node after;
        for (xml_node h : sect.children("w:headerReference")) after = h;
        if (after) sect.insert_move_after(ref, after);
    }
    return name;
}

bool Document::isLinkedToPrevious(int section, Story story) const {
    // The first section has nothing before it, so it is never linked. The answer looks at the
    // default story only, not at a first-page one.
    return section > 0 && d->ownStory(section, story, "default").empty();
}

void Document::setLinkToPrevious(int section, Story story, bool linked) {
    auto ss = d->sections();
    if (section <= 0 || size_t(section) >= ss.size()) return;
    const char* ref = story == Story::Header ? "w:headerReference" : "w:footerReference";
    if (linked) {
        for (xml_node r = ss[size_t(section)].child(ref); r;) {
            // The next reference is taken before the current one is removed, since a removed node
            // has no sibling to go on from. Only the reference goes: the part stays, as other
            // sections may still use it.
            xml_node nx = r.next_sibling(ref);
            if (std::strcmp(r.attribute("w:type").value(), "default") == 0 || !r.attribute("w:type"))
                ss[size_t(section)].remove_child(r);
            r = nx;
        }
        return;
    }
    if (!d->ownStory(section, story, "default").empty()) return;
    // Unlinking starts from a copy of the story inherited so far, so the section looks the same
    // until its own story is edited. With nothing to inherit, an empty story is made.
    d->newStory(section, story, "default", d->effectiveStory(section - 1, story));
}

QString Document::storyText(int section, Story story) const {
    const std::string part = story == Story::Main ? std::string("word/document.xml") : d->effectiveStory(section, story);
    if (part.empty()) return QString();
    QStringList lines;
    // Takes paragraphs at any depth, one per line; for the main text a table thus gives a line per
    // cell paragraph, unlike text().
    for (const pugi::xpath_node& x : d->xml(part).select_nodes("//w:p")) lines << ox::text(x.node());
    return lines.join(QLatin1Char('\n'));
}

void Document::setPageNumbering(int section, int start, const QString& format) {
    const auto ss = d->sections();
    if (section < 0 || size_t(section) >= ss.size()) return;
    xml_node n = ox::sectChild(ss[size_t(section)], "w:pgNumType");
    ox::attr(n, "w:fmt", format.toStdString());
    // Without w:start the numbering goes on from the previous section, so an earlier restart has
    // to be removed.
    if (start > 0) ox::attr(n, "w:start", std::to_string(start));
    else n.remove_attribute("w:start");
}

void Document::addPageNumbers(int section, Story story, Align align, bool firstPage) {
    // An inherited story is used as it is, so the number then appears in every section sharing it;
    // call setLinkToPrevious with false first to keep it to one section.
    std::string part = d->effectiveStory(section, story);
    if (part.empty()) part = d->newStory(section, story, "default", std::string());
    xml_node root = d->xml(part).first_child();
    xml_node p = root.append_child("w:p");
    ox::attr(ox::pProp(p, "w:jc"), "w:val", alignName(align));
    xml_node f = p.append_child("w:fldSimple");
    f.append_attribute("w:instr") = " PAGE ";
    xml_node t = f.append_child("w:r").append_child("w:t");
    // The stored result of the field, shown until the page number is worked out.
    t.text().set("1");
    if (!firstPage && d->ownStory(section, story, "first").empty()) {
        // An empty first-page story keeps the number off that page, but it takes effect only with
        // w:titlePg set on the section.
        d->newStory(section, story, "first", std::string());
        ox::sectChild(d->sections()[size_t(section)], "w:titlePg");
    }
}

} // namespace fer::doc
