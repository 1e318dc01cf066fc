#pragma once
// A word-processing document (.docx) as the program's windows write it: made from a
// template (.dotx) or empty, opened, typed into through one selection, saved. The selection
// offers the moves and edits that the documents of the notes and of the balance need (type,
// paragraph, moves by character, cell and line, table rows and columns, merges and splits,
// borders, fonts, alignment, bookmarks, breaks, page numbers, another document inserted);
// the document offers bookmarks, find and replace in every story, sections with their
// headers and footers, and reading back. Office Open XML stays inside this layer.
// Texts typed or put in by a replacement are written as the user reads them: a stored
// backtick is an apostrophe (types/Texts.h).
//
// Failures escape as AppError with an Italian text: a missing or damaged file, a disk error
// at save (the final name is then untouched), an operation the selection cannot do here
// (for instance a cell operation outside a table).
#include "platform/os/DiskFault.h"
#include "platform/os/SmallFile.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace fer::doc {

enum class Unit { Character, Cell, Line };
enum class Align { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class Story { Main, Header, Footer };
enum class BreakKind { Page, SectionNextPage };

// A cell by its place: table in the order of the main text (0 first, nested tables counted
// where they start), row, cell within the row (merged cells count once).
struct CellRef {
    int table = -1;
    int row = -1;
    int cell = -1;
    bool operator==(const CellRef&) const = default;
};

struct DocumentImpl;

class Selection {
public:
    // Typing replaces what is selected; "\n" (or "\r\n") starts a new paragraph, "\t" is a tab.
    void typeText(const QString& text);
    void typeParagraph();

    // Moves. By cell: to the next (previous) cell of the table, selecting its content; past
    // the last cell a row like the last one is appended. By character: across paragraphs and
    // cells (a row end counts as one character more, so two steps leave a table from its last
    // cell); with extend the selection grows, across cells it covers whole cells. A move
    // without extend from a non-empty selection first collapses it (counting one step).
    void moveRight(Unit unit, int count = 1, bool extend = false);
    void moveLeft(Unit unit, int count = 1, bool extend = false);
    // To the start (end) of the current line, taken as the paragraph.
    void homeKey(bool extend = false);
    void endKey(bool extend = false);
    void collapse(bool toStart = true);
    // Selects the bookmark's range; false when the document has no such bookmark.
    bool goToBookmark(const QString& name);
    // Moves into a story: the main text (its start), or the header/footer of a section
    // (0-based) as it shows, that is the one it inherits when it has none of its own.
    void seek(Story story, int section = 0);
    // Start of the main text, or its end.
    void homeStory();
    void endStory();

    QString text() const;
    bool isCollapsed() const;
    bool inTable() const;
    // The cell of the selection's active end; table -1 outside tables.
    CellRef cell() const;
    // The section (0-based) of the main text that holds the selection's active end; -1 in a
    // header or footer.
    int section() const;

    // A new table of one row whose columns have these widths (twips), a single line around
    // and between its cells; it stands in place of the selection's paragraph when that is
    // empty (the paragraph then follows the table), else after it. The selection goes into
    // its first cell; moving right past the last cell adds a row. AppError without a column.
    void insertTable(const QList<int>& columnWidths);

    // Tables (the selection must be in a table, else AppError).
    void insertColumnsRight();
    void insertRowsAbove(int count = 1);
    void deleteRows();
    void mergeCells();
    void splitCells(int rows, int columns);
    void setCellVerticalAlignment(VAlign align);
    void setCellWidth(int twips);
    // The width of the (first) selected cell, in twips.
    int cellWidth() const;
    // The top border of the selected cells: a single line of `eighths` eighths of a point.
    void setTopBorder(int eighths = 4);
    // No bottom border under the selected cells, whatever the table gives them.
    void clearBottomBorder();
    // No vertical border between the selected cells.
    void clearInnerVerticalBorders();

    // Paragraphs of the selection.
    void setAlignment(Align align);
    void setSpacing(int beforeTwips, int afterTwips);
    // The space before, leaving the space after as it is.
    void setSpaceBefore(int twips);
    void setRightIndent(int twips);
    // The lines after the first begin `twips` from the left edge, the first at the edge: with
    // a first line that begins with blanks and a label as wide, the lines that follow stand
    // under the first word after them.
    void setHangingIndent(int twips);
    // The paragraphs stay on the page of the paragraph (or table row) that follows them.
    void setKeepWithNext(bool on);
    // Every line of the paragraphs exactly this high (0: as high as its font needs).
    void setLineHeight(int twips);
    void setStyle(const QString& styleId);

