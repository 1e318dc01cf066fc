// The document layer: each operation's XML read back by XPath, and every document written
// opened by LibreOffice, its text read back from the PDF.
#include "support/DiskCallsLog.h"
#include "support/DocCheck.h"
#include "support/FifoWatch.h"
#include "support/PeakMemory.h"
#include "support/ZipCraft.h"

#include "platform/doc/Document.h"
#include "platform/doc/Package.h"
#include "platform/doc/Render.h"
#include "platform/os/FileHolds.h"
#include "platform/os/Launcher.h"
#include "platform/os/Office.h"
#include "types/AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <set>

#include <sys/stat.h>

namespace fer::test {
namespace {

using doc::Align;
using doc::CellRef;
using doc::Document;
using doc::Story;
using doc::Unit;

// These declarations go on the root element of the parts that writePackage wraps, so content
// handed in through Parts may use the prefixes w, r, wp, a, pic and mc without declaring them.
// mc:Ignorable names w14, so xmlns:w14 has to stay declared beside it; the template walk test
// checks that the attribute survives a save.
const char* kNs =
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" mc:Ignorable="w14")";

// An A4 page in twips, 11906 by 16838. With side margins of 1134 the text is 9638 wide, so the
// 9000-twip tables made below fit in it. writePackage edits this string by searching it: it must
// begin with a plain w:sectPr tag and contain w:pgSz written exactly so.
const char* kSect =
    R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1134" w:bottom="1134" w:left="1134" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr>)";

// A package from its parts: the body, optional styles, numbering, a header and an image.
struct Parts {
    // Raw WordprocessingML put into w:body just before the final section properties. Nothing is
    // escaped here or in the other fields, so a text holding an ampersand or an angle bracket must
    // be escaped by the caller.
    std::string body;
    // Style elements added after the default paragraph style. A style based on the default must
    // name its id, "Normale" unless the field normal replaces it.
    std::string styles;
    // The inside of w:numbering, with the abstract definitions before the w:num instances. When
    // empty, the package has no numbering part, no content type for it and no relationship.
    std::string numbering;
    std::string header; // content of w:hdr, referenced by the final section
    // Adds the small PNG as word/media/image1.png under the relationship rId4. The body has to
    // refer to that id itself, since no drawing is added to the text.
    bool image = false;
    // Gives the main part the content type of a template instead of that of a document. The file's
    // extension is chosen separately, by the path given to writePackage.
    bool templ = false;
    // Contents of w:footnotes, w:endnotes, w:comments (a part each when not empty).
    std::string footnotes, endnotes, comments;
    // The default paragraph style; Word's Italian "Normale" when empty.
    std::string normal;
    // The endnotes' numbering of the final section (its w:endnotePr), none when empty.
    std::string endnotePr;
};

// 1×1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
                              0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Builds a package part by part: each optional part adds its content type to one string and its
// relationship to another, and both are closed and stored at the end, once they are complete. The
// path comes back so that a call can stand directly where a file name is wanted, as templ does.
QString writePackage(const QString& path, const Parts& p) {
    doc::Package pkg;
    std::string types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)";
    types += std::string(R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.)") +
             (p.templ ? "template" : "document") + R"(.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)";
    // The relationship ids are fixed, so that hand-written bodies can use them: rId1 the styles,
    // rId2 the numbering, rId3 the header, rId4 the image. An absent part leaves a gap in the
    // series, which is allowed because ids need only be distinct.
    std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)";
    std::string sect = kSect;
    // The order of the children of w:sectPr is fixed by the schema: header references first, then
    // the endnote properties, then the page size. Inserting before w:pgSz gives the right place
    // whether or not a header reference is added afterwards.
    if (!p.endnotePr.empty()) sect.insert(sect.find("<w:pgSz"), p.endnotePr);
    if (!p.numbering.empty()) {
        types += R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)";
        rels += R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)";
        pkg.setPart("word/numbering.xml", std::string("<w:numbering ") + kNs + ">" + p.numbering + "</w:numbering>");
    }
    if (!p.header.empty()) {
        types += R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)";
        rels += R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/>)";
        pkg.setPart("word/header1.xml", std::string("<w:hdr ") + kNs + ">" + p.header + "</w:hdr>");
        // The first closing bracket is the end of the w:sectPr tag itself, so the reference
        // becomes the first child, ahead of any endnote properties inserted above.
        sect.insert(sect.find('>') + 1, R"(<w:headerReference w:type="default" r:id="rId3"/>)");
    }
    if (p.image) {
        rels += R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png"/>)";
        // The length is given explicitly because the picture contains zero bytes; a string made
        // from the pointer alone would end at the first of them.
        pkg.setPart("word/media/image1.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    }
    // One word serves as part name, root element, content type ending and relationship type. For
    // "footnotes" that gives word/footnotes.xml, the root w:footnotes,
    // wordprocessingml.footnotes+xml and the target footnotes.xml, so the three parts need no code
    // of their own.
    const std::pair<const char*, const std::string*> notes[] = {
        {"footnotes", &p.footnotes}, {"endnotes", &p.endnotes}, {"comments", &p.comments}};
    // Starts well above rId4 to keep clear of the fixed ids. The number advances for the parts
    // that are present: a package with comments alone gives them rId10, one with footnotes and
    // endnotes uses rId10 and rId11.
    int rid = 10;
    for (const auto& [kind, content] : notes) {
        if (content->empty()) continue;
        const std::string k = kind;
        types += R"(<Override PartName="/word/)" + k +
                 R"(.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.)" + k +
                 R"(+xml"/>)";
        rels += R"(<Relationship Id="rId)" + std::to_string(rid++) +
                R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" + k +
                R"(" Target=")" + k + R"(.xml"/>)";
        pkg.setPart("word/" + k + ".xml", "<w:" + k + " " + kNs + ">" + *content + "</w:" + k + ">");
    }
    types += "</Types>";
    rels += "</Relationships>";
    // Stored last but one step from the end because the strings have grown with every optional
    // part; a part set without its entry here would have no type or no link from the main text.
    pkg.setPart("[Content_Types].xml", types);
    pkg.setPart("_rels/.rels",
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)");
    pkg.setPart("word/_rels/document.xml.rels", rels);
    // The default paragraph style is needed in every package, since the other styles rest on it
    // and inserted text is matched against it. Its id is the Italian "Normale" while its name is
    // "Normal", the pair that the style tests rely on.
    pkg.setPart(
        "word/styles.xml",
        std::string("<w:styles ") + kNs + ">" +
            (p.normal.empty()
                 ? std::string(
                       R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normale"><w:name w:val="Normal"/></w:style>)")
                 : p.normal) +
            p.styles + "</w:styles>");
    // The section properties come after the body's content: the last section of a document is
    // described by a w:sectPr that is the final child of w:body.
    pkg.setPart("word/document.xml", std::string("<w:document ") + kNs + "><w:body>" + p.body + sect + "</w:body></w:document>");
    pkg.save(path);
    return path;
}

// A table of `cols` columns over 9000 twips and `rowsXml` rows.
std::string table(int cols, const std::string& rowsXml) {
    // The only table border set is the inner vertical one, which gives clearInnerVerticalBorders a
    // line to remove and lets the split test see that the second table inherits the table's
    // properties. The empty paragraph after the table gives the selection a place to go when it
    // leaves the last cell.
    std::string s = R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/><w:tblBorders><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr><w:tblGrid>)";
    // The width is divided in whole twips: two columns give 4500 each, three give 3000. The column
    // count must match the number of texts given to row(), or expectGridConsistent finds rows that
    // do not cover the grid.
    for (int i = 0; i < cols; ++i) s += "<w:gridCol w:w=\"" + std::to_string(9000 / cols) + "\"/>";
    return s + "</w:tblGrid>" + rowsXml + "</w:tbl><w:p/>";
}

// One cell for each text, with the cell widths computed as table() computes its columns. An empty
// text gives a paragraph with no run at all, as in a blank template cell, rather than a run
// holding an empty text. Texts go into the XML unescaped.
std::string row(std::initializer_list<const char*> texts) {
    std::string s = "<w:tr>";
    for (const char* t : texts) {
        s += "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(9000 / texts.size()) + "\" w:type=\"dxa\"/></w:tcPr><w:p>";
        if (*t) s += std::string("<w:r><w:t>") + t + "</w:t></w:r>";
        s += "</w:p></w:tc>";
    }
    return s + "</w:tr>";
}

// The common ground of the tests below: a temporary folder and short ways to name and make files
// in it. GoogleTest builds a new object for each test, so each has a folder of its own and file
// names may repeat from one test to the next.
class DocumentTest : public ::testing::Test {
protected:
    // Deleted with its contents when the test's object goes, so the tests need not remove the
    // files they write here.
    QTemporaryDir dir;
    QString file(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Writes a template holding just the given body. The name is fixed, so a second call in the
    // same test would replace the first template.
    QString templ(const std::string& body) {
        Parts p;
        p.body = body;
        p.templ = true;
        return writePackage(file(QStringLiteral("modello.dotx")), p);
    }
};

// Every row of every table covers the grid: spans and grid-before add up to the grid columns.
void expectGridConsistent(const pugi::xml_document& x) {
    // Nested tables are found too, and each is measured against its own grid because the inner
    // queries look at direct children. A row that ended short of the grid would be reported, since
    // w:gridAfter is not added to the sum.
    for (const pugi::xpath_node& t : x.select_nodes("//w:tbl")) {
        const size_t cols = t.node().select_nodes("w:tblGrid/w:gridCol").size();
        for (const pugi::xpath_node& tr : t.node().select_nodes("w:tr")) {
            // Pugixml answers a missing node or attribute with the default, so rows without w:trPr
            // start from 0 and cells without w:gridSpan count 1. A title row merged over four
            // columns has one cell with span 4, which gives 4.
            int sum = tr.node().child("w:trPr").child("w:gridBefore").attribute("w:val").as_int(0);
            for (const pugi::xpath_node& tc : tr.node().select_nodes("w:tc"))
                sum += std::max(1, tc.node().child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1));
            EXPECT_EQ(size_t(sum), cols);
        }
    }
}

