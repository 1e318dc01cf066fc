#pragma once
// The memorandum accounts of a chart of accounts (`ordcee`: which accounts, in which
// order) and their taxonomy links (`ordtas`: the element of each account, of the latest
// release the release update brought in, and its sign), as the memorandum accounts
// editor loads and saves them.
//
// Several stations edit the same chart: the save writes only when the accounts and links
// of the chart are still stored as the grid read them (SaveIfUnchanged), under the lock
// that every save of the memorandum accounts takes.
//
// Failures: a refused statement raises fer::AppError; the save then leaves both tables
// as they were (one transaction).
#include "common/SaveGuard.h"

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

// The chart's stored accounts and links as a grid read them: the rows its save compares.
struct LettoOrdi {
    ReadSet conti;  // the chart's ordcee rows
    ReadSet legami; // the chart's ordtas rows
};

// The lock every save of the memorandum accounts takes (the purge of links acts on every
// chart: one lock for them all).
SaveLock OrdiLock();

// The chart's accounts that the chart of accounts still holds, in `riga` order, each
// with its description and, when it is linked to a reported memorandum element of the
// ordinary form, the link. `letto`, when given, takes the stored rows the grid is made of.
QVector<RigaOrdi> LeggOrdiRows(const QString& nPdc, LettoOrdi* letto = nullptr);

// Saves the grid: deletes the removed rows, writes each row with a code in grid order
// (riga 1, 2, 3 ...), deletes the stored rows whose code was emptied, gives each saved
// account its link row, and removes the links left without an account. A row whose link
// was not shown (idTasson empty) keeps the element it has in the table.
// Writes nothing (Changed) when the chart's rows are no longer those of `letto`; after a
// save `letto` holds the rows as stored now, and `stored`, when given, the grid's rows as
// LeggOrdiRows gives them, read in the save's own unit (nothing is read after its commit).
SaveOutcome WritOrdiRows(const QString& nPdc, const QVector<RigaOrdi>& rows, const QVector<qint32>& removed,
                         LettoOrdi& letto, QVector<RigaOrdi>* stored = nullptr);

} // namespace fer
