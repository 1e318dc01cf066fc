#pragma once
// The prints of the archive windows ("&Stampa" of their print mode): the records that match
// the criteria typed, as a document (.docx) for the print road (common/spStampa.h).
//  - The CEE chart: each item of the variant with its key as the window shows it
//    ("P B IV 1 b"), its description, its sub-total flag (on the items of the progressivo
//    level, where the window shows it) and its links to taxonomy elements, one line for
//    each release that links it (the release, the sign and the element).
//  - The notes titles: section, table, row, group, sub-group and title.
// The document carries the archive's name, the criteria typed (or that every record is
// printed), a table in the window's order whose heading row heads every page, the number of
// records printed and the page numbers. Statements run on the common connection with bound
// values; a failure (a refused statement, a disk error) escapes as AppError.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

namespace fer {

// The records to print: the window's selection with the criteria (a WHERE, no ORDER BY) and
// its bound values, the window's order, and the criteria as the user reads them ("Titolo:
// B; Sotto Titolo: IV"; empty when none was typed).
struct ArchiveSelection {
    QString sql;
    QVariantList bound;
    QString order;
    QString criteria;
};

// The document written in the folder, and the number of records it lists; with none
// nothing is written.
struct ArchivePrint {
    QString document;
    int records = 0;
};

// The items of the chart variant (anno, fAbb) in the selection, with their links of the
// releases given.
ArchivePrint StamPCEE(int anno, const QString& fAbb, const QList<QDate>& releases, const ArchiveSelection& selection,
                      const QString& folder);
// The notes titles in the selection.
ArchivePrint StamDeNi(const ArchiveSelection& selection, const QString& folder);

} // namespace fer