// Walks a 2 by 2 template as a user would with the keyboard: the text goes into cells in order, a
// third row is made by moving past the last cell, and the totals line is then selected and
// formatted as a whole. The checks look at the row that was formatted and also at the rows above
// it, which must stay as they were.
TEST_F(DocumentTest, TemplateWalkTypesCellByCellAndAppendsRows) {
    Document d = Document::fromTemplate(templ(table(2, row({"", "Importo"}) + row({"", ""}))));
    doc::Selection& s = d.selection();
    ASSERT_TRUE(s.inTable());
    EXPECT_EQ(s.cell(), (CellRef{0, 0, 0}));
    // The selection of a document made from a template starts in the first cell when the body
    // begins with a table, which is why nothing has to be moved before typing.
    s.typeText(QStringLiteral("Crediti verso soci"));
    s.moveRight(Unit::Cell, 2);                         // over "Importo"
    s.typeText(QStringLiteral("Quota richiamata"));
    s.moveRight(Unit::Cell);
    s.typeText(QStringLiteral("1.250"));
    s.moveRight(Unit::Cell);                            // past the last cell: a new row
    s.setBold(true);
    s.typeText(QStringLiteral("T O T A L I"));
    // The bold set in the first totals cell does not follow into the second one. This is why
    // setBold is called again below: without it the count of bold cells in row 3 would be 1
    // instead of 2.
    s.moveRight(Unit::Cell);
    EXPECT_FALSE(s.bold()) << "a cell move takes the new cell's format";
    s.setBold(true);
    s.typeText(QStringLiteral("1.250"));
    // First extends back to the start of the cell's text; the one-character step that follows
    // crosses the cell boundary, so both cells of row 3 are selected. The cell reported for a
    // selection is where it starts, hence column 0 although the typing ended in column 1.
    s.homeKey(true);
    s.moveLeft(Unit::Character, 1, true);               // the whole totals line
    EXPECT_EQ(s.cell(), (CellRef{0, 2, 0}));
    s.setTopBorder(4);
    s.clearInnerVerticalBorders();
    s.clearBottomBorder();
    s.setSpaceBefore(120);
    s.setRightIndent(400);
    // The size is given in points and written in half points, so 8 becomes the w:sz of 16 checked
    // below. The indent and the space before are already in twips and are written unchanged, 400
    // and 120.
    s.setSize(8);
    const QString out = file(QStringLiteral("walk.docx"));
    d.saveAs(out);

    EXPECT_EQ(d.rowCount(0), 3);
    EXPECT_EQ(d.cellText({0, 1, 0}), QStringLiteral("Quota richiamata"));
    EXPECT_EQ(d.cellText({0, 0, 1}), QStringLiteral("Importo"));
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(count(*x, "//w:tr"), 3u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:p/w:r[w:rPr/w:b]"), 2u);
    EXPECT_EQ(count(*x, "//w:tr[2]//w:r[w:rPr/w:b]"), 0u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:tcPr/w:tcBorders/w:top[@w:val='single' and @w:sz='4' and @w:color='auto']"), 2u);
    // The line between two cells belongs to both, so clearing it writes nil on the right side of
    // the first cell and on the left side of the second. With one side alone the neighbour's line
    // could still be drawn.
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc[1]/w:tcPr/w:tcBorders/w:right[@w:val='nil']"), 1u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc[2]/w:tcPr/w:tcBorders/w:left[@w:val='nil']"), 1u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:tcPr/w:tcBorders/w:bottom[@w:val='nil']"), 2u);
    EXPECT_EQ(count(*x, "//w:tr[1]//w:tcBorders"), 0u);
    // The paragraph formats of the totals line, the space after left as the template has it.
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:p/w:pPr/w:spacing[@w:before='120' and not(@w:after)]"), 2u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:p/w:pPr/w:ind[@w:right='400']"), 2u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc/w:p/w:r/w:rPr/w:sz[@w:val='16']"), 2u);
    // The second row was outside the selection, so the spacing, indent and size must not have
    // spread to it.
    EXPECT_EQ(count(*x, "//w:tr[2]//w:spacing | //w:tr[2]//w:ind | //w:tr[2]//w:sz"), 0u);
    EXPECT_EQ(value(*x, "/w:document/@mc:Ignorable"), "w14");
    // A document made on a template is a document.
    auto types = partXml(out, "[Content_Types].xml");
    EXPECT_EQ(count(*types, "//Override[contains(@ContentType,'template.main')]"), 0u);
    EXPECT_EQ(count(*types, "//Override[contains(@ContentType,'document.main')]"), 1u);

    // The printed text is compared with its spaces removed: the gap between two cells has no fixed
    // width in the PDF, and the spaced "T O T A L I" is matched as "TOTALI".
    const QString pdf = compact(pdfText(out));
    EXPECT_TRUE(pdf.contains(QStringLiteral("CreditiversosociImporto"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Quotarichiamata1.250"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("TOTALI1.250"))) << pdf.toStdString();
}

// A table split before a row: the rows from it make a table of their own after a paragraph
// that keeps with it; each table heads the pages it goes on to with its own heading rows.
TEST_F(DocumentTest, SplitTableHeadsEachPartWithItsOwnRows) {
    // Three rows are written by hand, numbered 0 to 2: a heading and one line of the first part,
    // then the heading of the second. The ninety rows added after them make the second part run
    // over more than one page, without which no repeated heading could be seen.
    std::string rowsXml = row({"Saldi", "Importo"}) + row({"Saldo finale", "1.000"}) +
                          row({"Scadenze", "Entro l'esercizio"});
    for (int i = 1; i <= 90; ++i) {
        // The string is kept in a variable because row() receives plain pointers, which must stay
        // valid until it has copied the text.
        const std::string name = "Fornitore " + std::to_string(i);
        rowsXml += row({name.c_str(), "10"});
    }
    Document d = Document::fromTemplate(templ(table(2, rowsXml)));
    // A split must leave rows on both sides. Before row 0 the first part would be empty, and 93 is
    // one past the last index, since the table has 3 + 90 rows.
    EXPECT_THROW(d.splitTable(0, 0), AppError);
    EXPECT_THROW(d.splitTable(0, 93), AppError);
    // The row given becomes row 0 of the new table: 2 rows stay in table 0 and 91 go to table 1.
    // Row indexes after the split are counted anew, so the heading of the second part is set as
    // row 0 of table 1.
    d.splitTable(0, 2);
    ASSERT_EQ(d.tableCount(), 2);
    EXPECT_EQ(d.rowCount(0), 2);
    EXPECT_EQ(d.rowCount(1), 91);
    EXPECT_EQ(d.cellText({1, 0, 1}), QStringLiteral("Entro l'esercizio"));
    d.setRowHeading(0, 0);
    d.setRowHeading(1, 0);
    const QString out = file(QStringLiteral("divisa.docx"));
    d.saveAs(out);
    auto x = partXml(out, "word/document.xml");
    // The node right after the first table must be a paragraph. Two tables with nothing between
    // them would be joined by a word processor, and keepNext holds that paragraph on the same page
    // as the table that follows.
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[1]/following-sibling::*[1][self::w:p]/w:pPr/w:keepNext"), 1u);
    // The new table needs its own copy of the table properties and of the grid; the rows moved to
    // it carry neither.
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[2]/w:tblPr/w:tblBorders/w:insideV"), 1u);
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[2]/w:tblGrid/w:gridCol"), 2u);
    expectGridConsistent(*x);
    // Through LibreOffice: the later pages are headed by the second table's heading only.
    int pages = 0;
    const QStringList text = pdfText(out, &pages).split(u'\f');
    ASSERT_GE(pages, 2);
    // Starts from the second page, since the first one holds both headings. The loop is bounded by
    // the page count and not by the list, which may end with an empty piece after the last form
    // feed.
    for (int p = 1; p < pages; ++p) {
        EXPECT_TRUE(squeezed(text[p]).startsWith(QStringLiteral("Scadenze Entro l'esercizio"))) << text[p].toStdString();
        EXPECT_FALSE(text[p].contains(QStringLiteral("Saldi"))) << text[p].toStdString();
    }
}

// A table made in a blank document: after a paragraph with text it follows it, in place of
// an empty paragraph it takes its place (the paragraph after it); its columns have the
// widths asked, lines around every cell, rows added cell by cell.
TEST_F(DocumentTest, ATableInsertedWithItsColumnsAndRowsAdded) {
    Document d = Document::blank();
    doc::Selection& sel = d.selection();
    // A table with no columns is refused, and the text typed next shows that the document is still
    // usable after the refusal.
    EXPECT_THROW(sel.insertTable({}), AppError);
    sel.typeText(QStringLiteral("Elenco"));
    // The widths are in twips, one for each column. The table is as wide as their sum, 2000 + 5000
    // = 7000, checked further on, and the selection is left in its first cell ready for typing.
    sel.insertTable({2000, 5000});
    EXPECT_TRUE(sel.inTable());
    EXPECT_EQ(sel.cell(), (CellRef{0, 0, 0}));
    sel.typeText(QStringLiteral("Voce"));
    sel.moveRight(Unit::Cell);
    sel.typeText(QStringLiteral("Descrizione"));
    // Each turn makes two cell moves. The first leaves the last cell of the table and so adds a
    // row, the second goes to its other column; after 60 turns the table has 61 rows, the heading
    // included, and the last has index 60.
    for (int r = 1; r <= 60; ++r) {
        sel.moveRight(Unit::Cell);
        sel.typeText(QStringLiteral("V%1").arg(r));
        sel.moveRight(Unit::Cell);
        sel.typeText(QStringLiteral("Riga numero %1").arg(r));
    }
    d.setRowHeading(0, 0);
    // Leaves the table for the paragraph that follows it. "Fine" is typed there, and the new
    // paragraph opened after it stays empty, which makes the second insertion the case where a
    // table takes the place of an empty paragraph.
    sel.endStory();
    EXPECT_FALSE(sel.inTable());
    sel.typeText(QStringLiteral("Fine"));
    sel.typeParagraph();
    sel.insertTable({3000});
    sel.typeText(QStringLiteral("Seconda"));
    EXPECT_EQ(d.tableCount(), 2);
    EXPECT_EQ(d.rowCount(0), 61);
    EXPECT_EQ(d.cellText({0, 60, 1}), QStringLiteral("Riga numero 60"));
    const QString out = file(QStringLiteral("elenco.docx"));
    d.saveAs(out);
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(value(*x, "/w:document/w:body/w:tbl[1]/w:tblGrid/w:gridCol[2]/@w:w"), "5000");
    EXPECT_EQ(value(*x, "/w:document/w:body/w:tbl[1]/w:tblPr/w:tblW/@w:w"), "7000");
    // The six lines are the four outer sides and the two inner ones, horizontal and vertical.
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[1]/w:tblPr/w:tblBorders/*[@w:val='single']"), 6u);
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[1]/preceding-sibling::w:p"), 1u);
    // The second table took the empty paragraph's place: that paragraph follows it.
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[2]/preceding-sibling::*[1][self::w:p]/w:r"), 1u);
    EXPECT_EQ(count(*x, "/w:document/w:body/w:tbl[2]/following-sibling::*[1][self::w:p][not(w:r)]"), 1u);
    expectGridConsistent(*x);
    int pages = 0;
    const QStringList text = pdfText(out, &pages).split(u'\f');
    ASSERT_GE(pages, 2);
    EXPECT_TRUE(squeezed(text[0]).startsWith(QStringLiteral("Elenco Voce Descrizione V1 Riga numero 1")))
        << text[0].toStdString();
    // The second page has to begin with the heading row again, although the table was built row by
    // row and the heading was set after its rows were there.
    EXPECT_TRUE(squeezed(text[1]).startsWith(QStringLiteral("Voce Descrizione"))) << text[1].toStdString();
    EXPECT_TRUE(squeezed(text.join(u' ')).contains(QStringLiteral("V60 Riga numero 60 Fine Seconda")));
}

// Edits a table's structure and checks that the grid stays whole. The table starts as 2 by 2,
// gains a column, then a title row merged over its width, and last has one value cell split in
// two: it ends with 3 rows and 4 grid columns, the row texts landing in their cells by cell moves
// alone.
TEST_F(DocumentTest, ColumnsRowsMergeSplitAndCellFormats) {
    Document d = Document::fromTemplate(templ(table(2, row({"Descrizione", ""}) + row({"Riga", ""}))));
    doc::Selection& s = d.selection();
    s.moveRight(Unit::Cell);               // value cell of row 1
    // The new column becomes the selection, so the vertical alignment set next applies to it. That
    // is the centring found later in the third cell of the second row, this row having moved down
    // by one when the title row was added above it.
    s.insertColumnsRight();
    s.setCellVerticalAlignment(doc::VAlign::Center);
    s.moveLeft(Unit::Character, 2);        // back into row 1
    EXPECT_EQ(s.cell().row, 0);
    s.moveLeft(Unit::Character, 2);
    // The inserted row is the selection after this call, which lets mergeCells join exactly its
    // cells. The one-character move that follows ends that selection before the title is typed.
    s.insertRowsAbove(1);
    s.mergeCells();
    s.moveLeft(Unit::Character, 1);
    s.setAlignment(Align::Left);
    s.setSize(14);
    s.typeText(QStringLiteral("Titolo del prospetto"));
    // Counted from the merged title, which is a single cell: the first step goes to "Descrizione"
    // and the second to the empty cell beside it.
    s.moveRight(Unit::Cell, 2);            // row 2, first value cell
    s.typeText(QStringLiteral("Capitale"));
    s.moveRight(Unit::Cell);
    s.typeText(QStringLiteral("Riserva"));
    s.moveRight(Unit::Cell, 2);            // row 3, first value cell
    // One row by two columns: the cell becomes two, and the grid gains a column. The cells above
    // keep covering it through their spans, so the title goes from 3 to 4 and "Capitale" covers 2,
    // while the third row has four cells of its own.
    s.splitCells(1, 2);
    s.setCellVerticalAlignment(doc::VAlign::Center);
    s.typeText(QStringLiteral("AC"));
    s.moveRight(Unit::Cell);
    s.typeText(QStringLiteral("AP"));
    s.moveRight(Unit::Cell);
    s.setAlignment(Align::Right);
    s.typeText(QStringLiteral("99"));
    const QString out = file(QStringLiteral("tabella.docx"));
    d.saveAs(out);

    auto x = partXml(out, "word/document.xml");
    expectGridConsistent(*x);
    EXPECT_EQ(count(*x, "//w:tblGrid/w:gridCol"), 4u);
    EXPECT_EQ(count(*x, "//w:tr"), 3u);
    EXPECT_EQ(value(*x, "//w:tr[1]/w:tc/w:tcPr/w:gridSpan/@w:val"), "4");
    EXPECT_EQ(count(*x, "//w:tr[1]/w:tc"), 1u);
    EXPECT_EQ(value(*x, "//w:tr[1]/w:tc/w:p/w:pPr/w:jc/@w:val"), "left");
    // 14 points, written as 28 half points.
    EXPECT_EQ(value(*x, "//w:tr[1]/w:tc/w:p/w:r/w:rPr/w:sz/@w:val"), "28");
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc"), 4u);
    EXPECT_EQ(count(*x, "//w:tr[2]/w:tc[3]/w:tcPr/w:vAlign[@w:val='center']"), 1u);
    EXPECT_EQ(count(*x, "//w:tr[3]/w:tc[2]/w:tcPr/w:vAlign[@w:val='center']"), 1u);
    EXPECT_EQ(value(*x, "//w:tr[3]/w:tc[4]/w:p/w:pPr/w:jc/@w:val"), "right");
    // Schema order inside the cell properties: width, span, borders, alignment.
    for (const pugi::xpath_node& tcPr : x->select_nodes("//w:tcPr")) {
        int last = -1;
        for (pugi::xml_node c : tcPr.node().children()) {
            const std::string n = c.name();
            // A name not in the list gets rank 9, so it is accepted at the end of the properties
            // and reported when a listed one follows it. The schema requires this order, and a
            // word processor may refuse a file that breaks it.
            const int rank = n == "w:tcW" ? 0 : n == "w:gridSpan" ? 1 : n == "w:vMerge" ? 2 : n == "w:tcBorders" ? 3 : n == "w:vAlign" ? 4 : 9;
            EXPECT_GE(rank, last) << n;
            last = rank;
        }
    }
    EXPECT_EQ(d.cellText({0, 1, 1}), QStringLiteral("Capitale"));
    EXPECT_EQ(d.cellText({0, 2, 1}), QStringLiteral("AC"));

    const QString pdf = compact(pdfText(out));
    for (const char* t : {"Titolodelprospetto", "DescrizioneCapitaleRiserva", "RigaACAP99"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(t))) << t << " in " << pdf.toStdString();
}

// Follows character formats through selections of different extent, then out of the table into the
// body text. A format that differs inside the selection reads as not set, so a toggle written as
// "set the opposite of what is read" turns it on for the whole selection.
TEST_F(DocumentTest, FontsReadMixedAsNotSetAndLeaveTheTable) {
    Document d = Document::fromTemplate(templ(table(1, row({""}))));
    doc::Selection& s = d.selection();
    s.typeText(QStringLiteral("uno "));
    s.setBold(true);
    s.typeText(QStringLiteral("due"));
    s.homeKey(true);
    EXPECT_FALSE(s.bold()) << "mixed";
    // Puts the insertion point at the end of the selection. Going back three characters with
    // extension then selects exactly "due", the part typed in bold, so bold now reads as set.
    s.collapse(false);
    s.moveLeft(Unit::Character, 3, true);
    EXPECT_TRUE(s.bold());
    s.setItalic(true);
    EXPECT_TRUE(s.italic());
    s.collapse(false);
    // The first character step passes the end of the cell and the second leaves the table, which
    // has a single cell, for the paragraph that table() puts after it. The paragraph typed there
    // makes the two body paragraphs counted below.
    s.moveRight(Unit::Character, 2);       // out of the table, onto the paragraph after it
    EXPECT_FALSE(s.inTable());
    s.typeParagraph();
    s.setSize(10);
    s.setSuperscript(true);
    s.typeText(QStringLiteral(" (1) "));
    s.setSuperscript(false);
    // Turns the underline on by reading the present state and writing its opposite; the same
    // statement after "LEGENDA" turns it off. Off is written as an explicit w:u of "none", as the
    // check on " fine" expects.
    s.setUnderline(!s.underline());
    s.typeText(QStringLiteral("LEGENDA"));
    s.setUnderline(!s.underline());
    s.typeText(QStringLiteral(" fine"));
    const QString out = file(QStringLiteral("font.docx"));
    d.saveAs(out);
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(count(*x, "/w:document/w:body/w:p"), 2u);
    EXPECT_EQ(count(*x, "//w:r[w:rPr/w:vertAlign/@w:val='superscript' and w:t=' (1) ']"), 1u);
    EXPECT_EQ(count(*x, "//w:r[w:rPr/w:u/@w:val='single' and w:t='LEGENDA']"), 1u);
    EXPECT_EQ(count(*x, "//w:r[w:rPr/w:u/@w:val='none' and w:t=' fine']"), 1u);
    EXPECT_EQ(count(*x, "//w:r[w:rPr/w:b and w:rPr/w:i and w:t='due']"), 1u);
    const QString pdf = squeezed(pdfText(out));
    EXPECT_TRUE(pdf.contains(QStringLiteral("uno due"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("LEGENDA fine"))) << pdf.toStdString();
}

TEST_F(DocumentTest, ReplacesPlaceholdersSplitAcrossRunsInEveryStory) {
    // The first placeholder is cut over three runs, "E_", "RAG" in bold and "SOC", and the last
    // run also holds a whole second one. Word splits text in this way when it is edited or
    // formatted, so a search run by run would miss the first.
    Parts p;
    p.body = R"(<w:p><w:r><w:t xml:space="preserve">Ditta: </w:t></w:r><w:r><w:t>E_</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>RAG</w:t></w:r><w:r><w:t>SOC, sede E_RAGSOC</w:t></w:r></w:p><w:p><w:r><w:t>E_VUOTO.</w:t></w:r></w:p>)";
    p.header = R"(<w:p><w:r><w:t>Intestazione E_RAG</w:t></w:r><w:r><w:t>SOC</w:t></w:r></w:p>)";
    const QString in = writePackage(file(QStringLiteral("segnaposto.docx")), p);
    Document d = Document::open(in);
    // Each story is searched on its own, and the number returned is that of the replacements made.
    // The header's placeholder, cut over two runs, counts as 1.
    EXPECT_EQ(d.replaceIn(Story::Header, QStringLiteral("E_RAGSOC"), QStringLiteral("Rossi S.r.l.")), 1);
    // With false only the first occurrence is replaced. The body holds two, so the next call,
    // which replaces all, finds one left.
    EXPECT_EQ(d.replace(QStringLiteral("E_RAGSOC"), QStringLiteral("Rossi S.r.l."), false), 1);
    EXPECT_EQ(d.replace(QStringLiteral("E_RAGSOC"), QStringLiteral("Rossi S.r.l.")), 1);
    // An empty value removes the placeholder and keeps what surrounds it: of "E_VUOTO." the full
    // stop remains. A name that does not occur gives 0 and is no error.
    EXPECT_EQ(d.replace(QStringLiteral("E_VUOTO"), QString()), 1);
    EXPECT_EQ(d.replace(QStringLiteral("E_ASSENTE"), QStringLiteral("x")), 0);
    d.save();
    EXPECT_EQ(d.text(), QStringLiteral("Ditta: Rossi S.r.l., sede Rossi S.r.l.\n."));
    EXPECT_EQ(d.storyText(0, Story::Header), QStringLiteral("Intestazione Rossi S.r.l."));
    auto x = partXml(in, "word/document.xml");
    EXPECT_EQ(count(*x, "//w:t[contains(., 'E_')]"), 0u);
    const QString pdf = squeezed(pdfText(in));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Intestazione Rossi S.r.l."))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Ditta: Rossi S.r.l., sede Rossi S.r.l."))) << pdf.toStdString();
}

TEST_F(DocumentTest, InsertFileAtBookmarkKeepsStylesNumberingImagesAndBookmarks) {
    // The same list definition is used in all three documents, with the same numbers for
    // definition and instance. The collision is wanted: without renumbering, the inserted
    // paragraphs would go on with the target's list instead of starting one of their own.
    const std::string list =
        R"x(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%1)"/><w:lvlJc w:val="left"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)x";
    // The comment document: a paragraph with the table bookmark, its own list.
    Parts target;
    target.numbering = list;
    target.body =
        R"(<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Punto del commento</w:t></w:r></w:p><w:p><w:bookmarkStart w:id="0" w:name="pros0301"/><w:bookmarkEnd w:id="0"/></w:p><w:p><w:r><w:t>Chiusura</w:t></w:r></w:p>)";
    const QString comm = writePackage(file(QStringLiteral("comm0003.docx")), target);
    // Two table documents with a style, a list, an image and a bookmark each.
    auto source = [&](const char* name, const char* text, const char* mark) {
        // Besides the list, the two sources share the bookmark name, the style id, the
        // relationship id rId4 and the image name, so each thing carried over meets one already in
        // the target at the second insertion.
        Parts p;
        p.numbering = list;
        p.image = true;
        p.styles = R"(<w:style w:type="paragraph" w:styleId="Titolone"><w:name w:val="Titolone"/><w:basedOn w:val="Normale"/><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)";
        p.body = std::string(R"(<w:p><w:pPr><w:pStyle w:val="Titolone"/></w:pPr><w:bookmarkStart w:id="0" w:name=")") + mark +
                 R"("/><w:r><w:t>)" + text + R"(</w:t></w:r><w:bookmarkEnd w:id="0"/></w:p><w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr><w:r><w:t>Voce )" + text +
                 R"(</w:t></w:r></w:p><w:p><w:r><w:drawing><wp:inline><wp:extent cx="95250" cy="95250"/><wp:docPr id="1" name="img"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="1" name="img.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId4"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="95250" cy="95250"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
        return writePackage(file(QString::fromLatin1(name)), p);
    };
    const QString first = source("pros030100.docx", "Primo prospetto", "tab1");
    const QString second = source("pros030101.docx", "Secondo prospetto", "tab1");

    Document d = Document::open(comm);
    ASSERT_TRUE(d.selection().goToBookmark(QStringLiteral("pros0301")));
    // The selection is left after the inserted content, so the second file follows the first. Both
    // come before the bookmarked paragraph, which stays and gives one of the empty lines ahead of
    // "Chiusura" in the expected text; the others are the paragraphs that hold just an image.
    d.selection().insertFile(first);
    d.selection().insertFile(second);
    d.save();

    EXPECT_EQ(d.text(), QStringLiteral("Punto del commento\nPrimo prospetto\nVoce Primo prospetto\n\nSecondo prospetto\n"
                                       "Voce Secondo prospetto\n\n\nChiusura"));
    // Bookmarks: the target's kept, the first insert's kept, the second's name already taken.
    EXPECT_EQ(d.bookmarks(), (QStringList{QStringLiteral("tab1"), QStringLiteral("pros0301")}));
    auto x = partXml(comm, "word/document.xml");
    std::set<std::string> ids;
    // Both sources number their bookmark 0, as the target does. The ids must be distinct in the
    // result, because a bookmark's end is matched to its start by that number.
    for (const pugi::xpath_node& b : x->select_nodes("//w:bookmarkStart")) EXPECT_TRUE(ids.insert(b.node().attribute("w:id").value()).second);
    EXPECT_EQ(count(*x, "//w:bookmarkEnd"), count(*x, "//w:bookmarkStart"));
    // Lists: three, each with its own definition, numbering restarting in each.
    auto n = partXml(comm, "word/numbering.xml");
    // One list from the target and one from each insertion. Giving each a separate abstract
    // definition is what makes the numbering begin at 1 again, as the printed "1)" before each
    // item shows.
    EXPECT_EQ(count(*n, "//w:num"), 3u);
    EXPECT_EQ(count(*n, "//w:abstractNum"), 3u);
    std::set<std::string> used;
    for (const pugi::xpath_node& id : x->select_nodes("//w:numPr/w:numId")) used.insert(id.node().attribute("w:val").value());
    EXPECT_EQ(used, (std::set<std::string>{"1", "2", "3"}));
    // The numbering part keeps the abstract definitions before the instances.
    bool seenNum = false;
    // The schema wants the definitions first, so a definition that comes with an insertion cannot
    // simply be added at the end, after the instances already there.
    for (pugi::xml_node c : n->child("w:numbering").children()) {
        if (std::string(c.name()) == "w:num") seenNum = true;
        if (std::string(c.name()) == "w:abstractNum") {
            EXPECT_FALSE(seenNum);
        }
    }
    // The style came once, the images twice under two names with their relationships.
    auto st = partXml(comm, "word/styles.xml");
    EXPECT_EQ(count(*st, "//w:style[@w:styleId='Titolone']"), 1u);
    auto rels = partXml(comm, "word/_rels/document.xml.rels");
    std::set<std::string> targets;
    for (const pugi::xpath_node& e : x->select_nodes("//a:blip")) {
        const std::string id = e.node().attribute("r:embed").value();
        // Follows the picture's relationship id to its target. A reference copied without its
        // relationship would end here, and two images merged under one name would leave a single
        // target in the set.
        const pugi::xml_node rel = rels->child("Relationships").find_child_by_attribute("Relationship", "Id", id.c_str());
        ASSERT_TRUE(rel) << id;
        targets.insert(rel.attribute("Target").value());
    }
    EXPECT_EQ(targets.size(), 2u);
    const doc::Package pkg = doc::Package::load(comm);
    // Targets are relative to the folder of the main part, hence the "word/" in front.
    for (const std::string& t : targets) EXPECT_TRUE(pkg.has("word/" + t)) << t;

    const QString pdf = squeezed(pdfText(comm));
    EXPECT_TRUE(pdf.contains(QStringLiteral("1) Punto del commento Primo prospetto 1) Voce Primo prospetto")))
        << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Secondo prospetto 1) Voce Secondo prospetto"))) << pdf.toStdString();
}

TEST_F(DocumentTest, SectionsHeadersAndPageNumbers) {
    Document d = Document::blank();
    doc::Selection& s = d.selection();
    s.typeText(QStringLiteral("Bilancio al 31/12/2004"));
    // Ends the first section here. In the file its properties move into the last paragraph of that
    // section, while those of the last section remain at the end of the body, which is why one
    // w:sectPr is found inside a paragraph and the body's own has the nextPage type.
    s.insertBreak(doc::BreakKind::SectionNextPage);
    s.typeText(QStringLiteral("Nota integrativa"));
    s.insertBreak(doc::BreakKind::Page);
    s.typeText(QStringLiteral("Seconda pagina della nota"));
    ASSERT_EQ(d.sectionCount(), 2);
    // From here the selection works in the header of section 0 and no longer in the body. The
    // second section has no header of its own yet, so it shows this one and reads as linked.
    s.seek(Story::Header, 0);
    s.typeText(QStringLiteral("Intestazione E_ANNO"));
    EXPECT_TRUE(d.isLinkedToPrevious(1, Story::Header));
    // Unlinking leaves the second section with a copy of the header it was showing, not an empty
    // one. This is why the text typed next is just the addition, and why the placeholder is then
    // replaced twice, once in each header.
    d.setLinkToPrevious(1, Story::Header, false);
    EXPECT_FALSE(d.isLinkedToPrevious(1, Story::Header));
    s.seek(Story::Header, 1);
    // The copied text is already there, so the insertion point must go to its end; otherwise the
    // addition would not follow it.
    s.endKey();
    s.typeText(QStringLiteral(" - Nota"));
    EXPECT_EQ(d.replaceIn(Story::Header, QStringLiteral("E_ANNO"), QStringLiteral("2004")), 2);
    d.setPageNumbering(1, 5);
    d.addPageNumbers(1, Story::Footer, Align::Right);
    const QString out = file(QStringLiteral("sezioni.docx"));
    d.saveAs(out);

    EXPECT_EQ(d.storyText(0, Story::Header), QStringLiteral("Intestazione 2004"));
    EXPECT_EQ(d.storyText(1, Story::Header), QStringLiteral("Intestazione 2004 - Nota"));
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(count(*x, "//w:p/w:pPr/w:sectPr"), 1u);
    EXPECT_EQ(value(*x, "/w:document/w:body/w:sectPr/w:type/@w:val"), "nextPage");
    EXPECT_EQ(value(*x, "/w:document/w:body/w:sectPr/w:pgNumType/@w:start"), "5");
    EXPECT_EQ(count(*x, "/w:document/w:body/w:sectPr/w:headerReference"), 1u);
    EXPECT_EQ(count(*x, "/w:document/w:body/w:sectPr/w:footerReference"), 1u);
    EXPECT_EQ(count(*x, "//w:br[@w:type='page']"), 1u);
    QTemporaryDir pdfDir;
    const QString pdfFile = doc::toPdf(out, pdfDir.path());
    // One page for the first section and two for the notes, divided by the page break. With the
    // numbering of the second section starting at 5, its two pages print 5 and 6.
    EXPECT_EQ(os::pdfPageCount(pdfFile), 3);
    const QString pdf = pdfFileText(pdfFile);
    EXPECT_TRUE(pdf.contains(QStringLiteral("Intestazione 2004 - Nota"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Seconda pagina della nota"))) << pdf.toStdString();
    // The notes start on page 5, the next page is 6.
    EXPECT_TRUE(squeezed(pdf).contains(QStringLiteral("Nota integrativa 5"))) << pdf.toStdString();
    EXPECT_TRUE(squeezed(pdf).contains(QStringLiteral("della nota 6"))) << pdf.toStdString();
}

TEST_F(DocumentTest, BookmarksAddFindAndTheirCell) {
    Document d = Document::fromTemplate(templ(table(3, row({"a", "b", "c"}) + row({"d", "e", "f"}))));
    doc::Selection& s = d.selection();
    // Four steps from the first of three columns: b, c, d and then e, which is row 1, column 1.
    // Collapsing to the start puts the bookmark before the letter, so typing at it later gives
    // "xe".
    s.moveRight(Unit::Cell, 4);
    s.collapse(true);
    s.addBookmark(QStringLiteral("prosE"));
    s.homeStory();
    s.addBookmark(QStringLiteral("inizio"));
    s.addBookmark(QStringLiteral("inizio")); // the same name again replaces it
    const QString out = file(QStringLiteral("segnalibri.docx"));
    d.saveAs(out);
    // The names come in the order of the text and not in that of their adding: "inizio" was added
    // second but stands first.
    EXPECT_EQ(d.bookmarks(), (QStringList{QStringLiteral("inizio"), QStringLiteral("prosE")}));
    EXPECT_EQ(d.bookmarkCell(QStringLiteral("prosE")), (CellRef{0, 1, 1}));
    EXPECT_FALSE(d.bookmarkCell(QStringLiteral("assente")).has_value());
    ASSERT_TRUE(s.goToBookmark(QStringLiteral("prosE")));
    EXPECT_EQ(s.cell(), (CellRef{0, 1, 1}));
    s.typeText(QStringLiteral("x"));
    EXPECT_EQ(d.cellText({0, 1, 1}), QStringLiteral("xe"));
    EXPECT_FALSE(s.goToBookmark(QStringLiteral("assente")));
    // The selection is in row 1, where the bookmark was found, so the bookmark goes with the row.
    // The failed search just before has not moved the selection away.
    s.deleteRows();
    EXPECT_EQ(d.rowCount(0), 1);
    EXPECT_FALSE(d.hasBookmark(QStringLiteral("prosE")));
    d.save();
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(count(*x, "//w:bookmarkStart[@w:name='inizio']"), 1u);
    EXPECT_EQ(doc::pageCount(out), 1) << "LibreOffice lays it out on one page";
}

TEST_F(DocumentTest, ShownReadOnlyAsAWriteProtectedCopy) {
    Document d = Document::blank();
    d.selection().typeText(QStringLiteral("da leggere"));
    const QString out = file(QStringLiteral("lettura.docx"));
    d.saveAs(out);
    QStringList launched;
    // Takes the place of the real launch and records the file it would have opened. It holds a
    // reference to the list of this test, so it must be removed before the test ends, as is done
    // right after the two calls.
    os::setLaunchHook([&](const os::LaunchRequest& r) {
        launched << r.file;
        return int(os::LaunchOk);
    });
    // A result above 32 counts as launched. Read-only hands over a copy with the same file name
    // and no write permission, so the viewer shows the usual title and cannot change the document;
    // otherwise the document itself is opened.
    EXPECT_GT(doc::show(out, true), 32);
    EXPECT_GT(doc::show(out, false), 32);
    os::setLaunchHook({});
    ASSERT_EQ(launched.size(), 2);
    EXPECT_NE(launched[0], out);
    EXPECT_EQ(QFileInfo(launched[0]).fileName(), QStringLiteral("lettura.docx"));
    EXPECT_FALSE(QFileInfo(launched[0]).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(Document::open(launched[0], true).text(), QStringLiteral("da leggere"));
    EXPECT_EQ(launched[1], out);
    QFile::setPermissions(launched[0], QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(launched[0]);
}

TEST_F(DocumentTest, FailuresKeepTheFinalNameWholeAndSayWhy) {
    Document d = Document::blank();
    d.selection().typeText(QStringLiteral("prima versione"));
    const QString out = file(QStringLiteral("salvato.docx"));
    d.saveAs(out);
    // The bytes are kept to compare them after the refused saves, which must leave the earlier
    // file exactly as it was.
    const QByteArray before = [&] { QFile f(out); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    try {
        d.saveAs(file(QStringLiteral("manca/salvato.docx")));
        FAIL() << "saved into a missing folder";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("non esiste"))) << e.description().toStdString();
    }
    // A document opened read-only is not written.
    Document ro = Document::open(out, true);
    ro.selection().typeText(QStringLiteral("modifica"));
    EXPECT_THROW(ro.save(), AppError);
    const QByteArray after = [&] { QFile f(out); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(before, after);
    // Hidden files are listed as well because a save works through a temporary whose name begins
    // with a dot. One entry means that neither refusal left anything beside the document.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QFile bad(file(QStringLiteral("rotto.dotx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("non è un modello");
    bad.close();
    try {
        // The content is plain text and not a package, so the failure comes while opening. A
        // damaged template and a missing one both end as an AppError, so a caller needs a single
        // handler.
        Document::fromTemplate(bad.fileName());
        FAIL() << "a damaged template opened";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("non è leggibile"))) << e.description().toStdString();
    }
    EXPECT_THROW(Document::fromTemplate(file(QStringLiteral("assente.dotx"))), AppError);
}

// Footnotes, endnotes and comments of an inserted document come along, renumbered after the
// target's own, into parts made for them when the target has none.
TEST_F(DocumentTest, InsertFileKeepsFootnotesEndnotesAndComments) {
    // The two separators are special notes with the ids -1 and 0, so ordinary notes start from 1.
    // Both documents have them, and an insertion must not bring a second pair.
    const std::string separators =
        R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>)";
    // Makes one note with its id and text. With an empty style the paragraph has no properties at
    // all, which leaves the target's own note unstyled and the inserted one tied to "Testonota".
    auto note = [](const char* tag, int id, const char* text, const char* style = "") {
        std::string ppr =
            *style ? std::string(R"(<w:pPr><w:pStyle w:val=")") + style + R"("/></w:pPr>)" : std::string();
        return std::string("<w:") + tag + R"( w:id=")" + std::to_string(id) + R"(">)" + "<w:p>" + ppr +
               "<w:r><w:t>" + text + "</w:t></w:r></w:p></w:" + tag + ">";
    };
    Parts target;
    target.footnotes = separators + note("footnote", 1, "Nota del modello");
    target.body =
        R"(<w:p><w:r><w:t>Modello</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p><w:p><w:bookmarkStart w:id="0" w:name="qui"/><w:bookmarkEnd w:id="0"/></w:p>)";
    const QString comm = writePackage(file(QStringLiteral("commento.docx")), target);
    Parts source;
    source.styles =
        R"(<w:style w:type="paragraph" w:styleId="Testonota"><w:name w:val="footnote text"/><w:rPr><w:sz w:val="16"/></w:rPr></w:style>)";
    source.footnotes = separators + note("footnote", 1, "Nota inserita", "Testonota");
    std::string endSeparators = separators;
    // Turns the footnote separators into endnote ones by replacing the word wherever it occurs.
    // The loop ends because "endnote" does not contain "footnote"; 8 is the length of the word
    // replaced.
    for (size_t at; (at = endSeparators.find("footnote")) != std::string::npos;)
        endSeparators.replace(at, 8, "endnote");
    source.endnotes = endSeparators + note("endnote", 1, "Nota di chiusura");
    source.body =
        R"(<w:p><w:r><w:t>Testo inserito</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:t> e chiuso</w:t></w:r><w:r><w:endnoteReference w:id="1"/></w:r></w:p>)";
    const QString inserted = writePackage(file(QStringLiteral("prospetto.docx")), source);
    // Comments in a document of their own: the word processor of the tests misplaces the
    // footnotes that follow a comment in any document.
    Parts annotated;
    annotated.comments =
        R"(<w:comment w:id="0" w:author="Revisore" w:initials="R"><w:p><w:r><w:t>Verificare l'importo</w:t></w:r></w:p></w:comment>)";
    annotated.body =
        R"(<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>Testo annotato</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>)";
    const QString withComment = writePackage(file(QStringLiteral("annotato.docx")), annotated);

    Document d = Document::open(comm);
    ASSERT_TRUE(d.selection().goToBookmark(QStringLiteral("qui")));
    // Each document is inserted twice, so its notes collide first with those of the target and
    // then with their own earlier copy. The target has no endnotes or comments part, so those two
    // have to be created at the first insertion that needs them.
    d.selection().insertFile(inserted);
    d.selection().insertFile(inserted);
    d.selection().insertFile(withComment);
    d.selection().insertFile(withComment);
    d.save();

    auto x = partXml(comm, "word/document.xml");
    // Each reference names a note or comment of its own, which holds the source's text.
    struct Kind {
        // For each kind: the part, the element of an item, the element that refers to it, the text
        // expected in every item and the number of references. The text is null for footnotes
        // because they do not all say the same: one is the target's and two are inserted, 3 in
        // all.
        const char *part, *item, *ref, *text;
        size_t refs;
    } kinds[] = {{"word/footnotes.xml", "w:footnote", "w:footnoteReference", nullptr, 3},
                 {"word/endnotes.xml", "w:endnote", "w:endnoteReference", "Nota di chiusura", 2},
                 {"word/comments.xml", "w:comment", "w:commentReference", "Verificare l'importo", 2}};
    for (const Kind& k : kinds) {
        auto notes = partXml(comm, k.part);
        std::set<std::string> ids;
        for (const pugi::xpath_node& r : x->select_nodes((std::string("//") + k.ref).c_str())) {
            const std::string id = r.node().attribute("w:id").value();
            // A number that is already in the set means that two references lead to one note, as
            // happens when an inserted note keeps an id the document already uses.
            EXPECT_TRUE(ids.insert(id).second) << k.ref << " " << id;
            const std::string path = std::string("//") + k.item + "[@w:id='" + id + "']";
            ASSERT_EQ(count(*notes, path.c_str()), 1u) << k.part << " " << id;
            if (k.text) {
                EXPECT_EQ(std::string(notes->select_node((path + "//w:t").c_str()).node().child_value()),
                          k.text);
            }
        }
        EXPECT_EQ(ids.size(), k.refs) << k.part;
    }
    // The target's footnote kept its id and text; the inserted ones follow it.
    auto fn = partXml(comm, "word/footnotes.xml");
    EXPECT_EQ(std::string(fn->select_node("//w:footnote[@w:id='1']//w:t").node().child_value()),
              "Nota del modello");
    EXPECT_EQ(count(*fn, "//w:footnote[.//w:t='Nota inserita']/w:p/w:pPr/w:pStyle[@w:val='Testonota']"), 2u);
    auto st = partXml(comm, "word/styles.xml");
    // The style used by the notes is brought along with them, once for the two insertions.
    EXPECT_EQ(count(*st, "//w:style[@w:styleId='Testonota']"), 1u);
    EXPECT_EQ(count(*partXml(comm, "word/endnotes.xml"), "//w:endnote[@w:type='separator']"), 1u);
    // Comment ranges name the comment of their reference.
    for (const char* range : {"//w:commentRangeStart", "//w:commentRangeEnd"}) {
        std::set<std::string> ids;
        for (const pugi::xpath_node& r : x->select_nodes(range))
            ids.insert(r.node().attribute("w:id").value());
        std::set<std::string> refs;
        for (const pugi::xpath_node& r : x->select_nodes("//w:commentReference"))
            refs.insert(r.node().attribute("w:id").value());
        // Start, end and reference of a comment carry the same id in the file, so all three must
        // be renumbered together; the sets are compared to catch one left behind.
        EXPECT_EQ(ids, refs) << range;
    }
    const QString pdf = squeezed(pdfText(comm));
    EXPECT_EQ(pdf.count(QStringLiteral("Nota inserita")), 2) << pdf.toStdString();
    EXPECT_EQ(pdf.count(QStringLiteral("Nota di chiusura")), 2) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Nota del modello"))) << pdf.toStdString();
}

// A document of another word processor: its "Normal" (another id, its own font and
// language) and a style of the target's name take the target's styles; a style the target
// lacks is copied, resting on the target's "Normal".
TEST_F(DocumentTest, InsertedTextTakesTheStylesOfTheDocument) {
    // The two documents give the same styles different ids: "Corpotesto" and "BodyText" are both
    // named body text, with different capitals. Styles are therefore matched by name, without
    // regard to case, and the references in the inserted text are rewritten to the target's ids.
    Parts target;
    target.styles =
        R"(<w:style w:type="paragraph" w:styleId="Corpotesto"><w:name w:val="Body Text"/><w:rPr><w:sz w:val="18"/></w:rPr></w:style>)";
    target.body = R"(<w:p><w:r><w:t>Modello</w:t></w:r></w:p>)";
    const QString out = writePackage(file(QStringLiteral("nota.docx")), target);
    Parts source;
    source.normal =
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/><w:sz w:val="24"/><w:lang w:val="en-US"/></w:rPr></w:style>)";
    source.styles =
        R"(<w:style w:type="paragraph" w:styleId="BodyText"><w:name w:val="body text"/><w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="40"/></w:rPr></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Citazione"><w:name w:val="Citazione"/><w:basedOn w:val="Normal"/><w:next w:val="BodyText"/><w:rPr><w:i/></w:rPr></w:style>)";
    source.body =
        R"(<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:t>Testo normale</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="BodyText"/></w:pPr><w:r><w:t>Testo corpo</w:t></w:r></w:p>)"
        R"(<w:p><w:pPr><w:pStyle w:val="Citazione"/></w:pPr><w:r><w:t>Testo citato</w:t></w:r></w:p>)";
    const QString inserted = writePackage(file(QStringLiteral("commento.docx")), source);

    Document d = Document::open(out);
    d.selection().insertFile(inserted);
    d.selection().insertFile(inserted);
    d.save();

    auto st = partXml(out, "word/styles.xml");
    // The default, "Corpotesto" and the copied "Citazione". The second insertion finds the three
    // already there and adds nothing.
    EXPECT_EQ(count(*st, "//w:style"), 3u);
    EXPECT_EQ(count(*st, "//w:rFonts | //w:lang"), 0u);
    // A copied style carries references to other styles too, and these need the same translation:
    // what it rests on goes from "Normal" to "Normale", what follows it from "BodyText" to
    // "Corpotesto".
    EXPECT_EQ(value(*st, "//w:style[@w:styleId='Citazione']/w:basedOn/@w:val"), "Normale");
    EXPECT_EQ(value(*st, "//w:style[@w:styleId='Citazione']/w:next/@w:val"), "Corpotesto");
    auto x = partXml(out, "word/document.xml");
    const struct {
        const char *text, *style;
    } cases[] = {{"Testo normale", "Normale"}, {"Testo corpo", "Corpotesto"}, {"Testo citato", "Citazione"}};
    for (const auto& c : cases) {
        const std::string path = std::string("//w:p[w:r/w:t='") + c.text + "']/w:pPr/w:pStyle/@w:val";
        for (const pugi::xpath_node& v : x->select_nodes(path.c_str()))
            EXPECT_STREQ(v.attribute().value(), c.style) << c.text;
        // The loop above would pass with no paragraph found, so the number is checked as well: one
        // for each insertion.
        EXPECT_EQ(x->select_nodes(path.c_str()).size(), 2u) << c.text;
    }
}

// Notes and comments inserted one document after another, comments first, with the
// separators numbered as LibreOffice writes them (0 and 1, notes from 2): each part's notes
// follow its separators one after the other, no comment shares a number with a note, every
// reference names its item, and every note prints its words once.
TEST_F(DocumentTest, InsertedNotesAndCommentsNumberedForTheWordProcessor) {
    // Wraps a note in its two separators numbered 0 and 1, so that the first real note is 2. An id
    // alone therefore does not tell a separator: in the previous scheme 1 was a real note, here it
    // is not.
    auto items = [](const char* tag, const std::string& rest) {
        return std::string("<w:") + tag +
               R"( w:id="0" w:type="separator"><w:p><w:r><w:separator/></w:r></w:p></w:)" + tag +
               "><w:" + tag +
               R"( w:id="1" w:type="continuationSeparator"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:)" +
               tag + ">" + rest;
    };
    Parts notes;
    notes.footnotes =
        items("footnote", R"(<w:footnote w:id="2"><w:p><w:r><w:t>Piede</w:t></w:r></w:p></w:footnote>)");
    notes.endnotes =
        items("endnote", R"(<w:endnote w:id="2"><w:p><w:r><w:t>Chiusura</w:t></w:r></w:p></w:endnote>)");
    notes.body =
        R"(<w:p><w:r><w:t>Con note</w:t></w:r><w:r><w:footnoteReference w:id="2"/></w:r><w:r><w:endnoteReference w:id="2"/></w:r></w:p>)";
    const QString withNotes = writePackage(file(QStringLiteral("note.docx")), notes);
    Parts annotated;
    annotated.comments =
        R"(<w:comment w:id="0" w:author="Revisore" w:initials="R"><w:p><w:r><w:t>Rivedere</w:t></w:r></w:p></w:comment>)";
    annotated.body =
        R"(<w:p><w:commentRangeStart w:id="0"/><w:r><w:t>Annotato</w:t></w:r><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>)";
    const QString withComment = writePackage(file(QStringLiteral("annotato.docx")), annotated);
    Parts target;
    target.body = R"(<w:p><w:r><w:t>Modello</w:t></w:r></w:p>)";
    const QString out = writePackage(file(QStringLiteral("nota.docx")), target);

    // The order of insertion mixes the kinds on purpose: comments come first, when there are no
    // notes yet, and again between notes. The totals are three copies of the notes document and
    // two of the annotated one.
    Document d = Document::open(out);
    for (const QString& f : {withComment, withNotes, withComment, withNotes, withNotes})
        d.selection().insertFile(f);
    d.save();

    auto x = partXml(out, "word/document.xml");
    std::set<int> noteIds, commentIds;
    const struct {
        const char *part, *item, *refs;
        size_t count;
    } kinds[] = {{"word/footnotes.xml", "footnote", "//w:footnoteReference", 3},
                 {"word/endnotes.xml", "endnote", "//w:endnoteReference", 3},
                 {"word/comments.xml", "comment",
                  "//w:commentRangeStart | //w:commentRangeEnd | //w:commentReference", 2}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.part);
        auto part = partXml(out, k.part);
        std::vector<int> ids;
        // Takes every child of the part's root in file order, separators included, so that the
        // comparison below checks both the numbers and their sequence.
        for (const pugi::xpath_node& n : part->select_nodes("/*/*"))
            ids.push_back(n.node().attribute("w:id").as_int());
        const bool comment = std::string(k.item) == "comment";
        if (!comment) {
            // The separators, then the notes one after the other.
            std::vector<int> expected(k.count + 2);
            // With three notes the expected ids are 0, 1, 2, 3 and 4: the two separators and then
            // the notes without gaps.
            std::iota(expected.begin(), expected.end(), 0);
            EXPECT_EQ(ids, expected);
            // Skips the separators. Footnotes and endnotes go into the same set, so a number used
            // by both is fine here; what is excluded further on is a comment with the number of
            // either.
            noteIds.insert(ids.begin() + 2, ids.end());
        } else {
            EXPECT_EQ(ids.size(), k.count);
            commentIds.insert(ids.begin(), ids.end());
            // The vector counts the comments and the set drops repeated numbers, so equal sizes
            // mean that all the ids differ.
            EXPECT_EQ(commentIds.size(), k.count);
        }
        for (const pugi::xpath_node& r : x->select_nodes(k.refs)) {
            const std::string item =
                std::string("/*/w:") + k.item + "[@w:id='" + r.node().attribute("w:id").value() + "']";
            EXPECT_EQ(count(*part, item.c_str()), 1u) << item;
        }
    }
    // Can run only after the three parts have been read, because the comments might have taken a
    // number that a later note received.
    for (int c : commentIds)
        EXPECT_FALSE(noteIds.count(c)) << c;
    const QString pdf = squeezed(pdfText(out));
    EXPECT_EQ(pdf.count(QStringLiteral("Piede")), 3) << pdf.toStdString();
    EXPECT_EQ(pdf.count(QStringLiteral("Chiusura")), 3) << pdf.toStdString();
}

// A saved document has the permissions of any new file of the user's (the umask), also
// when it replaces one that only its owner could read.
// Endnotes as the word processor prints them: LibreOffice gives them a page of their own,
// without the header, so they are laid out as text at the end of the document, each behind
// its mark (numbered where the text first refers to it), under the header of the last page.
TEST_F(DocumentTest, EndnotesPrintAtTheEndUnderTheHeader) {
    // The references meet the notes in reverse: the text refers first to the note with id 2, then
    // to 1, then to 2 again. Note 2 carries its own mark and note 1 does not, so both forms a word
    // processor may write are covered.
    Parts p;
    p.header = R"(<w:p><w:r><w:t>Intestazione della ditta</w:t></w:r></w:p>)";
    p.endnotes =
        R"(<w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>)"
        R"(<w:endnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:endnote>)"
        R"(<w:endnote w:id="1"><w:p><w:r><w:t>Nota del secondo richiamo.</w:t></w:r></w:p></w:endnote>)"
        R"(<w:endnote w:id="2"><w:p><w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:endnoteRef/></w:r>)"
        R"(<w:r><w:t xml:space="preserve"> Nota del primo richiamo.</w:t></w:r></w:p></w:endnote>)";
    p.body = R"(<w:p><w:r><w:t>Primo richiamo</w:t></w:r><w:r><w:endnoteReference w:id="2"/></w:r></w:p>)"
             R"(<w:p><w:r><w:t>Secondo richiamo</w:t></w:r><w:r><w:endnoteReference w:id="1"/></w:r></w:p>)"
             R"(<w:p><w:r><w:t>Ancora il primo</w:t></w:r><w:r><w:endnoteReference w:id="2"/></w:r></w:p>)";
    const QString in = writePackage(file(QStringLiteral("richiami.docx")), p);
    int pages = 0;
    // Prints the document as it is, to establish the behaviour that the conversion exists for. If
    // LibreOffice stopped giving the endnotes a page of their own, this would say so.
    pdfText(in, &pages);
    ASSERT_EQ(pages, 2) << "LibreOffice prints the endnotes on a page of their own";

    Document d = Document::open(in);
    // Counts the notes and not the references, so three references to two notes give 2.
    EXPECT_EQ(d.endnotesAsText(), 2);
    const QString out = file(QStringLiteral("richiami-testo.docx"));
    d.saveAs(out);
    // Marks follow the order in the text: note 2 is met first and becomes i, note 1 becomes ii.
    // The third paragraph refers to a note already numbered and repeats its mark i.
    EXPECT_EQ(d.text().split(u'\n').mid(0, 3),
              (QStringList{"Primo richiamoi", "Secondo richiamoii", "Ancora il primoi"}));
    EXPECT_TRUE(d.text().endsWith(QStringLiteral("i Nota del primo richiamo.\nii Nota del secondo richiamo.")))
        << d.text().toStdString();
    auto x = partXml(out, "word/document.xml");
    EXPECT_EQ(count(*x, "//w:endnoteReference"), 0u);
    // The mark "ii" stands twice in superscript, once in the text and once before its note. No
    // reference is left, so a second conversion finds nothing to do and returns 0.
    EXPECT_EQ(count(*x, "//w:r[w:rPr/w:vertAlign/@w:val='superscript']/w:t[.='ii']"), 2u);
    const QString pdf = squeezed(pdfText(out, &pages));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(pdf.contains(QStringLiteral("Intestazione della ditta"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("ii Nota del secondo richiamo."))) << pdf.toStdString();
    EXPECT_EQ(Document::open(out).endnotesAsText(), 0) << "none left";
}

// Endnote marks stay short whatever numbering the document asks for: each format numbers up
// to what its marks show in a few characters (roman numerals to 3999, letters to 16 of them),
// the first number brought within that so that the notes keep their format and their order.
// A document whose endnotes number from 2,000,000,000 in letters is laid out in a moment and
// in little memory (its marks would be 77 million letters each).
TEST_F(DocumentTest, EndnoteMarksStayShort) {
    // The limit applies to the last mark, and the first is brought back to make room. Sixteen
    // letters reach 16 × 26 = 416, so three notes take 414 to 416, sixteen times x, y and z. Roman
    // numerals end at 3999, so they take 3997 to 3999; decimals end at 2147483647. A start below 1
    // becomes 1, and 27 in letters is within the limit and gives AA.
    const struct Case {
        const char *format, *start;
        QStringList marks;
    } cases[] = {
        {"lowerLetter", "2000000000", {"xxxxxxxxxxxxxxxx", "yyyyyyyyyyyyyyyy", "zzzzzzzzzzzzzzzz"}},
        {"upperLetter", "27", {"AA", "BB", "CC"}},
        {"upperRoman", "2000000000", {"MMMCMXCVII", "MMMCMXCVIII", "MMMCMXCIX"}},
        {"lowerRoman", "-7", {"i", "ii", "iii"}},
        {"decimal", "2000000000", {"2000000000", "2000000001", "2000000002"}},
        {"decimal", "99999999999", {"2147483645", "2147483646", "2147483647"}},
    };
    Parts p;
    p.endnotes =
        R"(<w:endnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:endnote>)"
        R"(<w:endnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:endnote>)";
    // Three notes, each referred to once and in order, so that the mark of note n is the n-th of
    // the case. The package differs between cases only in its endnote numbering.
    for (int n = 1; n <= 3; ++n) {
        const std::string id = std::to_string(n);
        p.endnotes += R"(<w:endnote w:id=")" + id + R"("><w:p><w:r><w:t>Nota )" + id + "</w:t></w:r></w:p></w:endnote>";
        p.body += R"(<w:p><w:r><w:t>Richiamo )" + id + R"(</w:t></w:r><w:r><w:endnoteReference w:id=")" + id +
                  R"("/></w:r></w:p>)";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.start);
        p.endnotePr = std::string(R"(<w:endnotePr><w:numFmt w:val=")") + c.format + R"("/><w:numStart w:val=")" +
                      c.start + R"("/></w:endnotePr>)";
        const QString in = writePackage(file(QStringLiteral("numerate.docx")), p);
        const QString out = file(QStringLiteral("numerate-testo.docx"));
        // The peak is that of the whole process, so it is reset for each case; otherwise a case
        // would answer for what earlier work had used.
        ASSERT_TRUE(resetPeakMemory());
        QElapsedTimer clock;
        clock.start();
        Document d = Document::open(in);
        EXPECT_EQ(d.endnotesAsText(), 3);
        d.saveAs(out);
        // Both are read before the printing and the checks, so that they measure opening,
        // conversion and saving alone.
        const qint64 ms = clock.elapsed(), peak = peakMemory();
        std::printf("Note di chiusura %s da %s: %lld ms, picco di memoria %lld MB, documento di %lld KB\n", c.format,
                    c.start, ms, peak >> 20, QFileInfo(out).size() >> 10);
        // 300 MB, written as a shift. Marks of tens of millions of letters, repeated in the text
        // and before the notes, would go past it.
        EXPECT_LT(peak, 300LL << 20);
        QStringList expected;
        // Six paragraphs are expected: the three of the text, each ending with its mark, then the
        // three notes, each beginning with it. Blank paragraphs are filtered out of the result, so
        // the spacing put before the notes does not matter here.
        for (int n = 1; n <= 3; ++n) expected << QStringLiteral("Richiamo %1").arg(n) + c.marks[n - 1];
        for (int n = 1; n <= 3; ++n) expected << c.marks[n - 1] + QStringLiteral(" Nota %1").arg(n);
        EXPECT_EQ(Document::open(out).text().split(u'\n').filter(QRegularExpression(QStringLiteral("\\S"))),
                  expected);
    }
}

