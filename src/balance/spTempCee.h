#pragma once
// Table tempcee of the company database: the accounts behind each CEE item of a year, with
// the flag f_cee (0 computed by the accounting suite, 1 added by the user, 2 computed and
// removed by the user). The readers every part of the program uses and the statements of
// the account-detail save, all with bound parameters on the connection given.
//
// The rows that count for an item are those with the item's key whose f_cee is not 2; a
// row with 2 stays only so that a restore can bring it back. A null f_cee never comes from
// this program: the balance sums leave such a row out, the detail and the notes show it.
//
// Nothing here traps a failure: a failing statement raises fer::AppError to the caller.
#include "chart/VoceKey.h"
#include "common/SaveGuard.h"
#include "platform/db/Connection.h"
#include "types/Currency.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <optional>

namespace fer {

// The flags of f_cee.
enum FCee : int { FCeeCalcolato = 0, FCeeUtente = 1, FCeeRimosso = 2 };

// One row of tempcee with every column the program reads.
struct TempCeeRow {
    qint64 id = 0;
    int anno = 0;
    QString numero;
    QString conto; // empty when null
    bool contoNull = false;
    Currency dare_att, avere_att, saldo_att, entro_att, oltre_att;
    Currency dare_pre, avere_pre, saldo_pre, entro_pre, oltre_pre;
    VoceKey voce;
    QString prog_label;
    QString riga;
    QString descrizione;
    std::optional<int> f_cee; // nothing when null
};

// The sums of the computed balances of the rows that count for an item.
struct SaldiVoce {
    Currency saldo_att;
    Currency saldo_pre;
};

// ---- readers ----

// Every row of an item, whatever its flag, by conto (the account detail shows those whose
// f_cee is not 2, its restore view those whose f_cee is not 1). `letto`, when given,
// receives the rows as read, for the save of the detail to compare.
QVector<TempCeeRow> LeggContVoce(db::Connection& cn, int anno, const VoceKey& voce, ReadSet* letto = nullptr);
// One row by its id; nothing when it is not in the table.
std::optional<TempCeeRow> LeggContId(db::Connection& cn, qint64 id);
// Per item key of the year, the sums of saldo_att and saldo_pre of its rows whose f_cee is
// 0 or 1 (a null amount counts 0). Rows with a null key component belong to no item.
QHash<VoceKey, SaldiVoce> SommaSaldi(db::Connection& cn, int anno);
// The rows of a year, sezione and titolo whose f_cee is not 2 (null included), ordered by
// numero and conto: the accounts of the notes tables.
QVector<TempCeeRow> LeggContTito(db::Connection& cn, int anno, qint16 sezione, const QString& titolo);

// ---- writes (the account-detail save) ----

// The four within/beyond amounts of a row.
struct ImportiConto {
    Currency entro_att, oltre_att, entro_pre, oltre_pre;
};
// Updates the four amounts of the row with that id; false when it is gone (nothing written).
bool AggiContId(db::Connection& cn, qint64 id, const ImportiConto& imp);
// Removes a row from its item: a computed row keeps with f_cee 2, a user row is deleted;
// a row that is gone, or with any other flag, is left.
void RimuContId(db::Connection& cn, qint64 id);
// Inserts an account added by the user (f_cee 1, computed values 0); the database gives the id.
void InseContVoce(db::Connection& cn, int anno, const QString& numero, const VoceKey& voce,
                  const QString& conto, const QString& descrizione, const ImportiConto& imp);
// Restore of an item: its user rows are deleted, its removed rows go back to 0.
void RiprVoce(db::Connection& cn, int anno, const VoceKey& voce);

} // namespace fer
