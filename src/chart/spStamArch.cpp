/*
 * Turns archive records into a table in a .docx file. StamPCEE and StamDeNi each describe their
 * columns in a ListLayout, run the window's selection through open, and turn every record into a
 * list of cell texts. Both hand the rows to print, which calls writeList only when there is at
 * least one. All rows are gathered before the document is started, so a failed query leaves no
 * file behind.
 */
#include "chart/spStamArch.h"

#include "chart/spDeNi.h"
#include "chart/spPCEE.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "platform/doc/Document.h"

#include <QDir>
#include <QList>
#include <QStringList>

namespace fer {

namespace {

// What a list of records looks like on paper: its name, what is printed when no criterion
// was typed, how the count is said, the columns' headings and widths (twips; together the
// text width of an A4 page with the blank document's margins).
struct ListLayout {
    QString title;
    QString everything; // "Tutte le voci."
    QString counted;    // "Voci stampate: %1."
    QStringList headings;
    // One width for each heading, and every row must carry as many cells, because the table is
    // filled by stepping from cell to cell.
    QList<int> widths;
};

constexpr double kTitlePoints = 14;
constexpr double kTextPoints = 9;

// Size and bold are set for every cell, so the first body cell does not keep the bold of the last
// heading.
void typeCell(doc::Selection& sel, const QString& text, bool bold) {
    sel.setSize(kTextPoints);
    sel.setBold(bold);
    sel.typeText(text);
}

// The document: the name, the criteria, the table (the heading row on every page), the count.
QString writeList(const ListLayout& layout, const ArchiveSelection& selection, const QList<QStringList>& rows,
                  const QString& folder) {
    doc::Document d = doc::Document::blank();
    doc::Selection& sel = d.selection();
    sel.setBold(true);
    sel.setSize(kTitlePoints);
    sel.typeText(layout.title);
    sel.typeParagraph();
    sel.setBold(false);
    sel.setSize(kTextPoints + 1);
    sel.typeText(selection.criteria.isEmpty() ? layout.everything
                                              : QStringLiteral("Criteri di stampa: ") + selection.criteria);
    sel.typeParagraph();
    sel.typeParagraph();
    // Only widths are given, no number of rows. The cursor starts in the first cell, which is why
    // the first heading is typed without a move.
    sel.insertTable(layout.widths);
    for (int c = 0; c < layout.headings.size(); ++c) {
        if (c > 0) sel.moveRight(doc::Unit::Cell);
        typeCell(sel, layout.headings[c], true);
    }
    for (const QStringList& row : rows)
        for (const QString& cell : row) {
            // The move comes before each text, so the first one leaves the last heading. Stepping
            // past the end of a row is what begins the next, and moving after the text instead
            // would leave an empty row at the end.
            sel.moveRight(doc::Unit::Cell);
            typeCell(sel, cell, false);
        }
    d.setRowHeading(0, 0);
    // Leaves the table first; otherwise the count would be typed into its last cell.
    sel.endStory();
    sel.setSize(kTextPoints + 1);
    sel.typeText(layout.counted.arg(rows.size()));
    d.addPageNumbers(0, doc::Story::Footer, doc::Align::Center);
    // The title is the file name, so printing the same list again into the same folder uses the
    // same path.
    const QString path = QDir(folder).filePath(layout.title + QStringLiteral(".docx"));
    // A document of the print, in a work folder of the run: its folder's sync does not matter.
    (void)d.saveAs(path);
    return path;
}

// The two texts are joined as they are, so the order must bring its own leading blank. The bound
// values have to follow the order of the placeholders in the joined text.
db::Recordset open(const ArchiveSelection& s) {
    return connByFlag(QStringLiteral("C")).openRecordset(s.sql + s.order, s.bound);
}

ArchivePrint print(const ListLayout& layout, const ArchiveSelection& selection, const QList<QStringList>& rows,
                   const QString& folder) {
    ArchivePrint out;
    // The count is set even when nothing is written, so a caller can tell an empty selection by
    // records 0 and an empty path.
    out.records = int(rows.size());
    if (!rows.isEmpty()) out.document = writeList(layout, selection, rows, folder);
    return out;
}

// A number the window leaves blank when it is 0.
QString unlessZero(int n) { return n > 0 ? QString::number(n) : QString(); }

} // namespace

// The selection must return the key columns, descrizione and sub_totale. The links are looked up
// with anno and fAbb as passed, not with values from the row, so both must describe the same chart
// as the selection.
ArchivePrint StamPCEE(int anno, const QString& fAbb, const QList<QDate>& releases, const ArchiveSelection& selection,
                      const QString& folder) {
    ListLayout layout;
    layout.title = PCEETitle(anno, fAbb);
    layout.everything = QStringLiteral("Tutte le voci.");
    layout.counted = QStringLiteral("Voci stampate: %1.");
    layout.headings = {QStringLiteral("Voce"), QStringLiteral("Descrizione"), QStringLiteral("Sub-Totale"),
                       QStringLiteral("Tassonomia")};
    // The widths add up to 9638, as do those of StamDeNi; a change to one column has to be made
    // good in another.
    layout.widths = {1150, 3700, 1300, 3488};
    QList<QStringList> rows;
    for (db::Recordset rs = open(selection); !rs.eof(); rs.moveNext()) {
        const CeeKey key = PCEEKeyOf(rs);
        // The flag belongs to items that have a progressivo and no sub_progressivo. Other levels
        // get an empty cell rather than "No".
        const bool progressivo = key.progressivo > 0 && key.sub_progressivo == 0;
        const QString subTotale = rs.value(QStringLiteral("sub_totale")).toString().trimmed();
        QStringList links;
        for (const QDate& release : releases) {
            // Each item is looked up once for each release, so the number of queries grows with
            // items times releases. An id of 0 means no link and adds no line.
            const CeeLink link = LeggTass(release, anno, fAbb, key);
            if (link.id)
                links << release.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(": ") + link.operazione + u' ' +
                             link.descrizione.trimmed();
        }
        rows << QStringList{PCEEKeyText(key), rs.value(QStringLiteral("descrizione")).toString().trimmed(),
                            progressivo ? (subTotale == QLatin1String("S") ? QStringLiteral("Si") : QStringLiteral("No"))
                                        : QString(),
                            links.join(u'\n')};
    }
    return print(layout, selection, rows, folder);
}

ArchivePrint StamDeNi(const ArchiveSelection& selection, const QString& folder) {
    ListLayout layout;
    layout.title = QStringLiteral("Descrizioni Nota Integrativa");
    layout.everything = QStringLiteral("Tutti i titoli.");
    layout.counted = QStringLiteral("Titoli stampati: %1.");
    layout.headings = {QStringLiteral("Quadro"), QStringLiteral("Prospetto"), QStringLiteral("Riga"),
                       QStringLiteral("Gruppo"), QStringLiteral("Sottogruppo"), QStringLiteral("Descrizione")};
    layout.widths = {950, 1250, 750, 950, 1450, 4288};
    QList<QStringList> rows;
    for (db::Recordset rs = open(selection); !rs.eof(); rs.moveNext()) {
        QString group, sub;
        // One stored gruppo fills two columns. FldText turns a NULL into an empty text before the
        // split, and a sub-group of "0" is shown as blank.
        GruppoSplit(FldText(rs.field(QStringLiteral("gruppo"))), group, sub);
        rows << QStringList{QString::number(rs.value(QStringLiteral("quadro")).toInt()),
                            unlessZero(rs.value(QStringLiteral("prospetto")).toInt()),
                            unlessZero(rs.value(QStringLiteral("riga")).toInt()), group,
                            sub == QLatin1String("0") ? QString() : sub,
                            rs.value(QStringLiteral("descrizione")).toString().trimmed()};
    }
    return print(layout, selection, rows, folder);
}

} // namespace fer