// A document saved again gives the same bytes (its parts dated as Word dates them), so that
// a page count taken of a copy made in another folder serves the copy once written under
// its own name.
TEST_F(DocumentTest, ACountTakenOfACopyMadeElsewhereServesTheCopy) {
    Document d = Document::blank();
    d.selection().typeText(QStringLiteral("Copia per il registro"));
    QTemporaryDir elsewhere;
    const QString made = QDir(elsewhere.path()).filePath(QStringLiteral("copia.docx"));
    const QString copy = file(QStringLiteral("BilanInv.docx"));
    d.saveAs(made);
    // The first part's date in its local header: 1 January 1980, midnight.
    QFile f(made);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Fourteen bytes reach to the end of the date in a zip local header: signature 4, then
    // version, flags, method, time and date of 2 bytes each. Time and date are thus the four bytes
    // from offset 10.
    const QByteArray head = f.read(14);
    ASSERT_TRUE(head.startsWith("PK\x03\x04"));
    // Little-endian, so the date is 0x0021: year 0 counted from 1980, month 1, day 1. The length 4
    // is passed because the value begins with zero bytes. A fixed date matters because the real
    // time would make two saves of one document differ.
    EXPECT_EQ(head.mid(10, 4), QByteArray("\x00\x00\x21\x00", 4));
    {
        // The count is kept as every file the program writes: on the disk before it is named.
        DiskCallsLog disk;
        // Each pair is the file to lay out and the name it will have later. The count is made on
        // the first and kept beside the second, in a hidden file named after it.
        EXPECT_EQ(doc::pageCounts({{made, copy}}), QList<int>{1});
        EXPECT_TRUE(disk.writtenDurably(file(QStringLiteral(".BilanInv.docx.pagine"))));
    }
    // The kept count speaks for a given content, so without a document under that name there is no
    // answer, although the count is already on the disk.
    EXPECT_EQ(doc::keptPageCount(copy), std::nullopt) << "no copy yet";
    d.saveAs(copy);
    // The document is written anew here, not copied from the other folder. The count is accepted
    // because the two saves give the same bytes.
    EXPECT_EQ(doc::keptPageCount(copy), 1);
    d.selection().typeText(QStringLiteral(" cambiata"));
    // Goes to the last name saved under, the copy. Its bytes change while the kept count stays,
    // and the mismatch must yield no answer rather than the old number.
    d.save();
    EXPECT_EQ(doc::keptPageCount(copy), std::nullopt) << "another copy";
}

