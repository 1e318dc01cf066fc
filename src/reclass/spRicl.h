#pragma once
// The reclassification archive `tempcee2` of the open company year as the reclassification
// editors see it: the row records of the grid windows, their loads, the quadrature of an
// account (its shares against its trial-balance figures), the checks before a save and the
// save itself.
//
// Kinds of rows (`numero`): the chart number g_nPdc on account rows, 'V' on the marks of a
// manual change, 'P' on the rows of a derived notes table. The grid windows show account
// rows (`RigaRicl`) or the rows of one derived table (`RigaProF`).
//
// A save replaces, inside one transaction of the company connection, the rows that the
// window loaded (by their row key) with the rows the window holds. Rows of the window's set
// that it did not load (rows without an account, 'P' rows whose row has no title) stay as
// they are, and the columns the grid windows do not show (`descrizione`, `segno`) travel
// with each row.
//
// Another window or another station may rewrite the same rows meanwhile. Each load keeps
// the stored set as it read it (RiclSet); a save first locks the set, reads it again and
// writes only when it is still what the window read, so that no save replaces rows it has
// never seen and no row is stored twice (common/SaveGuard.h).
//
// Loads and lookups trap nothing: a failing query reaches the caller as fer::AppError. The
// save reports its own failures through ErrHndl (see WritRicl).
#include "common/SaveGuard.h"
#include "types/Currency.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

