#pragma once
// The CEE balance of a company year as the balance editor holds it: the items of table
// bilcee by section with the sums of the accounts behind each (tempcee), the section
// totals and the result booked in Passivo A IX; the checks and colours of the editor; the
// year parameters of the editor and of the account detail; the write of one item and the
// arithmetic that takes an item's new amounts from its account detail.
//
// Amounts of an item are whole currency units in the balance: whatever reaches an item
// (the detail's totals, a typed amount) is rounded here, half away from zero, in one place
// (RounImpo), so that what the screen shows is what is stored.
//
// Reads and writes raise fer::AppError to the caller; nothing here shows a message.
#include "balance/spTempCee.h"
#include "platform/db/Connection.h"
#include "types/Currency.h"
#include "types/DateValue.h"

#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

namespace fer {

// Sections of the editor's tabs: the section number less one.
enum Sezione : int { SezAttivo = 0, SezPassivo = 1, SezEconomico = 2 };

// One loaded item.
struct VoceBCEE {
    int codice = 0;
    QString sigla; // printed position, "B II 4"
    QString descrizione;
    QString titolo; // as stored
    qint16 sotto_titolo = 0;
    qint16 progressivo = 0;
    qint16 sub_progressivo = 0;
    // Attivo, Passivo: importo1..importo4; Conto Economico: importo1, importo3, 0, 0.
    std::array<Currency, 4> importo{};
    Currency saldo_att; // accounts' sum, current year
    Currency saldo_pre; // accounts' sum, previous year
    QByteArray letto;   // the digest of its row of bilcee as read (RowDigest)
    bool saldiLetti = true; // the sums are as stored (false: not read again after a save)
    VoceKey key(int sezi) const {
        return {qint16(sezi + 1), titolo, sotto_titolo, progressivo, sub_progressivo};
    }
};

// A pair of amounts, current year and previous year.
struct Coppia {
    Currency att;
    Currency pre;
    bool operator==(const Coppia&) const = default;
};

// A loaded year.
struct BilCEE {
    int nAnnc = 0;
    std::array<QVector<VoceBCEE>, 3> Voci;
    std::array<Coppia, 3> Tota;
    Coppia RisPat;
    int nVoci(int sezi) const { return int(Voci[size_t(sezi)].size()) - 1; }
};

// The sigla of an item from its stored levels (a null level given as nothing).
QString SiglVoce(const QString& titolo, std::optional<qint16> sotto_titolo, std::optional<qint16> progressivo,
                 std::optional<qint16> sub_progressivo);

// Loads year `anno`: the items of bilcee in the order of their key, each with the sums of
// the rows of tempcee filed under its key (SommaSaldi); rows without codice, with a
// sezione other than 1-3 or without titolo are left out.
BilCEE LeggBCEE(db::Connection& cn, int anno);

// Whether an item of a section books the result (Passivo A IX, at any level below).
bool VoceRisPat(int sezi, const VoceBCEE& v);
// What an item adds to its section's totals.
Coppia ApptVoce(int sezi, const VoceBCEE& v);

// An amount brought to whole units, halves away from zero (the one rule of the balance).
Currency RounImpo(Currency amount);

// Writes the amounts of an item (importo1, importo3 of a Conto Economico item; importo1 to
// importo4 of the others) as whole units, with modifica 'S' and the user. False when the
// year has no row with that codice (nothing is written).
bool WritBCEE(db::Connection& cn, int anno, int sezi, const VoceBCEE& v, const QString& utente);

// ---- checks ----

// Whether the amount of grid column `col` (4 to 7) of an item agrees within one unit with
// the accounts behind it: in Attivo and Passivo the pair of its year against the year's
// sum; in Conto Economico column 4 against saldo_att and 5 against saldo_pre. Columns
// outside the item's amounts agree, and so does an item whose sums were not read again.
bool ImpoConc(int sezi, const VoceBCEE& v, int col);
// Two amounts that differ by at most one unit either way.
bool EntroUnita(Currency a, Currency b);
// Attivo less Passivo, per year.
Coppia Quadra(const BilCEE& b);

// ---- changes of an item ----

// The totals that the account detail hands back.
struct ImpoDett {
    Currency eAtt, oAtt, ePre, oPre;
};
// The item with its amounts taken from the detail: the current year always, the previous
// year only when `anchePrec`; every amount rounded by RounImpo. Raises overflow.
VoceBCEE VoceDaDett(int sezi, const VoceBCEE& v, const ImpoDett& t, bool anchePrec);
// Replaces item `pos` of section `sezi` and moves the totals (and the result) by the
// change. Raises overflow before changing anything.
void SostVoce(BilCEE& b, int sezi, int pos, const VoceBCEE& nuova);

enum class EsitoCella { Invariata, Aggiornata, NonNumerica };
// A text left in amount column `col` of item `pos`: the shown text of the amount changes
// nothing; a number becomes the amount (whole units) and moves the totals; any other text
// is refused and changes nothing.
// An amount typed in a cell, as typed (empty reads as zero); nothing when it is not a number.
std::optional<Currency> ImpoCella(const QString& text);
EsitoCella AggiCella(BilCEE& b, int sezi, int pos, int col, const QString& text, const QString& outformat);

// ---- year parameters ----

struct ParEser {
    QString Valu; // "LIRE" or the euro label
    DateValue dIniz, dFine;
    QString nPdc; // chart of accounts number
    QString fRic = QStringLiteral("X");
    QString Forma = QStringLiteral("O");
    QString fAbb = QStringLiteral("O");
    QString fDefn = QStringLiteral("N");
    QString dDefn = QString(10, QLatin1Char(' '));
    QString uDefn; // 10 characters
    bool lire() const { return Valu.compare(QLatin1String("LIRE"), Qt::CaseInsensitive) == 0; }
    bool definito() const { return fDefn == QLatin1String("S"); }
};
// The notes flags of a state record (positions 60-80) over the defaults of `par`.
void ParsStat(const QString& text, ParEser& par);
// The parameters of year `anno` (parditta and the notes state record of quadro 0), the
// user `login` as the default defining user; nothing when either row is missing.
std::optional<ParEser> LeggvPar(db::Connection& cn, int anno, const QString& login);
// The parameters of the open company year, from the run-time state.
ParEser ParRunTime();
// Display and entry formats of amounts by currency.
QString OutFormat(const ParEser& p);
QString InFormat(const ParEser& p);
// "Nota definita il <date> dall'utente <user>" for a defined year, else empty.
QString DefnLine(const ParEser& p);

} // namespace fer