// A named pipe in the place of a document is told as such, and neither its opening, nor the
// look for its kept page count, nor the look before a document takes its place (LibreOffice's
// lock beside it, the user's right to write it) waits on it (nothing ever writes to it); the
// document saved under its name replaces it, never writes into it.
TEST_F(DocumentTest, APipeInPlaceOfADocumentIsToldNotWaitedOn) {
    const QString pipe = file(QStringLiteral("Bilancio.docx"));
    // Watches the pipe for the whole test. Opening a pipe for reading normally blocks until
    // someone writes to it, so a mistake would show as a test that hangs or as the opening
    // reported at the end.
    const FifoWatch watch(pipe);
    ASSERT_TRUE(watch.made());
    try {
        Document::open(pipe, true);
        ADD_FAILURE() << "a pipe opened as a document";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("Il documento %1 non è leggibile (non è un file ordinario, ma una pipe "
                                                  "con nome).")
                                       .arg(pipe));
    }
    // A pipe cannot match a kept count, so there is none; the answer has to come from the file's
    // kind, without reading it.
    EXPECT_EQ(doc::keptPageCount(pipe), std::nullopt);
    EXPECT_TRUE(os::fileHolds({pipe}).isEmpty());
    Document d = Document::blank();
    d.selection().typeText(QStringLiteral("al posto della pipe"));
    // Saving ends with a rename onto the name, which takes the pipe's place without opening it.
    // Writing straight into the name would put the document into the pipe.
    d.saveAs(pipe);
    // Asked after the last operation that met the pipe, so it covers the opening, the two looks
    // and the save together. Only then is the name opened again, now an ordinary file.
    EXPECT_FALSE(watch.opened()) << "the pipe was opened";
    EXPECT_TRUE(Document::open(pipe, true).text().contains(QStringLiteral("al posto della pipe")));
}