namespace fer {

namespace db {
class Connection;
}

// One grid row of the account, CEE item and principal table windows.
struct RigaRicl {
    QString conto;
    QString des_conto;
    Currency saldoi_att, progdare_att, progavere_att;
    Currency imp1_att, imp2_att, imp3_att;
    Currency saldoi_bck, progdare_bck, progavere_bck;
    Currency saldo_finale; // saldoi_bck + progdare_bck - progavere_bck, never stored
    Currency imp1_pre, imp2_pre, saldo_finale_pre;
    qint16 sezione = 0;
    QString titolo;
    qint16 sotto_titolo = 0, progressivo = 0, sub_progressivo = 0;
    QString codice_cee, des_cee;
    qint16 quadro = 0, prospetto = 0, riga = 0;
    QString des_quadro, des_prospetto, des_riga;
    // The stored row this record was read from (0 for a row made by a split), and the
    // columns that only the record editor shows, carried through a save.
    qint64 rowid = 0;
    QString descrizione, segno;
};

// One grid row of the derived table window: one titled row of the derived table, with the
// sum of the stored 'P' rows of that row.
struct RigaProF {
    Currency saldoi_att, progdare_att, progavere_att, imp1_att, imp2_att, imp3_att;
    qint16 progressivo = 0; // the principal table
    qint16 quadro = 0;
    qint16 prospetto = 0; // the derived table
    qint16 riga = 0;
    QString des_quadro, des_prospetto, des_riga;
    QList<qint64> rowids; // the stored rows summed here
    QString descrizione, segno;
};

// The eight shares of a row, in the order of the account window's columns 3 to 10.
enum class Share { Imp1Att, Imp2Att, Imp3Att, SaldoiAtt, ProgdareAtt, ProgavereAtt, Imp1Pre, Imp2Pre };
Currency& shareOf(RigaRicl& r, Share s);
Currency shareOf(const RigaRicl& r, Share s);
bool allSharesZero(const RigaRicl& r);

// The six current amounts of a row (account or derived), by their place in the principal
// and derived windows' columns: 0 saldoi_att, 1 progdare_att, 2 progavere_att, 3 imp1_att,
// 4 imp2_att, 5 imp3_att.
template <class Row>
Currency& currentAmount(Row& r, int k) {
    switch (k) {
    case 0: return r.saldoi_att;
    case 1: return r.progdare_att;
    case 2: return r.progavere_att;
    case 3: return r.imp1_att;
    case 4: return r.imp2_att;
    default: break;
    }
    return r.imp3_att;
}

// ---- loads ---------------------------------------------------------------------------

// Progress of a load or a save: (position, count); count 0 means the operation has no row.
using Progress = std::function<void(int position, int count)>;
// Progress of a load in phases: each phase starts with position 0 and its caption.
using PhaseProgress = std::function<void(const QString& caption, int position, int count)>;

// The stored rows of a window's set as a load read them (every column, the row key
// included). Rows that the window does not show belong to the set too.
using RiclSet = ReadSet;

// The account rows of g_Annc and g_nPdc whose optional extra condition holds (a text such
// as "quadro = ? AND prospetto = ?" with its bound values), ordered by account. Rows
// without an account are left out. Each record is filled with its descriptions. `set`,
// when given, receives the stored set as read (rows without an account included).
QVector<RigaRicl> LeggRiclRows(const QString& extraCondition, const QVariantList& extraValues,
                               const Progress& progress = {}, RiclSet* set = nullptr);

// Default splits of the account window: for each account (a run of consecutive rows with
// the same conto) without a current split its non-zero final balance becomes imp1_att of
// its first row, and without a previous split its non-zero previous balance becomes
// imp1_pre. Returns the first rows changed (indexes into `rows`).
QList<int> ApplyDefaultSplits(QVector<RigaRicl>& rows);

// The descriptions of a record from its keys (account, CEE item, notes row), as a load
// gives them.
void FillDescriptions(RigaRicl& r);

// ---- quadrature ----------------------------------------------------------------------

// The five remainders of the account that starts at `first` (its run of equal conto):
// previous split, opening balance, debits, credits, current split.
struct Remainders {
    Currency previous, opening, debits, credits, current;
    bool zero() const;
};
// The first row of the account that holds row `i`.
int AccountStart(const QVector<RigaRicl>& rows, int i);
// One past the last row of the account that starts at `first`.
int AccountEnd(const QVector<RigaRicl>& rows, int first);
Remainders AccountRemainders(const QVector<RigaRicl>& rows, int first);

// The check before a save, by window.
enum class RiclCheck { Account, Item, Table };
struct QuadIssue {
    int row = 0; // index into the rows (the row to bring forward)
    QString text;
};
// The messages of the check in the order they are asked; each one is answered OK (go on)
// or Cancel (stop at its row).
QList<QuadIssue> QuadIssues(const QVector<RigaRicl>& rows, RiclCheck kind);

// The derived window's panel: principal totals T, derived totals D and their difference,
// eight quantities each (0-5 the column sums, 6 the final balance, 7 the change).
struct DerivedTotals {
    Currency T[8], D[8], X[8];
    bool balanced = true; // every difference, in whole units as shown, is at most 1
};
DerivedTotals DerivedPanel(const Currency (&principal)[6], const QVector<RigaProF>& rows);

// ---- derived tables --------------------------------------------------------------------

// The use and link checks of a derived table: the refusal message, or an empty text when
// the pair (principal pp, derived pf) of quadro q may be edited.
QString DerivedRefusal(qint16 q, qint16 pp, qint16 pf);
// The titled rows of derived table pf of quadro q, with the stored 'P' rows of principal
// table pp summed in, and the principal table's column sums. The three phases (titles,
// principal table, derived rows) are told to `progress` with their captions; `set`, when
// given, receives the stored 'P' rows of the derived table as read.
QVector<RigaProF> LeggProFRows(qint16 q, qint16 pp, qint16 pf, Currency (&principal)[6],
                               const PhaseProgress& progress = {}, RiclSet* set = nullptr);

// ---- save ------------------------------------------------------------------------------

// The lock that every save of the year's archive takes (grid windows and record editor).
SaveLock RiclLock();

// The columns a grid window writes, in order.
QStringList StoredColumns();
// The values of one row for StoredColumns().
QVariantList StoredValues(const RigaRicl& r);
QVariantList StoredValues(const RigaProF& r);
// A text as the archive keeps it: every apostrophe a backtick, cut to `length`.
QString StoredText(const QString& text, int length);

// What a save does: delete the loaded rows, insert the rows held, provided the stored set
// is still the one the window read.
struct RiclSave {
    RiclSet set;              // the stored set as the window read it (from its load)
    QList<qint64> loaded;     // row keys of the rows the window read
    QList<QVariantList> rows; // the values of each row to insert (StoredValues)
    QList<qint64> written;    // after a save: the row keys of the rows inserted, in order
};

// Runs a save in one transaction of the connection (the company connection when none is
// given). It locks the year's archive, compares the stored set with `save.set` and writes
// only when they match (else Changed); while another save holds the connection it writes
// nothing (Busy). Before each row `goOn` is asked (it lets the user interface run and
// answers false after a cancel); a false answer rolls everything back. Meanwhile nothing
// else runs a write on the connection. A failure rolls the whole save back and is then
// reported through ErrHndl under `module` and "WritRicl" (no box while the save holds its
// lock): Retry runs the save again, Ignore gives it up (Failed).
// `progress` gets (row, count). After a save the keys of the rows written are in
// `save.written` and the set as now stored in `save.set`, so that the window holds them as
// read for its next save.
SaveOutcome WritRicl(const QString& module, RiclSave& save, const std::function<bool()>& goOn,
                     const Progress& progress = {}, db::Connection* connection = nullptr);

} // namespace fer
