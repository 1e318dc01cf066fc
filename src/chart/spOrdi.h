#pragma once
// The memorandum accounts of a chart of accounts (`ordcee`: which accounts, in which
// order) and their taxonomy links (`ordtas`: the element of each account, of the latest
// release the release update brought in, and its sign), as the memorandum accounts
// editor loads and saves them.
//
// Failures: a refused statement raises fer::AppError; the save then leaves both tables
// as they were (one transaction).
#include <QString>
#include <QVector>

namespace fer {

// One grid row of the editor.
struct RigaOrdi {
    qint32 id = 0;          // ordcee's row id; 0 for a row added in the window
    QString conto;          // account, sub-group or group code
    QString descrizione;    // the account's description (not stored)
    QString idTasson;       // the linked element's id as text: empty when none was shown, "0" when cleared
    QString operazione;     // "+", "-" or empty
    QString descTasson;     // the linked element's name (not stored)
};

// The chart's accounts that the chart of accounts still holds, in `riga` order, each
// with its description and, when it is linked to a reported memorandum element of the
// ordinary form, the link.
QVector<RigaOrdi> LeggOrdiRows(const QString& nPdc);

// Saves the grid: deletes the removed rows, writes each row with a code in grid order
// (riga 1, 2, 3 ...), deletes the stored rows whose code was emptied, gives each saved
// account its link row, and removes the links left without an account. A row whose link
// was not shown (idTasson empty) keeps the element it has in the table.
void WritOrdiRows(const QString& nPdc, const QVector<RigaOrdi>& rows, const QVector<qint32>& removed);

} // namespace fer