// A document saved lasts through a power cut: its temporary is synced before it takes the
// document's name, and the folder after. A step that fails before the rename is a save that
// failed, told with its cause in Italian and the system's words on a detail line: the earlier
// document stays whole. A sync of the folder that fails comes after the rename: the new
// document is in place, told as such (Unsure), never as a save that failed. No temporary stays.
TEST_F(DocumentTest, ASavedDocumentIsOnTheDiskBeforeItIsTold) {
    const QString out = file(QStringLiteral("Bilancio.docx"));
    Document first = Document::blank();
    first.selection().typeText(QStringLiteral("prima"));
    first.saveAs(out);
    const struct Case {
        // Each case names the disk call that fails by the beginning of its log line, with the
        // error it gives. A null call means that nothing fails; a null cause means that the new
        // document is expected in place, as with the folder's sync, which comes after the rename.
        const char* name;
        const char* failing; // the call that fails: its line starts so
        int error;
        const char* cause; // the failure's cause in the words told; none: in place
        os::Placement placement;
    } cases[] = {
        {"saved", nullptr, 0, nullptr, os::Placement::Placed},
        {"the temporary not synced", "sync ", EIO, "il disco ha dato un errore", os::Placement::NotPlaced},
        {"the disk full at the sync", "sync ", ENOSPC, "il disco è pieno", os::Placement::NotPlaced},
        {"a folder in the document's place", "rename ", EISDIR, "al posto del file c'è una cartella",
         os::Placement::NotPlaced},
        {"the folder not synced", "folder ", EIO, nullptr, os::Placement::Unsure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the earlier document back, since a case that succeeds has replaced it. It has to
        // come before the log is made, so that this save is neither recorded nor made to fail.
        first.saveAs(out);
        DiskCallsLog disk;
        if (c.failing)
            disk.failWhen([&c](const QString& line) { return line.startsWith(QLatin1String(c.failing)); }, c.error);
        Document d = Document::blank();
        d.selection().typeText(QStringLiteral("seconda"));
        QString told;
        // Begins as not placed and keeps that value when saveAs throws, so one comparison serves
        // both the cases that return an outcome and those that fail.
        os::DiskOutcome outcome{os::Placement::NotPlaced, {}};
        try {
            outcome = d.saveAs(out);
        } catch (const AppError& e) {
            told = e.description();
        }
        EXPECT_EQ(outcome.placement, c.placement);
        if (c.cause) {
            // The whole message is compared: the path, the cause in Italian, the assurance about
            // the earlier document and the system's own words on the second line. That assurance
            // is then checked by reading the file, which must still say "prima".
            EXPECT_EQ(told, QStringLiteral("Impossibile salvare il documento %1: %2. Il documento già presente non è stato "
                                           "modificato.\nDettaglio: %3")
                                .arg(out, QString::fromUtf8(c.cause), QString::fromLocal8Bit(std::strerror(c.error))));
            EXPECT_TRUE(Document::open(out, true).text().contains(QStringLiteral("prima")));
        } else {
            EXPECT_EQ(told, QString());
            EXPECT_TRUE(Document::open(out, true).text().contains(QStringLiteral("seconda")));
            // A document placed must have been synced in the right order. When the folder's sync
            // fails nothing is thrown and no message is told, so the cause has to be read from the
            // outcome returned.
            if (c.placement == os::Placement::Placed) EXPECT_TRUE(disk.writtenDurably(out));
            else EXPECT_EQ(outcome.fault.cause(), QStringLiteral("il disco ha dato un errore"));
        }
        // In failures as in successes the temporary must be gone. It is looked for by the pattern
        // of its hidden name, a dot, the document's name and a suffix.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".Bilancio.docx.*")}, QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(DocumentTest, SavedWithTheUsersPermissions) {
    const QString out = file(QStringLiteral("permessi.docx"));
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // The file to be replaced can be read by its owner alone. If the save kept these permissions,
    // or those of a private temporary, the checks below would find neither the group nor the
    // others.
    ASSERT_TRUE(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // A new file starts from read and write for everyone, less the bits of the umask: 022 leaves
    // 0644, 007 leaves 0660. The second case also shows that the group's write permission is given
    // when the mask allows it.
    struct Case {
        mode_t umask;
        QFileDevice::Permissions expected;
    } cases[] = {
        {022,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther},
        {007,
         QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup},
    };
    for (const Case& c : cases) {
        // The umask belongs to the whole process, so it is put back as soon as the document is
        // written, before anything else is created.
        const mode_t before = ::umask(c.umask);
        Document d = Document::blank();
        d.selection().typeText(QStringLiteral("condiviso"));
        d.saveAs(out);
        ::umask(before);
        // Qt also reports the permissions of the current user as separate flags. Keeping only the
        // owner, group and other bits makes the value comparable with the expected one.
        const QFileDevice::Permissions all =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_EQ(QFileInfo(out).permissions() & all, c.expected) << std::oct << c.umask;
    }
    EXPECT_TRUE(pdfText(out).contains(QStringLiteral("condiviso")));
}

// Texts stored with a backtick for their apostrophe are written with the apostrophe, typed
// or put in place of a placeholder.
TEST_F(DocumentTest, StoredBackticksAreWrittenAsApostrophes) {
    Document d = Document::fromTemplate(templ("<w:p><w:r><w:t>Sede: SEDE_DITTA</w:t></w:r></w:p>"));
    // The text is typed right after the placeholder, in the same paragraph, so the result has
    // "Orto" and "Acquisizioni" with no space between them. The replacement and the typed text
    // both carry a backtick, one for each way in.
    d.selection().endStory();
    d.selection().typeText(QStringLiteral("Acquisizioni dell`esercizio"));
    EXPECT_EQ(d.replace(QStringLiteral("SEDE_DITTA"), QStringLiteral("Via dell`Orto")), 1);
    const QString out = file(QStringLiteral("apostrofi.docx"));
    d.saveAs(out);
    EXPECT_EQ(Document::open(out, true).text().trimmed(), QStringLiteral("Sede: Via dell'OrtoAcquisizioni dell'esercizio"));
    const QString pdf = squeezed(pdfText(out));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Via dell'Orto"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Acquisizioni dell'esercizio"))) << pdf.toStdString();
}

// Crafted packages: each lies about its entries, or holds more than any document, and is
// refused by the reading itself, with its reason, before it takes what it claims.
TEST_F(DocumentTest, APackageIsReadWithinLimitsOnItsEntries) {
    Parts p;
    p.body = "<w:p><w:r><w:t>Commento</w:t></w:r></w:p>";
    const QString good = writePackage(file(QStringLiteral("buono.docx")), p);
    const QByteArray original = fileBytes(good);
    // The position of the part's record in the zip's central directory. In it the check sum stands
    // at offset 16 and the uncompressed size at offset 24, the two fields altered below.
    const qsizetype body = centralRecord(original, "word/document.xml");
    ASSERT_GT(body, 0);
    const quint32 realSize = get32(original, body + 24);

    const auto write = [&](const QString& name, const QByteArray& bytes) { return writeBytes(file(name), bytes); };
    // Saves a sound copy of the good document with one part added or replaced. The package is well
    // formed, so what gets it refused, or not, is the content of that part.
    const auto withPart = [&](const QString& name, const std::string& part, const std::string& data) {
        doc::Package pkg = doc::Package::load(good);
        pkg.setPart(part, data);
        pkg.save(file(name));
        return file(name);
    };
    struct Case {
        QString what;
        QString path;
        const char* reason;
    };
    // The declared size is 16 bytes short of 4 GiB, which rounds to the 4096 MB of the message.
    // The refusal must come from the declared number, before memory for it is asked for.
    const QByteArray huge = withDeclaredSize(original, "word/document.xml", 0xFFFFFFF0u); // 4 GiB in a few kilobytes
    const QByteArray shorter = withDeclaredSize(original, "word/document.xml", realSize - 10); // holds more
    const QByteArray longer = withDeclaredSize(original, "word/document.xml", realSize + 10);  // holds less
    QByteArray crc = original;
    // Flipping one bit leaves the size right and the content untouched, so nothing but the check
    // sum can give this file away.
    put32(crc, body + 16, get32(crc, body + 16) ^ 1u);
    // One entry more than the limit, itself 5000 as the expected message says.
    ASSERT_TRUE(withMoreParts(good, file(QStringLiteral("tante.docx")), int(doc::Package::kMaxEntries) + 1));
    // Many parts each just at the size free of the ratio, that together expand 1000 times.
    doc::Package spread = doc::Package::load(good);
    // Twenty parts of 1 MiB of zeros. A single one of them is small enough to escape the ratio, so
    // the refusal depends on adding them up, unlike the 8 MiB part of the case before, which is
    // refused by itself.
    for (int i = 0; i < 20; ++i)
        spread.setPart("word/media/zeri" + std::to_string(i) + ".bin", std::string(1 << 20, '\0'));
    spread.save(file(QStringLiteral("sparsa.docx")));
    const Case cases[] = {
        {"declared size past the limit", write(QStringLiteral("enorme.docx"), huge), "dichiara 4096 MB"},
        {"a bomb", withPart(QStringLiteral("bomba.docx"), "word/media/zeri.bin", std::string(8 << 20, '\0')),
         "si espande più di 200 volte"},
        {"a bomb spread over many parts", file(QStringLiteral("sparsa.docx")),
         "le parti insieme si espandono più di 200 volte"},
        {"more than declared", write(QStringLiteral("corto.docx"), shorter),
         "non corrisponde a quanto dichiara"},
        {"less than declared", write(QStringLiteral("lungo.docx"), longer),
         "non corrisponde a quanto dichiara"},
        {"check sum", write(QStringLiteral("somma.docx"), crc), "non corrisponde a quanto dichiara"},
        {"too many entries", file(QStringLiteral("tante.docx")), "più delle 5000 ammesse"},
        {"truncated", write(QStringLiteral("troncato.docx"), original.left(original.size() / 2)),
         "non è leggibile"},
    };
    // Opened whole or checked in pieces, the same refusal.
    const std::pair<const char*, std::function<void(const QString&)>> roads[] = {
        {"open", [](const QString& f) { Document::open(f, true); }},
        {"check", [](const QString& f) { doc::Package::check(f); }}};
    // Every file goes down both roads, opening and checking, and must meet the same reason on
    // each. A limit put in just one of them would show here.
    for (const Case& c : cases) {
        for (const auto& [road, read] : roads) {
            SCOPED_TRACE(c.what.toStdString() + " / " + road);
            try {
                read(c.path);
                ADD_FAILURE() << "read";
            } catch (const AppError& e) {
                EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.reason)))
                    << e.description().toStdString();
                EXPECT_TRUE(e.description().startsWith(QStringLiteral("Il documento ")))
                    << e.description().toStdString();
            }
        }
    }
    // The document it was made from, and one at the limits' side, read whole.
    EXPECT_EQ(Document::open(good, true).text().trimmed(), QStringLiteral("Commento"));
    // Two megabytes from a simple generator with a fixed seed, so the bytes are the same at every
    // run. They hardly compress, as with a photograph, and the part passes the ratio although it
    // is larger than the zeros refused above.
    std::string noise(2 << 20, '\0');
    quint32 seed = 1;
    for (char& ch : noise) ch = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString photo = withPart(QStringLiteral("foto.docx"), "word/media/foto.bin", noise);
    EXPECT_EQ(doc::Package::load(photo).part("word/media/foto.bin"), noise);
}

