#pragma once
// The routines of the notes computation as its files share them (not for other modules).
// Every routine works on notaCalc() and the company connection; failures escape as AppError.
#include "notes_compute/spNotaCalc.h"

#include "chart/WholeUnits.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/db/Connection.h"
#include "types/Value.h"

#include <QVariantList>
#include <QVector>

namespace fer::nota {

// The run stops without writing and, once the section's transaction has ended (no box waits
// while its lock is held), the user is told `testo` under `titolo`; with `mostra` the section
// is then shown as stored (the run counts as done), else the run counts as cancelled.
struct Rinuncia {
    QString testo;
    MsgButtons bottoni = MsgButtons::OKOnly;
    MsgIcon icona = MsgIcon::Information;
    QString titolo;
    bool mostra = false;
};

// Sections 16 and 19: the due date or contract (ScelScad, ScelCntr: the stored sub-tables
// read and listed, nothing when the user cancelled); the procedure then runs on the section
// as stored by then: a sub-table chosen from the list must still be there under the title it
// was listed with (else Rinuncia, the section shown as stored), a due date or contract typed
// is looked up again.
struct SceltaSubP {
    int sub = 0;    // the stored sub-table chosen from the list; 0 for a value typed
    QString titolo; // its stored title as listed, or the value typed (section 16: yyyymmdd)
};
std::optional<SceltaSubP> ScelScad();
std::optional<SceltaSubP> ScelCntr();

// ---- Asking and telling --------------------------------------------------------------
// A section's computation is one transaction that holds the section's lock (on a shared
// folder, the company file's write lock): nothing in it waits for a person.
//  - Questions: chiediRisposte, before the transaction begins, asks the questions that the
//    section's procedure needs, in the procedure's order and with its texts, titles and
//    defaults; the procedure then takes the answers from rispostaPrecedenti,
//    rispostaBilancio, rispostaMastro and the choice of sections 16 and 19, and asks nothing.
//    An answer the procedure takes without chiediRisposte having asked it is a fault of
//    the program (AppError), never a question under the lock.
//  - Messages: every warning, difference and row left out goes through avvisa (never
//    MsgBox), which keeps it while the computation runs; ElabQuad shows what was kept, in
//    the order it arose, once the transaction has committed. Outside a computation avvisa
//    shows the message at once.
struct Risposte {
    qint32 precedenti = 0; // "Lettura saldi Nota Integrativa Precedenti?": 6 Yes, 7 No (0: not asked)
    int bilancio = -1;     // "Leggo i dati dal Bilancio CEE?": 1 Yes, 0 No (-1: not asked)
    qint32 mastro = 0;     // "Vuoi solo TOTALI per mastro?": 6 Yes, 7 No (0: not asked)
    std::optional<SceltaSubP> scelta; // sections 16 and 19 from 2004
};
// The questions of section `quadro`, asked now; nothing when the user cancelled one (closed
// the carry-forward question, cancelled the dialog of section 16 or 19).
std::optional<Risposte> chiediRisposte(int quadro);
// The answers of the computation under way.
qint32 rispostaPrecedenti();
bool rispostaBilancio();
qint32 rispostaMastro();
// A message of the computation, with MsgBox's arguments (an answer it would give is not
// used by the computation).
void avvisa(const QString& testo, MsgButtons bottoni, MsgIcon icona, const QString& titolo);

inline NotaCalc& S() {
    return notaCalc();
}
inline db::Connection& cn() {
    return *g_cnDitt;
}
int anno();                   // g_Annc as a number
Currency cur(const Value& v); // a database amount (null: 0)
int num(const Value& v);      // a database number (null: 0)
QString txt(const Value& v);  // a database text (null: empty)
// The same of a column of a record set's current row, without a Value where the cell holds
// text or an amount.
Currency curAt(const db::Recordset& rs, int colonna);
QString txtAt(const db::Recordset& rs, int colonna);
// Whole units of a rounding amount (half to even), checked to 32 bits.
qint32 arrotonda(Currency c);

// One stored row of notaimp, as the writers insert it.
struct RigaStore {
    int quadro = 0, prospetto = 0, sub = 0, riga = 0;
    QString des_prospetto, des_subprospetto, des_riga;
    std::array<Currency, 7> imp{};
    QString voce{}; // the balance item the row was built from, else empty
};
// The stored rows of the section being computed (spNotaModello.cpp): opened when the run
// starts, written back as a difference when it ends, dropped when it fails.
// modelloApri takes the rows that letturaModello reads; modelloSalva gives the statements
// that write the difference (for the unit's commit).
db::Statement letturaModello(int quadro);
void modelloApri(int quadro, db::Recordset righe);
QList<db::Statement> modelloSalva();
void modelloChiudi();
// Every amount of the section as stored (storedAmount: whole units, or two decimals where
// it carries them).
void modelloArrotonda();
// Inserts rows (texts and amounts in their stored form).
void inserisci(const QVector<RigaStore>& righe);
// Deletes the rows of the section that `quali` selects.
void cancellaRighe(const std::function<bool(const RigaStore&)>& quali);
// The rows of the section that `quali` selects, by prospetto, sub-table and row.
QVector<const RigaStore*> righeModello(const std::function<bool(const RigaStore&)>& quali);

// The balance items of one section and titolo (bilcee never changes during a computation:
// read once per run), in key order.
struct VoceBil {
    int sotto, prog, sub;
    QString des;
    Currency i1, i2, i3, i4;
    bool null1, null3;
};
const QVector<VoceBil>& vociBilancio(int sezione, const QString& titolo);
// The items of one section and titolo that get a sub-table of their own (14.8, 14.9), in
// the order of vociBilancio: the result (progressivo 90) and the items without this or last
// year's amount left out. The one list that both numbers and counts the sub-tables, the
// rounding line of the whole-unit balance included; section 14 adds to it, in their places,
// the items without amount whose sub-tables the user typed in.
QVector<const VoceBil*> vociSottoProspetti(int sezione, const QString& titolo);
// The year's balance in whole units (chart/WholeUnits.h), read once per computation.
const QVector<BalanceRow>& righeBilancio();
// The texts of an account behind the balance items as the tables show it.
struct DesConto {
    QString conto, mastro; // keys: chart number and code of the account, of its mastro
    QString desConto;      // its row per account (its code when the chart has no text)
    QString nome;          // code and text, as the user is told it
    QString desMastro;     // its mastro's row per mastro ("Mastro nn" without a chart record)
    QString intestazione;  // its mastro's heading per account, empty without a chart record
};
// The key that a row built from the accounts keeps, as a row built from a balance item keeps
// the item's (VoceKey text, which begins with a digit), so that last year's row finds its own
// whatever the texts of the accounts: an account's row "C " with the account's chart number
// and code ("C 9|101000001"), a mastro's row per mastro "M " with the chart number and the
// mastro's two characters ("M 9|10").
inline const QString kChiaveConto = QStringLiteral("C ");
inline const QString kChiaveMastro = QStringLiteral("M ");
inline QString chiaveConto(const DesConto& d) {
    return kChiaveConto + d.conto;
}
inline QString chiaveMastro(const QString& mastro) { // DesConto::mastro
    return kChiaveMastro + mastro;
}
// An account behind the items of one section and titolo (a row of tempcee).
struct ContoArea {
    int sotto, prog;
    bool rimosso;            // f_cee 2: a computed row that the user removed
    Currency ea, oa, ep, op; // within and beyond the next year: this year's, last year's
    DesConto des;
};
// The accounts of one section and titolo, by chart number, account and row, with their chart
// descriptions; read once per computation (a section's tables read an area again).
const QVector<ContoArea>& contiArea(int sezione, const QString& titolo);
// The state of a local archive as a section's computation found it: what the section read
// is kept for the next section's computation while the state stays the same, that is while
// nothing was written since but the sections' own rows (this program's write count, taken
// once the section stored them) and no other connection committed to the archive's files
// (their data versions). On a server nothing is kept.
struct Impronta {
    bool locale = false;
    QString connessione; // the connection that read
    QVector<qint64> versioni;
    quint64 scritture = 0;
    bool presa = false; // by the section being computed, whose rows are not stored yet
    static Impronta adesso();
    // Whether what was kept is still what the archive holds; if so, taken again by the
    // section being computed.
    bool riprendi();
    // Once the section stored its rows (`prima`: the write count before them).
    void timbra(quint64 prima);
};
// The start of a section's computation: the balance, the areas' accounts and the chart's
// texts of the section before kept when the archive is as it left it, else read again.
void bilancioAzzera();
// Once the section stored its rows (`prima`: the write count before them): what it read
// stays valid for the next section.
void lettureTimbra(quint64 prima);
// True the first time `chiave` is asked in a computation: a message told once per computation.
bool unaVolta(const QString& chiave);

// Messages of the computation.
inline const QString kTitCalc = QStringLiteral("Calcolo Prospetti Nota Integrativa.");

// The income-statement tables (quadro 15) take the same items and accounts, with the same
// sign, from the balance and from the accounts, so that each table squares with its balance
// total: 15.5 the financial income up to item 16 (17-bis, the exchange differences, is
// neither income nor interest), 15.6 the interest of item 17, 15.8 the extraordinary items up
// to 21; the costs of 15.4, the interest of 15.6 and the write-downs of 15.7 shown positive.
inline bool fuoriCEco(int prospetto, int progressivo) {
    return (prospetto == 5 && progressivo > 16) || (prospetto == 6 && progressivo != 17) ||
           (prospetto == 8 && progressivo > 21);
}
inline int segnoCEco(int prospetto) {
    return prospetto == 4 || prospetto == 6 || prospetto == 7 ? -1 : 1;
}
QString titoloCalc(const QString& numero); // "Calcolo Prospetti Nota Integrativa (n)."
void avvisoArrotondamento(const QString& titolo);
// The rounding warning when the amount is beyond +/-5.
void controllaArrotondamento(Currency diff, const QString& titolo);
void avvisoDifferenza(const QString& titolo); // "Totale PROSPETTO diverso" (OK/Cancel, not used)
// A table that would pass 150 rows keeps rows 1 to 150: the user is told which entries
// (`cosa`: "Conti", "Voci di bilancio") were left out, or, with `riga`, gathered on row 150
// under that description. Nothing is shown for an empty list.
void avvisoEsclusi(const QStringList& esclusi, const QString& cosa, const QString& riga = {});

// The notes table store and its working table (spNotaStor.cpp).
// The year's and last year's parameters (parditta), as letturaPard reads them.
db::Statement letturaPard();
void LeggPard(db::Recordset rs);
void LeggPard();
void InitRigh();
void LeggVoci();
void CariPros();
void CariSubP();
void RegiPros();
// With `anyTitle` the sub-table is written under its title also when that is blank (a
// stored sub-table chosen again keeps the title it has); else a blank title deletes it.
void RegiSubP(bool anyTitle = false);

// Driver services.
void CancQuad();
void TotaQuad();
void RegiQuad();

// Builders.
void CariBCEE(qint16 modo);
void CariCont();
void SaldPrec();
void CreaImmo();
void registroTimbra(quint64 prima);

// Rows that are not described lose their description and the given columns (1..7).
void pulisci(std::initializer_list<int> colonne, int ultima = kRigheNota);
// Sum of a column (1..7) over rows 1..ultima.
Currency somma(int colonna, int ultima = kRigheNota);

// Tables of last year's (imp4) and this year's (imp5) amounts (8.1, 14.1, 15.1 to 15.8):
// rows not described emptied, the change in imp6, the two rounding amounts against row 1's
// balance totals, then the difference warning and the two rounding warnings under `titolo`
// (with `confronta` false only the rows and the change).
void variazioneAnni(const QString& titolo, bool confronta = true);

// Section procedures.
void ElabCSoc();
void ElabImma();
void ElabIFin();
void ElabRima();
void ElabCred();
void ElabAFin();
void ElabDLiq();
void ElabRaRi();
void ElabFond();
void ElabTFR();
void ElabDebi();
void ElabPNet();
void ElabCEco();

void ElabFSoc(const SceltaSubP& scelta);
void ElabLeas(const SceltaSubP& scelta);


// Loads the year's stored rows of a table into TabeNota by riga (rows outside 0..maxRiga
// refused); returns whether a row was found. `sub` < 0: every sub-table.
struct RigaLetta {
    int riga, sub;
    QString des_prospetto, des_subprospetto, des_riga;
    std::array<Currency, 7> imp;
    std::array<bool, 7> nullImp;
    QString voce{};
};
QVector<RigaLetta> leggiTabella(int quadro, int prospetto, int sub);
// The amounts the user typed in the fixed rows `righe` of a table as it was stored before its
// section is computed again (read by leggiTabella), put back into the working table: the
// columns `colonne` (1..7) of each row.
void rimettiRighe(const QVector<RigaLetta>& prima, std::initializer_list<int> righe,
                  std::initializer_list<int> colonne = {1});

// The key of a balance item of one section and titolo (VoceKey text), as a row or sub-table
// built from it keeps it.
QString chiaveVoce(int sezione, const QString& titolo, const VoceBil& v);

// Placing again what a table held before its new computation (spColloca.cpp): the user's
// movements of 7.1, an item's sub-table of 14.8 and 14.9, last year's rows carried forward,
// last year's fixed-asset tables that open this year's.
// A place of the table as computed now: a row, an item's sub-table, a table of a section.
struct Posto {
    QString voce;        // the balance item it stands for (VoceKey text), else empty
    QString des;         // its description (a row's, a table's title) in its stored form
    QString blocco;      // what it is sought under first: the heading it stands under (a table
                         // per account), a table's number; else empty
    bool libero = false; // it can take something (a row without a description cannot)
};
// What is to be placed again, as it was stored.
struct DaCollocare {
    QString voce, des, blocco; // as for Posto; voce empty where it was stored without one
    QString cosa;              // what it holds, as the user is told it when it finds no place
};
// Where an entry went: its place's index in `posti`, or why it has none: its item is no longer
// in the balance (without an item: no place has its description); its item would come back
// but the table has no room left; its item's place holds another entry of the same item.
enum : int { kNonInBilancio = -1, kSenzaPosto = -2, kGiaCollocata = -3 };
// The place of an item that the build left out (no amount in either year) put back into the
// table: the index it was put at (the places from there on move one on), or kNonInBilancio or
// kSenzaPosto. Called with an entry that has a key.
using RiprendiVoce = std::function<int(const DaCollocare&)>;
// Finds each entry its place, one entry per place: an entry and a place that both have an item
// meet by the item (its place put back by `riprendi`, when given, where the build left it out),
// whatever their descriptions; otherwise by description, under the same heading (the same
// number) first, the first free place of the description taking the first entry. `posti`
// grows by the places put back; the result gives each entry's index in it or a reason above.
QVector<int> colloca(QVector<Posto>& posti, const QVector<DaCollocare>& voci,
                     const RiprendiVoce& riprendi = {});
// Tells the user (under `titolo`, after the line `intestazione`) the entries that found no
// place, with the reason and what each held. Nothing is shown when all found one.
void avvisoNonCollocati(const QVector<DaCollocare>& voci, const QVector<int>& dove,
                        const QString& intestazione, const QString& titolo);

} // namespace fer::nota
