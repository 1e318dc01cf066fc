#pragma once
// The account detail of one CEE item: the rows of tempcee behind it as the detail dialog
// shows and edits them, the totals it hands back to the balance editor, the marking of
// the rows that depart from their computed balance, and the save (WritDett) as a plan of
// statements run on tempcee, with the item's amounts, while both are stored as read.
//
// Amount columns by section (index 0-3 = grid columns 4-7):
//   balance sheet: entro_att, oltre_att, entro_pre, oltre_pre
//   income statement: entro_att, entro_pre (oltre_att and oltre_pre are 0)
//
// Reads and writes raise fer::AppError to the caller; nothing here shows a message.
#include "balance/spBilM.h"
#include "balance/spTempCee.h"

#include <QList>
#include <QString>
#include <QVector>
#include <array>

namespace fer {

// One row of the detail.
struct RigaDett {
    qint64 id = 0; // the row of tempcee; 0 for a row not stored yet
    QString conto; // "*" an amount that belongs to no account; empty: the row counts nothing
    QString descrizione;
    std::array<Currency, 4> imp{};
    Currency saldo_att, saldo_pre; // computed values (0 for a row added here)
    bool vuota() const { return conto.trimmed().isEmpty(); }
};

// The item whose detail is shown.
struct VoceDett {
    int anno = 0;
    int sezi = 0; // 0 Attivo, 1 Passivo, 2 Conto Economico
    VoceKey voce;
    QString numero; // chart of accounts of the year
    int colonne() const { return sezi == SezEconomico ? 2 : 4; }
};

// The rows of the item (f_cee not 2) by account code, with the chart's descriptions.
// `letto`, when given, receives every row of the item as read, for the save to compare.
QVector<RigaDett> LeggDett(db::Connection& cn, const VoceDett& d, ReadSet* letto = nullptr);
// The restore view: the computed rows (f_cee not 1) with their computed balances as
// within-year amounts and 0 beyond (`letto` as for LeggDett).
QVector<RigaDett> ResetDet(db::Connection& cn, const VoceDett& d, ReadSet* letto = nullptr);

// The totals of the rows with a code, and the two sums the dialog shows.
struct SommeDett {
    ImpoDett tot;
    Coppia somme;
};
SommeDett TotaDett(int sezi, const QVector<RigaDett>& rows);
// Whether amount column `col` (4-7) of a row departs by more than one unit from its
// computed balance (in the balance sheet the pair of its year against the balance).
bool RigaMarcata(int sezi, const RigaDett& r, int col);

// A statement of the save.
struct IstrDett {
    enum Tipo { Ripristina, Rimuovi, Aggiorna, Inserisci } tipo = Aggiorna;
    qint64 id = 0;
    QString conto, descrizione;
    ImportiConto imp;
    bool operator==(const IstrDett& o) const {
        return tipo == o.tipo && id == o.id && conto == o.conto && descrizione == o.descrizione &&
               imp.entro_att == o.imp.entro_att && imp.oltre_att == o.imp.oltre_att &&
               imp.entro_pre == o.imp.entro_pre && imp.oltre_pre == o.imp.oltre_pre;
    }
};
// The save of the detail: the restore when asked, the rows deleted from the grid (`deleted`
// ids; 0 for rows never stored), then every row in grid order: a stored row with a code is
// updated, a stored row without code is removed, a new row with an account code is
// inserted, a new row without code or with "*" stores nothing.
QVector<IstrDett> PianDett(const VoceDett& d, bool restore, const QList<qint64>& deleted,
                           const QVector<RigaDett>& rows);
// An amount typed in a cell, kept with the precision the cell shows: whole units in a lire
// year, cents otherwise (halves away from zero).
Currency RounCell(Currency amount, bool lire);

// Runs a plan on tempcee (inside the caller's transaction when there is one). A row to
// update that is gone throws StoredChanged.
void WritDett(db::Connection& cn, const VoceDett& d, const QVector<IstrDett>& plan);

// The save of the detail and of the item it changed: the plan on tempcee and the item's new
// amounts `nuova` in bilcee, in one transaction under the lock of the year's detail, written
// only while the item's rows of tempcee are as the detail read them (`dett`) and its row of
// bilcee as the balance editor read it (`nuova.letto`). After a save `dett` and
// `nuova.letto` hold what is stored now. Changed, Busy: nothing written (SaveGuard.h).
// Throws AppError when a statement fails (nothing written).
SaveOutcome SalvaVoce(db::Connection& cn, const VoceDett& d, const QVector<IstrDett>& plan, ReadSet& dett,
                      VoceBCEE& nuova, const QString& utente);
// Whether the item's rows of tempcee are still as the detail read them (`dett`) and its row
// of bilcee as the balance editor read it (`voce.letto`): a look before the user is asked
// anything about the save; the save compares again under its lock.
bool VoceImmutata(db::Connection& cn, const VoceDett& d, const ReadSet& dett, const VoceBCEE& voce);
// The lock that every save of a year's account detail takes.
SaveLock BloccoDett(int anno);

} // namespace fer