// A document whose parts do not read is known as such before it is relied on, read in
// pieces: no part is held whole, a text of any length passes, a piece of markup larger than
// any a word processor writes does not.
TEST_F(DocumentTest, CheckReadsEveryPartOfTheDocumentInPieces) {
    Parts p;
    p.body = "<w:p><w:r><w:t>Testo</w:t></w:r></w:p>";
    const QString good = writePackage(file(QStringLiteral("buono.docx")), p);
    // Returns the content types it met, by which a caller can tell what kind of document it has.
    // The order is not relied on, hence the search.
    const std::vector<std::string> types = doc::Package::check(good);
    EXPECT_NE(std::find(types.begin(), types.end(),
                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"),
              types.end());
    // Letters that do not compress, so that only the size of the markup decides.
    std::string noise(17 << 20, 'a');
    // Seventeen million letters, just over the limit of 16 MB on one piece of markup. The same
    // text is used twice: as an attribute it belongs to a tag and is refused, between tags it is
    // plain text and passes. Being irregular, it stays clear of the limit on expansion.
    quint32 seed = 7;
    for (char& ch : noise)
        ch = char('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
    const std::string body = std::string("<w:document ") + kNs + "><w:body>";
    const struct {
        const char* what;
        std::string part;
        std::string data;
        const char* reason; // nullptr: read
    } cases[] = {
        {"main text not XML", "word/document.xml", "<w:document><w:body><w:p>", "danneggiato"},
        {"no body", "word/document.xml", std::string("<w:document ") + kNs + "/>",
         "manca il corpo del testo"},
        {"body not in the document", "word/document.xml", "<w:altro><w:body/></w:altro>",
         "manca il corpo del testo"},
        {"styles not XML", "word/styles.xml", "<w:styles", "danneggiato"},
        {"relationships not XML", "word/_rels/document.xml.rels", "\x01", "danneggiato"},
        {"a document type", "word/styles.xml",
         "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><w:styles " + std::string(kNs) + ">&a;</w:styles>",
         "dichiarazione del tipo di documento"},
        {"markup larger than any", "word/document.xml",
         body + "<w:p w:rsidR=\"" + noise + "\"/></w:body></w:document>", "un elemento supera i 16 MB"},
        {"a long text", "word/document.xml",
         body + "<w:p><w:r><w:t>" + noise + "</w:t></w:r></w:p></w:body></w:document>", nullptr},
    };
    // The good package is loaded again for each case and one part replaced, so a refusal can come
    // only from that part. The file name is used again, each save replacing the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc::Package pkg = doc::Package::load(good);
        pkg.setPart(c.part, c.data);
        const QString bad = file(QStringLiteral("rotto.docx"));
        pkg.save(bad);
        try {
            doc::Package::check(bad);
            // Reached when the check accepted the document, which is right just where no reason is
            // given. In the handler the reverse holds: a refusal with no reason expected ends the
            // test there, before the null text is used.
            EXPECT_EQ(c.reason, nullptr) << "read";
        } catch (const AppError& e) {
            ASSERT_NE(c.reason, nullptr) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.reason)))
                << e.description().toStdString();
        }
    }
}

} // namespace
} // namespace fer::test