    // Fonts: set on the selected text and on what is typed next. bold() etc. read the
    // selection: a mix reads as false.
    bool bold() const;
    bool italic() const;
    bool underline() const;
    bool superscript() const;
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
    void setSuperscript(bool on);
    void setAllCaps(bool on);
    void setSize(double points);
    void setFontName(const QString& name);

    void addBookmark(const QString& name);
    void insertBreak(BreakKind kind);
    // A PAGE field at the selection.
    void insertPageField();
    // The body of another document at the selection (before the selection's paragraph when
    // it stands at a paragraph start), with its styles, numbering, images, bookmarks,
    // footnotes, endnotes and comments;
    // the selection stays after the inserted content, so several inserts keep their order.
    void insertFile(const QString& path);

private:
    friend class Document;
    explicit Selection(DocumentImpl* d) : d(d) {}
    DocumentImpl* d;
};

class Document {
public:
    static Document fromTemplate(const QString& dotxPath);
    // `links` as Package::load: a link in the document's place followed, or refused.
    static Document open(const QString& path, bool readOnly = false, os::Links links = os::Links::Followed);
    static Document blank();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Selection& selection();
    // Saves under the name (a temporary file renamed over it); the document then has that name.
    // Throws AppError when the document is not in place; answers Unsure when it is, but the
    // disk did not confirm it (Package::save): a caller that writes into the user's folder
    // says so, one that writes a working copy moved elsewhere later may pass over it.
    os::DiskOutcome saveAs(const QString& path);
    os::DiskOutcome save();
    QString path() const;

    // Reading back.
    QString text() const; // main text: paragraphs on lines, cells separated by tabs
    int tableCount() const;
    int rowCount(int table) const;
    int cellCount(int table, int row) const;
    QString cellText(const CellRef& c) const;
    // The cell's grid span (merged cells) and its first column in the table grid.
    int cellSpan(const CellRef& c) const;
    // A row of a table, as Word's rows are set: a heading row is repeated at the top of every
    // page that the table goes on to (the heading rows are the first ones of the table); a row
    // kept with the next stays on the page of the row or paragraph that follows it. Either row
    // does not break across pages.
    void setRowHeading(int table, int row);
    void setRowKeepWithNext(int table, int row);
    // A row that does not break across pages.
    void setRowUnbroken(int table, int row);
    // Splits a table before a row, as Word splits one: the rows from `row` on make a table
    // of their own (same properties and columns) after a paragraph; the paragraph is one
    // point high and keeps with the second table, so that the two read as one where they
    // stand on one page, and each heads the pages it goes on to with its own heading rows.
    // Tables after it are counted one more. AppError when the row is not one of the table's
    // or is its first.
    void splitTable(int table, int row);

    QStringList bookmarks() const; // in document order, hidden ones ("_...") left out
    bool hasBookmark(const QString& name) const;
    // The cell holding a bookmark's start, when it stands in a table.
    std::optional<CellRef> bookmarkCell(const QString& name) const;

    // Replaces `what` (case-sensitive, also when split across runs) with `with` in the main
    // text, the headers or the footers (Story) or all of them; `all` false: the first only.
    // Answers the number of replacements.
    int replace(const QString& what, const QString& with, bool all = true);
    int replaceIn(Story story, const QString& what, const QString& with, bool all = true);
    // The same in the header or footer that a section shows (its own or the one it inherits).
    int replaceInSection(int section, Story story, const QString& what, const QString& with);
    // Removes the page numbers (PAGE fields) from the main text, the headers or the footers;
    // answers how many.
    int removePageFields(Story story);

    // The endnotes laid out as the word processor prints them at the end of the document:
    // after its last paragraph a short rule, then each endnote's words behind its mark (i, ii,
    // ... in the document's numbering of endnotes, in the order the text first refers to
    // them); the references in the text become those marks. LibreOffice sets endnotes on a
    // page of their own without the section's header and footer: as text they stand under
    // the heading and the page number of every other page. Answers how many endnotes there were.
    int endnotesAsText();

    int sectionCount() const;
    // The header or footer of a section follows the previous section's (linked) or is its own.
    bool isLinkedToPrevious(int section, Story story) const;
    void setLinkToPrevious(int section, Story story, bool linked);
    QString storyText(int section, Story story) const;
    // Page numbers of a section: restart at `start` (0 keeps the count) in the given format
    // ("decimal", "lowerRoman", "upperRoman"...).
    void setPageNumbering(int section, int start, const QString& format = QStringLiteral("decimal"));
    // A paragraph with a PAGE field, aligned, appended to the section's header or footer;
    // `firstPage` false keeps it off the first page (a distinct empty first-page story).
    void addPageNumbers(int section, Story story, Align align, bool firstPage = true);

private:
    Document();
    std::unique_ptr<DocumentImpl> d;
    std::unique_ptr<Selection> m_sel;
};

} // namespace fer::doc
