// The selection of a document: typing, moves, table edits, formats, bookmarks and breaks.
#include "platform/doc/Document.h"
#include "platform/doc/DocumentImpl.h"
#include "platform/doc/OoXml.h"
#include "types/AppError.h"
#include "types/Texts.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace fer::doc {

using ox::is;
using pugi::xml_node;

namespace {

AppError notInTable() {
    return AppError(ErrInvalidProcCall, QStringLiteral("La selezione non è in una tabella del documento."), kSource);
}

// Descends to the first paragraph in document order, entering a table through the first cell of
// its first row. The result is null when the node holds no block that leads to a paragraph, so
// callers such as seek add one themselves.
xml_node firstPara(xml_node n) {
    if (is(n, "w:p")) return n;
    if (is(n, "w:tbl")) return firstPara(n.child("w:tr").child("w:tc"));
    for (xml_node c = n.first_child(); c; c = c.next_sibling())
        if (ox::isBlock(c)) return firstPara(c);
    return xml_node();
}

// Mirror of firstPara. The backward loops step over trailing children of a table or row that are
// not rows or cells, such as a bookmark marker, before the last cell is entered.
xml_node lastPara(xml_node n) {
    if (is(n, "w:p")) return n;
    if (is(n, "w:tbl")) {
        xml_node tr = n.last_child();
        while (tr && !is(tr, "w:tr")) tr = tr.previous_sibling();
        xml_node tc = tr.last_child();
        while (tc && !is(tc, "w:tc")) tc = tc.previous_sibling();
        return lastPara(tc);
    }
    for (xml_node c = n.last_child(); c; c = c.previous_sibling())
        if (ox::isBlock(c)) return lastPara(c);
    return xml_node();
}

// Climbs to the innermost enclosing cell, so in a nested table the inner cell wins. A null result
// means that the paragraph lies directly in the body, a header or a footer.
xml_node cellOf(xml_node p) {
    for (xml_node n = p.parent(); n; n = n.parent()) {
        if (is(n, "w:tc")) return n;
        if (is(n, "w:body") || is(n, "w:hdr") || is(n, "w:ftr")) return xml_node();
    }
    return xml_node();
}

// Relies on the plain nesting of cell, row and table, with nothing wrapped between them.
xml_node tableOf(xml_node tc) { return tc.parent().parent(); }

Pos startOf(xml_node tc) { return {firstPara(tc), 0}; }
Pos endOf(xml_node tc) {
    xml_node p = lastPara(tc);
    return {p, ox::length(p)};
}

// Child indexes from the root down to the node. Two such paths compared as vectors give document
// order: a paragraph at {0,0,2} comes before one at {0,0,3,1,0,0} inside the table that follows
// it.
std::vector<int> pathOf(xml_node n) {
    std::vector<int> path;
    for (; n.parent(); n = n.parent()) {
        int i = 0;
        for (xml_node s = n.previous_sibling(); s; s = s.previous_sibling()) ++i;
        path.push_back(i);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

// Strict order of two positions. Offsets decide within one paragraph, and only different
// paragraphs pay for building the two paths.
bool before(const Pos& a, const Pos& b) {
    if (a.p == b.p) return a.off < b.off;
    return pathOf(a.p) < pathOf(b.p);
}

// The top-level inline node of p holding n.
xml_node topInline(xml_node p, xml_node n) {
    while (n && n.parent() != p) n = n.parent();
    return n;
}

// Where new inline content at character `off` of p goes: inserts a node of the given name.
xml_node insertInline(xml_node p, int off, const char* name) {
    // The split makes a run boundary at the offset, so the new node never lands inside existing
    // text.
    xml_node after = ox::splitAt(p, off);
    // Inserting through the parent of the returned node keeps the new content in the same wrapper
    // when that node is not a direct child of the paragraph.
    if (after) return after.parent().insert_child_after(name, after);
    // With no node before the offset, the new one goes in front of the first run. A paragraph
    // without pieces gets it at its end, which is still after w:pPr.
    const auto ps = ox::pieces(p);
    if (!ps.empty()) return ps.front().run.parent().insert_child_before(name, ps.front().run);
    return p.append_child(name);
}

// Empties a cell down to its w:tcPr and one paragraph that keeps its w:pPr, so width, borders and
// alignment survive. The paragraph is added if there was none, because WordprocessingML requires a
// cell to end with one.
void clearCell(xml_node tc) {
    xml_node keep = tc.child("w:p");
    for (xml_node c = tc.first_child(); c;) {
        // The next sibling is read before the removal, because a removed node can no longer lead
        // to it. The other loops here that remove or move children do the same.
        xml_node nx = c.next_sibling();
        if (c != keep && !is(c, "w:tcPr")) tc.remove_child(c);
        c = nx;
    }
    if (!keep) keep = tc.append_child("w:p");
    for (xml_node c = keep.first_child(); c;) {
        xml_node nx = c.next_sibling();
        if (!is(c, "w:pPr")) keep.remove_child(c);
        c = nx;
    }
}

// Used on copied rows and cells, where markers left in place would repeat the names and ids of the
// originals. Nodes are collected first, so the tree does not change while the query result is
// walked.
void dropBookmarks(xml_node n) {
    std::vector<xml_node> marks;
    for (const pugi::xpath_node& x : n.select_nodes(".//w:bookmarkStart | .//w:bookmarkEnd")) marks.push_back(x.node());
    for (xml_node m : marks) m.parent().remove_child(m);
}

// Returns the column grid and creates it when absent. The new one is placed after w:tblPr, so that
// element must exist by then; insertTable sets table properties before its first call here.
xml_node gridOf(xml_node tbl) {
    xml_node g = tbl.child("w:tblGrid");
    if (!g) g = tbl.insert_child_after("w:tblGrid", tbl.child("w:tblPr"));
    return g;
}

std::vector<xml_node> gridCols(xml_node tbl) {
    std::vector<xml_node> out;
    for (xml_node c : gridOf(tbl).children("w:gridCol")) out.push_back(c);
    return out;
}

// Number of grid columns that the row skips before its first cell. Column positions in a row start
// from this value, not from zero.
int gridBefore(xml_node tr) { return tr.child("w:trPr").child("w:gridBefore").attribute("w:val").as_int(0); }

// The cell of row tr that covers grid column g.
xml_node cellAtGrid(xml_node tr, int g) {
    int at = gridBefore(tr);
    for (xml_node tc : cells(tr)) {
        const int s = span(tc);
        // A cell covers the half-open range from at to at + s. With spans 2 and 1 and no skipped
        // columns, grid column 1 belongs to the first cell and column 2 to the second. A column
        // outside the row gives null.
        if (g >= at && g < at + s) return tc;
        at += s;
    }
    return xml_node();
}

// Every cell width and the table width from the grid.
void syncWidths(xml_node tbl) {
    // The grid is the source of truth for widths, so callers change w:gridCol first and run this
    // afterwards. With columns of 1000, 2000 and 3000, a cell starting at column 1 with span 2
    // gets 5000, and the table gets 6000.
    std::vector<int> w;
    for (xml_node c : gridCols(tbl)) w.push_back(c.attribute("w:w").as_int(0));
    int total = 0;
    for (int x : w) total += x;
    for (xml_node tr : rows(tbl)) {
        for (xml_node tc : cells(tr)) {
            const int g = gridStart(tc), s = span(tc);
            int sum = 0;
            // Columns past the end of the grid add nothing, so a span larger than the grid cannot
            // read outside the vector.
            for (int k = g; k < g + s && size_t(k) < w.size(); ++k) sum += w[size_t(k)];
            xml_node tcW = ox::tcProp(tc, "w:tcW");
            ox::attr(tcW, "w:w", std::to_string(sum));
            ox::attr(tcW, "w:type", "dxa");
        }
    }
    xml_node tblW = ox::tblProp(tbl, "w:tblW");
    ox::attr(tblW, "w:w", std::to_string(total));
    ox::attr(tblW, "w:type", "dxa");
}

// The copy keeps the row and cell properties, with every cell emptied. Bookmarks are dropped over
// the whole row as well, since clearCell does not reach markers that sit between cells.
xml_node cloneEmptyRow(xml_node tr, bool beforeIt) {
    xml_node copy = beforeIt ? tr.parent().insert_copy_before(tr, tr) : tr.parent().insert_copy_after(tr, tr);
    for (xml_node tc : cells(copy)) clearCell(tc);
    dropBookmarks(copy);
    return copy;
}

} // namespace

std::vector<xml_node> rows(xml_node tbl) {
    std::vector<xml_node> out;
    for (xml_node tr : tbl.children("w:tr")) out.push_back(tr);
    return out;
}

std::vector<xml_node> cells(xml_node tr) {
    std::vector<xml_node> out;
    for (xml_node tc : tr.children("w:tc")) out.push_back(tc);
    return out;
}

// A missing w:gridSpan means one column, and zero or negative values are raised to 1, so sums of
// spans move forward at each cell.
int span(xml_node tc) { return std::max(1, tc.child("w:tcPr").child("w:gridSpan").attribute("w:val").as_int(1)); }

// A span of one is stored by removing the element, which is how span reads it back.
void setSpan(xml_node tc, int n) {
    if (n <= 1) {
        tc.child("w:tcPr").remove_child("w:gridSpan");
        return;
    }
    ox::attr(ox::tcProp(tc, "w:gridSpan"), "w:val", std::to_string(n));
}

// Grid column where the cell begins. It differs from the cell's index in the row as soon as an
// earlier cell is merged: after a cell of span 3, the second cell starts at column 3.
int gridStart(xml_node tc) {
    int g = gridBefore(tc.parent());
    for (xml_node c = tc.parent().child("w:tc"); c && c != tc; c = c.next_sibling("w:tc")) g += span(c);
    return g;
}

const char* alignName(Align a) {
    switch (a) {
    case Align::Center: return "center";
    case Align::Right: return "right";
    // WordprocessingML calls justified text "both".
    case Align::Justify: return "both";
    default: return "left";
    }
}

// ---------------------------------------------------------------------------------------------
// Selection state helpers, kept as free functions over the implementation.

namespace {

// True only when the two ends lie in different cells of the same table. In that state the
// selection is a block of cells, and the offsets of its ends no longer limit what it covers.
bool multiCell(DocumentImpl* d) {
    xml_node a = cellOf(d->anchor.p), b = cellOf(d->active.p);
    return a && b && a != b && tableOf(a) == tableOf(b);
}

// The cells of the selection: the rectangle between the two ends' cells, or the cell of the
// active end.
std::vector<xml_node> selectedCells(DocumentImpl* d) {
    xml_node a = cellOf(d->anchor.p), b = cellOf(d->active.p);
    // An active end outside a table gives an empty list, which cellsOrThrow turns into the error
    // of the table commands.
    if (!b) return {};
    if (!multiCell(d)) return {b};
    xml_node tbl = tableOf(a);
    const auto rs = rows(tbl);
    const int ra = int(std::find(rs.begin(), rs.end(), a.parent()) - rs.begin());
    const int rb = int(std::find(rs.begin(), rs.end(), b.parent()) - rs.begin());
    // The rectangle is measured in grid columns, not cell indexes, so that rows with different
    // merges line up. The result runs row by row from left to right, so front is the top left cell
    // and back the bottom right one.
    const int g0 = std::min(gridStart(a), gridStart(b));
    const int g1 = std::max(gridStart(a) + span(a), gridStart(b) + span(b)) - 1;
    std::vector<xml_node> out;
    for (int r = std::min(ra, rb); r <= std::max(ra, rb); ++r)
        for (xml_node tc : cells(rs[size_t(r)])) {
            const int g = gridStart(tc), s = span(tc);
            // Any overlap is enough to include a cell. If the ends cover columns 0 to 2, a cell
            // over columns 2 to 3 in a row between them is selected too.
            if (g <= g1 && g + s - 1 >= g0) out.push_back(tc);
        }
    return out;
}

std::vector<xml_node> cellsOrThrow(DocumentImpl* d) {
    auto cs = selectedCells(d);
    if (cs.empty()) throw notInTable();
    return cs;
}

// The earlier end of the selection, whichever way it was extended. For a block of cells it is the
// start of the top left cell, which may be neither anchor nor active.
Pos selStart(DocumentImpl* d) {
    if (multiCell(d)) return startOf(selectedCells(d).front());
    return before(d->active, d->anchor) ? d->active : d->anchor;
}

Pos selEnd(DocumentImpl* d) {
    if (multiCell(d)) return endOf(selectedCells(d).back());
    return before(d->active, d->anchor) ? d->anchor : d->active;
}

// Replaces the typing format with a copy of the given run properties, leaving out revision marks
// so that new text is not recorded as an insertion or deletion. A null node gives an empty format.
// The argument must not come from fmtDoc, which is cleared first.
void setFmtFrom(DocumentImpl* d, xml_node rPr) {
    d->fmtDoc.reset();
    xml_node f = d->fmtDoc.append_child("w:rPr");
    for (xml_node c : rPr.children())
        if (!is(c, "w:ins") && !is(c, "w:del") && !is(c, "w:rPrChange")) f.append_copy(c);
}

// The format of what is typed next: that of the character before the selection's start (or
// the first one of the paragraph), else the paragraph mark's.
void resetFmt(DocumentImpl* d) {
    const Pos s = selStart(d);
    const auto ps = ox::pieces(s.p);
    // At a boundary between runs the earlier one wins: with pieces over 0 to 2 and 2 to 4, offset
    // 2 takes the first and offset 3 the second. At offset 0 the first piece is used.
    for (const ox::Piece& pc : ps)
        if ((s.off > 0 && pc.start < s.off && s.off <= pc.start + pc.length) || (s.off == 0 && pc.start == 0)) {
            setFmtFrom(d, pc.run.child("w:rPr"));
            return;
        }
    setFmtFrom(d, s.p.child("w:pPr").child("w:rPr"));
}

// Sets both ends and then refreshes the typing format from the new place. Assigning anchor and
// active directly leaves the format as it was, which typing depends on.
void place(DocumentImpl* d, Pos a, Pos b) {
    d->anchor = a;
    d->active = b;
    resetFmt(d);
}

void selectCell(DocumentImpl* d, xml_node tc) { place(d, startOf(tc), endOf(tc)); }

// One character step; answers the characters used (a row end takes two), 0 at the story's end.
int stepRight(Pos& pos) {
    if (pos.off < ox::length(pos.p)) {
        ++pos.off;
        return 1;
    }
    // Past the last character the step goes to the next block at the same level, entering a table
    // at its first cell. Siblings that are not blocks are skipped.
    for (xml_node n = pos.p.next_sibling(); n; n = n.next_sibling())
        if (ox::isBlock(n)) {
            pos = {firstPara(n), 0};
            return 1;
        }
    xml_node tc = pos.p.parent();
    // With no block left and no enclosing cell, the story ends here and the position is unchanged.
    if (!is(tc, "w:tc")) return 0;
    if (xml_node next = tc.next_sibling("w:tc")) {
        pos = startOf(next);
        return 1;
    }
    xml_node tr = tc.parent();
    if (xml_node nextRow = tr.next_sibling("w:tr")) {
        pos = startOf(nextRow.child("w:tc"));
        return 2;
    }
    // After the last row the step leaves the table for the block that follows it, and costs two
    // like any other row end.
    for (xml_node n = tr.parent().next_sibling(); n; n = n.next_sibling())
        if (ox::isBlock(n)) {
            pos = {firstPara(n), 0};
            return 2;
        }
    return 0;
}

// Mirror of stepRight, landing at the end of the previous paragraph, cell or row. Each crossing
// counts as one here, row ends included.
int stepLeft(Pos& pos) {
    if (pos.off > 0) {
        --pos.off;
        return 1;
    }
    for (xml_node n = pos.p.previous_sibling(); n; n = n.previous_sibling())
        if (ox::isBlock(n)) {
            xml_node p = lastPara(n);
            pos = {p, ox::length(p)};
            return 1;
        }
    xml_node tc = pos.p.parent();
    if (!is(tc, "w:tc")) return 0;
    if (xml_node prev = tc.previous_sibling("w:tc")) {
        pos = endOf(prev);
        return 1;
    }
    xml_node tr = tc.parent();
    if (xml_node prevRow = tr.previous_sibling("w:tr")) {
        pos = endOf(prevRow.last_child());
        return 1;
    }
    for (xml_node n = tr.parent().previous_sibling(); n; n = n.previous_sibling())
        if (ox::isBlock(n)) {
            xml_node p = lastPara(n);
            pos = {p, ox::length(p)};
            return 1;
        }
    return 0;
}

// The paragraphs that the selection touches, each with the character range it covers.
struct Span {
    xml_node p;
    int from, to;
};

std::vector<Span> spans(DocumentImpl* d) {
    std::vector<Span> out;
    // A block of cells covers all paragraphs of its cells in full, those of nested tables
    // included.
    if (multiCell(d)) {
        for (xml_node tc : selectedCells(d))
            for (const pugi::xpath_node& x : tc.select_nodes(".//w:p")) out.push_back({x.node(), 0, ox::length(x.node())});
        return out;
    }
    const Pos s = selStart(d), e = selEnd(d);
    if (s.p == e.p) return {{s.p, s.off, e.off}};
    out.push_back({s.p, s.off, ox::length(s.p)});
    // Paragraphs in between are gathered only when both ends share a parent. Otherwise the list
    // holds just the two end paragraphs with their partial ranges.
    if (s.p.parent() == e.p.parent())
        for (xml_node n = s.p.next_sibling(); n && n != e.p; n = n.next_sibling()) {
            if (is(n, "w:p")) out.push_back({n, 0, ox::length(n)});
            else if (is(n, "w:tbl"))
                for (const pugi::xpath_node& x : n.select_nodes(".//w:p"))
                    out.push_back({x.node(), 0, ox::length(x.node())});
        }
    out.push_back({e.p, 0, e.off});
    return out;
}

// Applies a change to the run properties of the selected text and of what is typed next.
template <class F> void applyFmt(DocumentImpl* d, F change) {
    // The typing format changes even when text is selected. With a bare caret it is the only thing
    // that changes, and the next inserted run picks it up.
    change(d->fmt());
    if (d->anchor == d->active) return;
    for (const Span& s : spans(d)) {
        const int len = ox::length(s.p);
        if (s.to > s.from) {
            // Runs are cut at both ends of the range so that a change stays inside it. For range 2
            // to 4 of a run "abcdef" the runs become "ab", "cd" and "ef", and only "cd" is
            // changed.
            ox::splitAt(s.p, s.to);
            ox::splitAt(s.p, s.from);
            // One run can yield several pieces, for example text and a tab, so the runs already
            // changed are remembered and each is changed once.
            std::set<size_t> done;
            for (const ox::Piece& pc : ox::pieces(s.p))
                if (pc.start >= s.from && pc.start + pc.length <= s.to && done.insert(pc.run.hash_value()).second)
                    change(ox::rPr(pc.run));
        }
        // The paragraph mark follows only when the whole paragraph is covered. An empty paragraph
        // in the selection qualifies, since its range is 0 to 0.
        if (s.from == 0 && s.to == len) change(ox::markRPr(s.p));
    }
}

// A property counts as set only if all selected text has it; the first run without it answers
// false. Reading makes no cuts, so a piece that merely overlaps the range is tested too.
bool readFmt(DocumentImpl* d, const char* name) {
    if (d->anchor == d->active) return ox::toggle(d->fmt(), name);
    bool any = false;
    for (const Span& s : spans(d))
        for (const ox::Piece& pc : ox::pieces(s.p))
            if (pc.start < s.to && pc.start + pc.length > s.from) {
                any = true;
                if (!ox::toggle(pc.run.child("w:rPr"), name)) return false;
            }
    // A selection without any text, such as empty cells, falls back on the typing format.
    return any ? true : ox::toggle(d->fmt(), name);
}

// Leaves a collapsed selection at the start of what was removed. It does not refresh the typing
// format, so text typed over a selection keeps the format that was in force before.
void deleteSelection(DocumentImpl* d) {
    if (d->anchor == d->active) return;
    // Deleting over several cells empties them but keeps the table's structure.
    if (multiCell(d)) {
        const auto cs = selectedCells(d);
        for (xml_node tc : cs) clearCell(tc);
        d->anchor = d->active = startOf(cs.front());
        return;
    }
    Pos s = selStart(d), e = selEnd(d);
    if (s.p == e.p) {
        ox::removeText(s.p, s.off, e.off);
    } else {
        ox::removeText(e.p, 0, e.off);
        ox::removeText(s.p, s.off, ox::length(s.p));
        // Paragraphs are joined only when they are siblings. If one end is inside a table and the
        // other outside, just the text of the two end paragraphs goes, and both paragraphs stay.
        if (s.p.parent() == e.p.parent()) {
            for (xml_node n = s.p.next_sibling(); n && n != e.p;) {
                xml_node nx = n.next_sibling();
                // Only blocks are removed, so bookmark markers standing between the paragraphs
                // survive.
                if (ox::isBlock(n)) n.parent().remove_child(n);
                n = nx;
            }
            for (xml_node c = e.p.first_child(); c;) {
                xml_node nx = c.next_sibling();
                // The properties of the last paragraph are not moved, so the joined paragraph
                // keeps those of the first and has a single w:pPr.
                if (!is(c, "w:pPr")) s.p.append_move(c);
                c = nx;
            }
            e.p.parent().remove_child(e.p);
        }
    }
    d->anchor = d->active = s;
}

// Inserts one run at the active end and moves the caret past it. A tab counts as one character,
// and text is then ignored. The ends are assigned directly, so a format chosen before typing holds
// for the following runs.
void insertRun(DocumentImpl* d, const QString& text, bool tab) {
    xml_node r = insertInline(d->active.p, d->active.off, "w:r");
    // The run properties go in before the content because w:rPr has to be the first child of a
    // run. An empty format is not written.
    if (d->fmt().first_child()) r.append_copy(d->fmt());
    if (tab) r.append_child("w:tab");
    else ox::setNodeText(r.append_child("w:t"), text);
    d->active.off += tab ? 1 : int(text.size());
    d->anchor = d->active;
}

// Splits the active paragraph at the caret: what follows moves to a new paragraph with a copy of
// the same properties, and the caret goes to its start. A selection must have been deleted
// beforehand.
void newParagraph(DocumentImpl* d) {
    xml_node p = d->active.p;
    xml_node after = ox::splitAt(p, d->active.off);
    xml_node np = p.parent().insert_child_after("w:p", p);
    if (xml_node ppr = p.child("w:pPr")) {
        np.append_copy(ppr);
        // The section break stays with the later paragraph mark.
        if (xml_node sect = ppr.child("w:sectPr")) ppr.remove_child(sect);
    }
    // Content moves as whole children of the paragraph, starting after the one that holds the
    // split point.
    xml_node first = after ? topInline(p, after).next_sibling() : xml_node();
    // Without a node before the caret all content moves, from the first child that is not w:pPr,
    // and the original paragraph stays behind empty.
    if (!after)
        for (xml_node c = p.first_child(); c; c = c.next_sibling())
            if (!is(c, "w:pPr")) {
                first = c;
                break;
            }
    for (xml_node c = first; c;) {
        xml_node nx = c.next_sibling();
        np.append_move(c);
        c = nx;
    }
    d->anchor = d->active = {np, 0};
}

// Translates a bookmark marker into a paragraph and character offset, because markers have no
// length of their own.
Pos markerPos(DocumentImpl* d, xml_node m, bool isEnd) {
    (void)d;
    xml_node parent = m.parent();
    if (is(parent, "w:p")) {
        int off = 0;
        for (xml_node c = parent.first_child(); c && c != m; c = c.next_sibling()) {
            if (is(c, "w:pPr") || is(c, "w:bookmarkStart") || is(c, "w:bookmarkEnd")) continue;
            // Each earlier sibling is copied into a scratch paragraph and measured there, so the
            // offset is counted by the same ox::length rules as elsewhere.
            pugi::xml_document tmp;
            xml_node p = tmp.append_child("w:p");
            p.append_copy(c);
            off += ox::length(p);
        }
        return {parent, off};
    }
    // A marker between blocks: the neighbouring paragraph.
    if (!isEnd)
        for (xml_node n = m.next_sibling(); n; n = n.next_sibling())
            if (ox::isBlock(n)) return {firstPara(n), 0};
    for (xml_node n = m.previous_sibling(); n; n = n.previous_sibling())
        if (ox::isBlock(n)) {
            xml_node p = lastPara(n);
            return {p, ox::length(p)};
        }
    for (xml_node n = m.next_sibling(); n; n = n.next_sibling())
        if (ox::isBlock(n)) return {firstPara(n), 0};
    return {firstPara(parent), 0};
}

// Unlike insertInline, this always adds a direct child of the paragraph, after the whole top-level
// node that holds the split point. At the front it goes behind w:pPr, which must stay first.
xml_node insertMarker(xml_node p, int off, const char* name) {
    xml_node after = ox::splitAt(p, off);
    if (after) return p.insert_child_after(name, topInline(p, after));
    if (xml_node ppr = p.child("w:pPr")) return p.insert_child_after(name, ppr);
    return p.prepend_child(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------

void Selection::typeText(const QString& typed) {
    const QString text = shownText(typed);
    deleteSelection(d);
    QString chunk;
    auto flush = [&] {
        if (!chunk.isEmpty()) insertRun(d, chunk, false);
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            flush();
            // CR LF is one paragraph break, so the LF is skipped; a lone CR or LF also makes one.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            newParagraph(d);
        } else if (c == QLatin1Char('\t')) {
            flush();
            insertRun(d, QString(), true);
        } else {
            chunk += c;
        }
    }
    flush();
}

void Selection::typeParagraph() {
    deleteSelection(d);
    newParagraph(d);
}

// Moves or extends by the given count. Cell steps select the whole target cell and ignore extend,
// and a Line step does the same as endKey whatever the count.
void Selection::moveRight(Unit unit, int count, bool extend) {
    if (unit == Unit::Cell) {
        for (int i = 0; i < count; ++i) {
            xml_node tc = cellOf(d->active.p);
            if (!tc) return;
            xml_node next = tc.next_sibling("w:tc");
            if (!next) {
                xml_node nextRow = tc.parent().next_sibling("w:tr");
                // Stepping past the last cell of the table adds an empty row modelled on the last
                // one, as the Tab key does in a word processor. With a larger count, more rows can
                // be added.
                if (!nextRow) nextRow = cloneEmptyRow(tc.parent(), false);
                next = nextRow.child("w:tc");
            }
            selectCell(d, next);
        }
        return;
    }
    if (unit == Unit::Line) {
        endKey(extend);
        return;
    }
    // Without extend, the first unit of a move is spent on collapsing the selection to its end.
    // One step right from a selected word leaves the caret just after it.
    if (!extend && !(d->anchor == d->active) && count > 0) {
        const Pos e = selEnd(d);
        d->anchor = d->active = e;
        --count;
    }
    while (count > 0) {
        if (extend && multiCell(d)) {
            // Once the selection spans cells it grows by whole cells.
            xml_node tc = cellOf(d->active.p);
            xml_node next = tc.next_sibling("w:tc");
            if (!next)
                if (xml_node nextRow = tc.parent().next_sibling("w:tr")) next = nextRow.child("w:tc");
            if (!next) break;
            d->active = endOf(next);
            --count;
            continue;
        }
        Pos p = d->active;
        int used = stepRight(p);
        // Extending into the next cell first takes the end-of-cell mark of this one.
        if (extend && used && cellOf(p.p) && cellOf(p.p) != cellOf(d->active.p)) ++used;
        // A step that costs more than what is left is not taken. At the end of a row a count of 1
        // therefore stays put, while 2 reaches the next row.
        if (used == 0 || used > count) break;
        d->active = p;
        count -= used;
    }
    if (!extend) d->anchor = d->active;
    resetFmt(d);
}

// Mirror of moveRight, except that moving by cells stops at the first cell of the table and adds
// no row.
void Selection::moveLeft(Unit unit, int count, bool extend) {
    if (unit == Unit::Cell) {
        for (int i = 0; i < count; ++i) {
            xml_node tc = cellOf(d->active.p);
            if (!tc) return;
            xml_node prev = tc.previous_sibling("w:tc");
            if (!prev)
                if (xml_node prevRow = tc.parent().previous_sibling("w:tr")) prev = prevRow.last_child();
            if (!prev) return;
            selectCell(d, prev);
        }
        return;
    }
    if (unit == Unit::Line) {
        homeKey(extend);
        return;
    }
    if (!extend && !(d->anchor == d->active) && count > 0) {
        const Pos s = selStart(d);
        d->anchor = d->active = s;
        --count;
    }
    while (count > 0) {
        if (extend && multiCell(d)) {
            xml_node tc = cellOf(d->active.p);
            xml_node prev = tc.previous_sibling("w:tc");
            if (!prev)
                if (xml_node prevRow = tc.parent().previous_sibling("w:tr")) prev = prevRow.last_child();
            if (!prev) break;
            // The active end goes to the start of the previous cell while the anchor stays, so the
            // block grows or shrinks depending on which side the anchor is.
            d->active = startOf(prev);
            --count;
            continue;
        }
        Pos p = d->active;
        const int used = stepLeft(p);
        if (used == 0) break;
        d->active = p;
        count -= used;
    }
    if (!extend) d->anchor = d->active;
    resetFmt(d);
}

// A line is taken as the whole paragraph: the document model holds no layout, so this goes to
// offset 0 and endKey to the paragraph's length.
void Selection::homeKey(bool extend) {
    d->active.off = 0;
    if (!extend) d->anchor = d->active;
}

void Selection::endKey(bool extend) {
    d->active.off = ox::length(d->active.p);
    if (!extend) d->anchor = d->active;
}

void Selection::collapse(bool toStart) {
    const Pos p = toStart ? selStart(d) : selEnd(d);
    d->anchor = d->active = p;
}

bool Selection::goToBookmark(const QString& name) {
    xml_node start = d->findBookmark(name);
    if (!start) return false;
    xml_node end = d->bookmarkEnd(start);
    const Pos a = markerPos(d, start, false);
    const Pos b = end ? markerPos(d, end, true) : a;
    // If the end marker turns out to lie before the start, the selection is a bare caret at the
    // start.
    place(d, a, before(b, a) ? a : b);
    return true;
}

// Places the caret at the top of the body, or of the header or footer in effect for the section.
// When none is in effect a default one is created, so a call can change the document.
void Selection::seek(Story story, int section) {
    if (story == Story::Main) {
        homeStory();
        return;
    }
    std::string part = d->effectiveStory(section, story);
    if (part.empty()) part = d->newStory(section, story, "default", std::string());
    xml_node root = d->xml(part).first_child();
    xml_node p = firstPara(root);
    // A story without paragraphs gets one, because a position always needs a paragraph to stand
    // in.
    if (!p) p = root.append_child("w:p");
    place(d, {p, 0}, {p, 0});
}

void Selection::homeStory() {
    xml_node b = d->body();
    xml_node p = firstPara(b);
    if (!p) p = b.prepend_child("w:p");
    place(d, {p, 0}, {p, 0});
}

void Selection::endStory() {
    xml_node p = lastPara(d->body());
    if (!p) p = d->body().prepend_child("w:p");
    const Pos e{p, ox::length(p)};
    place(d, e, e);
}

// One line per covered paragraph, cut to its range. Cells are not separated by tabs: each of their
// paragraphs is simply another line.
QString Selection::text() const {
    QStringList parts;
    for (const Span& s : spans(d)) parts << ox::text(s.p).mid(s.from, s.to - s.from);
    return parts.join(QLatin1Char('\n'));
}

bool Selection::isCollapsed() const { return d->anchor == d->active; }
bool Selection::inTable() const { return bool(cellOf(d->active.p)); }

CellRef Selection::cell() const {
    xml_node tc = cellOf(d->active.p);
    if (!tc) return CellRef();
    return d->refOf(tc);
}

// Zero-based index of the section at the active end, or -1 when that end is outside the body, as
// in a header.
int Selection::section() const {
    const xml_node b = d->body();
    xml_node top = d->active.p;
    while (top && top.parent() != b) top = top.parent();
    if (!top) return -1;
    // A section's properties sit in its last paragraph, so the sections ended before this block
    // are counted. The paragraph carrying the properties still belongs to the section it ends and
    // is not counted for itself.
    int n = 0;
    for (xml_node c = b.first_child(); c && c != top; c = c.next_sibling())
        if (is(c, "w:p") && c.child("w:pPr").child("w:sectPr")) ++n;
    return n;
}

// Adds a one-row table with the given column widths in twips and puts the caret in its first cell.
// The text of the current paragraph is neither split nor removed.
void Selection::insertTable(const QList<int>& columnWidths) {
    if (columnWidths.isEmpty())
        throw AppError(ErrInvalidProcCall, QStringLiteral("Una tabella del documento ha almeno una colonna."), kSource);
    xml_node p = d->active.p;
    const bool empty = ox::length(p) == 0;
    // Before an empty paragraph, the table leaves that paragraph as the one following it. After a
    // paragraph with text, the check further down adds a paragraph if needed.
    xml_node tbl = empty ? p.parent().insert_child_before("w:tbl", p) : p.parent().insert_child_after("w:tbl", p);
    for (const char* side : {"w:top", "w:left", "w:bottom", "w:right", "w:insideH", "w:insideV"}) {
        xml_node b = ox::tblProp(tbl, "w:tblBorders").append_child(side);
        ox::attr(b, "w:val", "single");
        ox::attr(b, "w:sz", "4");
        ox::attr(b, "w:space", "0");
        ox::attr(b, "w:color", "auto");
    }
    ox::attr(ox::tblProp(tbl, "w:tblLayout"), "w:type", "fixed");
    xml_node tr = tbl.append_child("w:tr");
    for (int w : columnWidths) {
        // A zero or negative width is raised to 1, so each column keeps a positive width in the
        // grid.
        gridOf(tbl).append_child("w:gridCol").append_attribute("w:w") = std::max(1, w);
        tr.append_child("w:tc").append_child("w:p");
    }
    syncWidths(tbl);
    // A table is followed by a paragraph, as a word processor keeps it.
    if (!empty && !is(tbl.next_sibling(), "w:p")) tbl.parent().insert_child_after("w:p", tbl);
    const Pos s = startOf(tr.child("w:tc"));
    place(d, s, s);
}

// Adds one grid column after the rightmost one covered by the selection, whatever the number of
// selected columns, then selects the new cells from first to last.
void Selection::insertColumnsRight() {
    const auto cs = cellsOrThrow(d);
    xml_node tbl = tableOf(cs.front());
    int gEnd = 0;
    for (xml_node tc : cs) gEnd = std::max(gEnd, gridStart(tc) + span(tc) - 1);
    // A grid shorter than the rows claim is filled up first, so that the column to insert after
    // exists. Columns without a width count as 1000 when the new one copies its neighbour.
    auto cols = gridCols(tbl);
    while (int(cols.size()) <= gEnd) cols.push_back(gridOf(tbl).append_child("w:gridCol"));
    const int width = std::max(1, cols[size_t(gEnd)].attribute("w:w").as_int(1000));
    xml_node gc = gridOf(tbl).insert_child_after("w:gridCol", cols[size_t(gEnd)]);
    gc.append_attribute("w:w") = width;
    std::vector<xml_node> added;
    for (xml_node tr : rows(tbl)) {
        xml_node tc = cellAtGrid(tr, gEnd);
        if (!tc) continue;
        // A cell ending at the insertion column gets a new neighbour copied from it. One that
        // reaches further right spans the new column instead, since a cell there would cut the
        // merge in two.
        if (gridStart(tc) + span(tc) - 1 == gEnd) {
            xml_node nc = tr.insert_copy_after(tc, tc);
            clearCell(nc);
            dropBookmarks(nc);
            setSpan(nc, 1);
            // Without this the new cell would inherit the vertical merge of the one it was copied
            // from.
            nc.child("w:tcPr").remove_child("w:vMerge");
            added.push_back(nc);
        } else {
            setSpan(tc, span(tc) + 1);
        }
    }
    // A table wider than the text is brought back to the text width, column by column.
    int total = 0;
    for (xml_node c : gridCols(tbl)) total += c.attribute("w:w").as_int(0);
    const int avail = d->textWidth();
    // Columns shrink in proportion: with a total of 12000 and 9000 available, one of 4000 becomes
    // 3000. The product is taken in 64 bits so it cannot overflow an int, and the division rounds
    // down.
    if (total > avail)
        for (xml_node c : gridCols(tbl)) ox::attr(c, "w:w", std::to_string(int(c.attribute("w:w").as_llong(0) * avail / total)));
    syncWidths(tbl);
    if (!added.empty()) place(d, startOf(added.front()), endOf(added.back()));
}

void Selection::insertRowsAbove(int count) {
    const auto cs = cellsOrThrow(d);
    xml_node tr = cs.front().parent();
    xml_node first;
    xml_node last;
    for (int i = 0; i < count; ++i) {
        // Each copy goes directly above the original row, so the first one made ends up topmost
        // and the last one nearest to it.
        last = cloneEmptyRow(tr, true);
        if (!first) first = last;
    }
    // A count of zero or less adds nothing and leaves the selection alone.
    if (!first) return;
    const auto fc = cells(first), lc = cells(last);
    // A single new row with one cell gets a bare caret, ready for typing; otherwise all the new
    // cells are selected.
    if (fc.size() == 1 && first == last) place(d, startOf(fc.front()), startOf(fc.front()));
    else place(d, startOf(fc.front()), endOf(lc.back()));
}

void Selection::deleteRows() {
    const auto cs = cellsOrThrow(d);
    xml_node tbl = tableOf(cs.front());
    std::vector<xml_node> gone;
    // Several selected cells can share a row, so each row is listed once.
    for (xml_node tc : cs)
        if (std::find(gone.begin(), gone.end(), tc.parent()) == gone.end()) gone.push_back(tc.parent());
    // The row to land in is found before the removal, while the siblings can still be reached: the
    // one below, else the one above.
    xml_node next = gone.back().next_sibling("w:tr");
    if (!next) next = gone.front().previous_sibling("w:tr");
    for (xml_node tr : gone) tbl.remove_child(tr);
    if (next) {
        const Pos s = startOf(next.child("w:tc"));
        place(d, s, s);
        return;
    }
    // No row is left, so the table itself goes and the caret moves to the block after it. If there
    // is none, a paragraph is added first, which gives the caret a place to stand.
    xml_node after = tbl.next_sibling();
    while (after && !ox::isBlock(after)) after = after.next_sibling();
    if (!after) after = tbl.parent().insert_child_after("w:p", tbl);
    tbl.parent().remove_child(tbl);
    const Pos s{firstPara(after), 0};
    place(d, s, s);
}

// Merges across a row by adding up spans and removing the other cells, and down the rows with
// w:vMerge on one cell per row. Text is gathered in the top left cell; a single cell is left as it
// is.
void Selection::mergeCells() {
    const auto cs = cellsOrThrow(d);
    if (cs.size() < 2) return;
    xml_node top = cs.front();
    // Cells by row.
    std::vector<std::vector<xml_node>> byRow;
    for (xml_node tc : cs) {
        // The cells arrive row by row, so a change of parent is enough to start a new group.
        if (byRow.empty() || byRow.back().front().parent() != tc.parent()) byRow.push_back({});
        byRow.back().push_back(tc);
    }
    auto hasText = [](xml_node tc) {
        for (const pugi::xpath_node& x : tc.select_nodes(".//w:p"))
            if (ox::length(x.node()) > 0) return true;
        return false;
    };
    bool topHasText = hasText(top);
    auto moveContent = [&](xml_node from) {
        // Cells without text are not moved, since each would add an empty paragraph to the merged
        // cell.
        if (!hasText(from)) return;
        // The first text to arrive replaces the empty paragraphs of the top cell, so the merged
        // cell does not begin with a blank line.
        if (!topHasText) {
            for (xml_node c = top.first_child(); c;) {
                xml_node nx = c.next_sibling();
                if (!is(c, "w:tcPr")) top.remove_child(c);
                c = nx;
            }
            topHasText = true;
        }
        for (xml_node c = from.first_child(); c;) {
            xml_node nx = c.next_sibling();
            if (!is(c, "w:tcPr")) top.append_move(c);
            c = nx;
        }
    };
    for (size_t r = 0; r < byRow.size(); ++r) {
        xml_node first = byRow[r].front();
        int total = 0;
        // The spans are added up before the cells are removed: cells of span 1, 2 and 1 leave one
        // cell of span 4.
        for (xml_node tc : byRow[r]) total += span(tc);
        for (size_t k = 1; k < byRow[r].size(); ++k) {
            moveContent(byRow[r][k]);
            byRow[r][k].parent().remove_child(byRow[r][k]);
        }
        setSpan(first, total);
        if (byRow.size() > 1) {
            xml_node vm = ox::tcProp(first, "w:vMerge");
            // In WordprocessingML "restart" opens a vertical merge, and w:vMerge without a value
            // continues the one above.
            if (r == 0) ox::attr(vm, "w:val", "restart");
            else {
                vm.remove_attribute("w:val");
                moveContent(first);
                // A continuing cell stays in the file, so after giving up its content it is reset
                // to one empty paragraph.
                clearCell(first);
            }
        }
    }
    syncWidths(tableOf(top));
    selectCell(d, top);
}

// Splits each selected cell into the given number of columns; any row count other than 1 is
// refused. Spare grid columns inside a merged cell are shared out first, and new ones are made
// only when the cell spans too few.
void Selection::splitCells(int rowsWanted, int columns) {
    if (rowsWanted != 1 || columns < 1)
        throw AppError(ErrInvalidProcCall, QStringLiteral("Divisione delle celle non disponibile in %1 righe.").arg(rowsWanted),
                       kSource);
    const auto cs = cellsOrThrow(d);
    if (columns == 1) return;
    xml_node tbl = tableOf(cs.front());
    xml_node firstCell = cs.front();
    for (auto it = cs.rbegin(); it != cs.rend(); ++it) {
        xml_node c = *it;
        // Span and start are read anew for each cell because earlier splits change them. With two
        // cells stacked in one column and columns 2, splitting the lower one widens the upper to
        // span 2, which then divides into 1 and 1 without a new grid column.
        const int s = span(c), g0 = gridStart(c);
        std::vector<int> spansOut;
        if (s >= columns) {
            const int base = s / columns;
            for (int k = 0; k < columns - 1; ++k) spansOut.push_back(base);
            // The last part takes the remainder: a span of 5 in 2 columns gives 2 and 3.
            spansOut.push_back(s - base * (columns - 1));
        } else {
            // New grid columns: the cell's last one is cut into equal parts.
            const int extra = columns - s, gl = g0 + s - 1;
            auto cols = gridCols(tbl);
            while (int(cols.size()) <= gl) cols.push_back(gridOf(tbl).append_child("w:gridCol"));
            const int w = cols[size_t(gl)].attribute("w:w").as_int(1000);
            const int part = w / (extra + 1);
            ox::attr(cols[size_t(gl)], "w:w", std::to_string(part));
            xml_node prev = cols[size_t(gl)];
            for (int k = 0; k < extra; ++k) {
                prev = gridOf(tbl).insert_child_after("w:gridCol", prev);
                // The last part also takes the rounding remainder, so the table keeps its width:
                // 1000 in three parts gives 333, 333 and 334.
                prev.append_attribute("w:w") = k == extra - 1 ? w - part * extra : part;
            }
            for (xml_node tr : rows(tbl)) {
                if (tr == c.parent()) continue;
                // Cells of other rows over the divided column must span the new ones too, or
                // everything to their right would shift in the grid.
                if (xml_node o = cellAtGrid(tr, gl)) setSpan(o, span(o) + extra);
            }
            for (int k = 0; k < columns; ++k) spansOut.push_back(1);
            if (s > 1) spansOut.front() = 1;
        }
        setSpan(c, spansOut.front());
        xml_node prev = c;
        for (size_t k = 1; k < spansOut.size(); ++k) {
            // Each part is copied from the original cell, keeping its properties, but placed after
            // the previous part so that the order runs left to right.
            xml_node nc = c.parent().insert_copy_after(c, prev);
            clearCell(nc);
            dropBookmarks(nc);
            setSpan(nc, spansOut[k]);
            prev = nc;
        }
    }
    syncWidths(tbl);
    const Pos s = startOf(firstCell);
    place(d, s, s);
}

void Selection::setCellVerticalAlignment(VAlign align) {
    const char* v = align == VAlign::Center ? "center" : align == VAlign::Bottom ? "bottom" : "top";
    for (xml_node tc : cellsOrThrow(d)) ox::attr(ox::tcProp(tc, "w:vAlign"), "w:val", v);
}

// Sets the grid columns under each selected cell, so other rows sharing those columns change width
// as well. The width is divided evenly: 3000 over a span of 2 gives 1500 each.
void Selection::setCellWidth(int twips) {
    const auto cs = cellsOrThrow(d);
    xml_node tbl = tableOf(cs.front());
    auto cols = gridCols(tbl);
    for (xml_node tc : cs) {
        const int g = gridStart(tc), s = span(tc);
        // A cell reaching past the grid is skipped, since some of its columns have no entry to
        // set.
        if (size_t(g + s) > cols.size()) continue;
        for (int k = 0; k < s; ++k) ox::attr(cols[size_t(g + k)], "w:w", std::to_string(twips / s));
    }
    syncWidths(tbl);
}

// Width of the first selected cell in twips, summed from the grid and not read from w:tcW.
int Selection::cellWidth() const {
    const xml_node tc = cellsOrThrow(d).front();
    const auto cols = gridCols(tableOf(tc));
    int sum = 0;
    for (int k = gridStart(tc); k < gridStart(tc) + span(tc) && size_t(k) < cols.size(); ++k)
        sum += cols[size_t(k)].attribute("w:w").as_int(0);
    return sum;
}

// The line thickness is in eighths of a point, the unit of w:sz: 4 is half a point and 8 is one
// point.
void Selection::setTopBorder(int eighths) {
    for (xml_node tc : cellsOrThrow(d)) {
        xml_node b = ox::tcBorder(tc, "w:top");
        ox::attr(b, "w:val", "single");
        ox::attr(b, "w:sz", std::to_string(eighths));
        ox::attr(b, "w:space", "0");
        ox::attr(b, "w:color", "auto");
    }
}

void Selection::clearBottomBorder() {
    for (xml_node tc : cellsOrThrow(d)) ox::attr(ox::tcBorder(tc, "w:bottom"), "w:val", "nil");
}

// The shared edge is cleared on both neighbours, because either cell's own border could still draw
// it. The outer edges of the selection stay.
void Selection::clearInnerVerticalBorders() {
    const auto cs = cellsOrThrow(d);
    auto selected = [&](xml_node tc) { return tc && std::find(cs.begin(), cs.end(), tc) != cs.end(); };
    for (xml_node tc : cs) {
        if (selected(tc.next_sibling("w:tc"))) ox::attr(ox::tcBorder(tc, "w:right"), "w:val", "nil");
        if (selected(tc.previous_sibling("w:tc"))) ox::attr(ox::tcBorder(tc, "w:left"), "w:val", "nil");
    }
}

void Selection::setAlignment(Align align) {
    for (const Span& s : spans(d)) ox::attr(ox::pProp(s.p, "w:jc"), "w:val", alignName(align));
}

void Selection::setSpacing(int beforeTwips, int afterTwips) {
    for (const Span& s : spans(d)) {
        xml_node sp = ox::pProp(s.p, "w:spacing");
        ox::attr(sp, "w:before", std::to_string(beforeTwips));
        ox::attr(sp, "w:after", std::to_string(afterTwips));
    }
}

void Selection::setSpaceBefore(int twips) {
    for (const Span& s : spans(d)) ox::attr(ox::pProp(s.p, "w:spacing"), "w:before", std::to_string(twips));
}

// The bare element means on. Turning it off removes it, so whatever the paragraph style says
// applies again.
void Selection::setKeepWithNext(bool on) {
    for (const Span& s : spans(d)) {
        if (on)
            ox::pProp(s.p, "w:keepNext");
        else if (xml_node ppr = s.p.child("w:pPr"))
            ppr.remove_child("w:keepNext");
    }
}

// A positive value fixes the line height exactly, whatever the font size. Zero or less removes
// both attributes and hands line spacing back to the style, while space before and after stays.
void Selection::setLineHeight(int twips) {
    for (const Span& s : spans(d)) {
        xml_node sp = ox::pProp(s.p, "w:spacing");
        if (twips > 0) {
            ox::attr(sp, "w:line", std::to_string(twips));
            ox::attr(sp, "w:lineRule", "exact");
        } else {
            sp.remove_attribute("w:line");
            sp.remove_attribute("w:lineRule");
        }
    }
}

void Selection::setRightIndent(int twips) {
    for (const Span& s : spans(d)) ox::attr(ox::pProp(s.p, "w:ind"), "w:right", std::to_string(twips));
}

// Left indent and hanging amount are equal, so the first line starts at the margin and the wrapped
// lines are set in. With 360, lines after the first begin 360 twips in.
void Selection::setHangingIndent(int twips) {
    for (const Span& s : spans(d)) {
        xml_node ind = ox::pProp(s.p, "w:ind");
        ox::attr(ind, "w:left", std::to_string(twips));
        ox::attr(ind, "w:hanging", std::to_string(twips));
    }
}

void Selection::setStyle(const QString& styleId) {
    for (const Span& s : spans(d)) ox::attr(ox::pProp(s.p, "w:pStyle"), "w:val", styleId.toStdString());
}

bool Selection::bold() const { return readFmt(d, "w:b"); }
bool Selection::italic() const { return readFmt(d, "w:i"); }
bool Selection::underline() const { return readFmt(d, "w:u"); }
bool Selection::superscript() const { return readFmt(d, "w:vertAlign"); }

// The "Cs" twin covers complex scripts such as Arabic and Hebrew, which do not follow the plain
// property. Italic and size are written in pairs for the same reason.
void Selection::setBold(bool on) {
    applyFmt(d, [on](xml_node r) {
        ox::setToggle(r, "w:b", on);
        ox::setToggle(r, "w:bCs", on);
    });
}
void Selection::setItalic(bool on) {
    applyFmt(d, [on](xml_node r) {
        ox::setToggle(r, "w:i", on);
        ox::setToggle(r, "w:iCs", on);
    });
}
void Selection::setUnderline(bool on) {
    // Off is written as an explicit "none" and not by removing the element, so that it also
    // overrides an underline coming from a style. Superscript uses "baseline" the same way.
    applyFmt(d, [on](xml_node r) { ox::setVal(r, "w:u", on ? "single" : "none"); });
}
void Selection::setSuperscript(bool on) {
    applyFmt(d, [on](xml_node r) { ox::setVal(r, "w:vertAlign", on ? "superscript" : "baseline"); });
}
void Selection::setAllCaps(bool on) {
    applyFmt(d, [on](xml_node r) { ox::setToggle(r, "w:caps", on); });
}
void Selection::setSize(double points) {
    // w:sz counts half points, so 10.5 becomes 21. Adding 0.5 before the cut rounds to the nearest
    // half point.
    const std::string half = std::to_string(int(points * 2 + 0.5));
    applyFmt(d, [&half](xml_node r) {
        ox::setVal(r, "w:sz", half);
        ox::setVal(r, "w:szCs", half);
    });
}
void Selection::setFontName(const QString& name) {
    const std::string n = name.toStdString();
    applyFmt(d, [&n](xml_node r) {
        xml_node f = ox::child(r, "w:rFonts", {"w:rStyle", "w:rFonts"});
        ox::attr(f, "w:ascii", n);
        ox::attr(f, "w:hAnsi", n);
        ox::attr(f, "w:cs", n);
    });
}

void Selection::addBookmark(const QString& name) {
    // Bookmark names are unique in a document, so an existing one of this name is removed and in
    // effect moves to the selection. The end marker is looked up first, while the start that leads
    // to it still exists.
    if (xml_node old = d->findBookmark(name)) {
        if (xml_node e = d->bookmarkEnd(old)) e.parent().remove_child(e);
        old.parent().remove_child(old);
    }
    const Pos s = selStart(d), e = selEnd(d);
    const int id = d->nextBookmarkId();
    // The end goes in before the start. With a bare caret both land after the same node, and the
    // later insertion comes directly behind it, so the start precedes the end.
    xml_node end = insertMarker(e.p, e.off, "w:bookmarkEnd");
    end.append_attribute("w:id") = id;
    xml_node start = insertMarker(s.p, s.off, "w:bookmarkStart");
    start.append_attribute("w:id") = id;
    start.append_attribute("w:name") = name.toStdString().c_str();
}

void Selection::insertBreak(BreakKind kind) {
    deleteSelection(d);
    if (kind == BreakKind::Page) {
        xml_node r = insertInline(d->active.p, d->active.off, "w:r");
        // A page break is an inline node inside a run and counts as one character, hence the step
        // of the caret.
        r.append_child("w:br").append_attribute("w:type") = "page";
        d->active.off += 1;
        d->anchor = d->active;
        return;
    }
    if (cellOf(d->active.p)) throw AppError(ErrInvalidProcCall, QStringLiteral("Interruzione di sezione non ammessa in una tabella."), kSource);
    // The section that holds the selection ends at the current paragraph: that paragraph gets
    // a copy of its properties, and the rest (governed by the original ones) starts on a new
    // page with its headers and footers linked to the previous section's.
    xml_node p = d->active.p;
    xml_node governing;
    for (xml_node n = p; n; n = n.next_sibling())
        if (xml_node s = n.child("w:pPr").child("w:sectPr")) {
            governing = s;
            break;
        }
    if (!governing) governing = d->sections().back();
    newParagraph(d);
    xml_node ended = p;
    if (xml_node own = ended.child("w:pPr").child("w:sectPr")) ended.child("w:pPr").remove_child(own);
    xml_node copy = ox::pProp(ended, "w:sectPr");
    for (xml_node c : governing.children()) copy.append_copy(c);
    for (xml_node a = governing.first_child(); a;) {
        xml_node nx = a.next_sibling();
        if (is(a, "w:headerReference") || is(a, "w:footerReference")) governing.remove_child(a);
        a = nx;
    }
    ox::attr(ox::sectChild(governing, "w:type"), "w:val", "nextPage");
    // The title page setting and the restart of page numbers stay with the section that has just
    // ended. The following one has no separate first page and continues the numbering.
    governing.remove_child("w:titlePg");
    if (xml_node pg = governing.child("w:pgNumType")) pg.remove_attribute("w:start");
}

// Inserts a PAGE field in the typing format. The "1" is only the stored result, which a word
// processor replaces with the real page number, and it accounts for the one character the caret
// moves.
void Selection::insertPageField() {
    deleteSelection(d);
    xml_node f = insertInline(d->active.p, d->active.off, "w:fldSimple");
    f.append_attribute("w:instr") = " PAGE ";
    xml_node r = f.append_child("w:r");
    if (d->fmt().first_child()) r.append_copy(d->fmt());
    ox::setNodeText(r.append_child("w:t"), QStringLiteral("1"));
    d->active.off += 1;
    d->anchor = d->active;
}

} // namespace fer::doc
