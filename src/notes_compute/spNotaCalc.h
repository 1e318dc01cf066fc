#pragma once
// The notes computation: the tables (prospetti) of one section (quadro) of the Nota
// Integrativa of the open year, computed from the CEE balance (bilcee), the accounts behind
// its items (tempcee, pdc, pdcdes), the fixed-asset register (beniamm, ammort, ammdit,
// cespiti) and last year's tables, and stored in notaimp on the company connection g_cnDitt.
//
// Questions and warnings go through the prompt service (MsgBox); the pick-one dialog of
// sections 16 and 19 is reached through the chooser installed by RegisterNotesCompute().
//
// Failures: every database failure escapes as AppError. A section's computation is one
// transaction under the section's lock: a failure or a cancelled choice leaves the section's
// stored rows as they were. Nothing in it waits for a person: every question the section
// needs (the carry-forward, the data source, the mastro totals, the due date or contract of
// sections 16 and 19) is asked before the transaction begins, and the warnings of the
// computation are shown, in the order they arose, once it has committed.
#include "common/SaveGuard.h"
#include "types/Currency.h"

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace fer {

namespace db {
class Connection;
}

// One row of the working table.
struct RigaNota {
    QString des_riga;
    std::array<Currency, 7> imp{}; // imp1..imp7 at 0..6
    QString voce{}; // the balance item the row was built from (VoceKey text), else empty
};

// One entry of the sub-table titles.
struct VoceSubP {
    QString des_voce;
    Currency imp_corr;
    Currency imp_prec;
};

constexpr int kRigheNota = 150; // rows 1..150 of a table; 151 is the rounding row
constexpr int kVociSubP = 20;   // sub-tables 1..20

// The computation state shared by every routine of the computation.
struct NotaCalc {
    std::array<RigaNota, kRigheNota + 1> TabeNota{}; // rows 0..150
    std::array<VoceSubP, kVociSubP + 1> TabeSubP{};  // entries 0..20
    qint16 QuadCorr = 0, ProsCorr = 0, SubPCorr = 0;
    QString TitoPros, TitoSubP;
    qint16 ContRiga = 0;
    qint16 SeziCEE = 0;
    QString TitoCEE;
    qint16 SotTCEE = 0;
    QString FontDati;
    qint32 RispPrec = 0;
    qint32 RispMast = 0;
    bool ProsTrov = false;
    qint32 ArroImp6 = 0, ArroImp7 = 0;
    Currency TotaChiu;
    QString ValuCorr, ValuPrec;
    qint16 VoceCorr = 0;
};

// The one state of the program's computation.
NotaCalc& notaCalc();

// Computes section `quadro` (1..20) of the year g_Annc. Returns false when the user
// cancelled a choice (nothing changed), true otherwise (also when nothing was written because
// the stored sub-table chosen in section 16 or 19 was changed meanwhile elsewhere: the user is
// told, and the section is to be shown as stored). Throws AppError on failures (a section
// outside 1..20 before anything is read or written). With `seNonCalcolato` the section is
// computed only when its table 1 has no stored row (tested under the lock below: a section
// that another station has just computed is left as it is, but for the due date or contract
// the user has given, which is stored in it).
bool ElabQuad(qint16 quadro, bool seNonCalcolato = false);

// The lock of the notes tables of year `anno` and section `quadro`, for the open transaction
// that takes it: the computation of a section and the save of one of its tables hold it
// until they commit, so that on a server another station's computation or save of the same
// section waits for them and never stores its rows beside theirs. A wait that the server
// ends (its statement time limit) fails with a message that names the section.
SaveLock bloccoQuadroNota(int anno, int quadro);

// Writes rows of `notaimp`, in one statement or a few: `values` holds the rows one after the
// other, each anno, quadro, prospetto, des_prospetto, sub_prospetto, des_subprospetto, riga,
// des_riga, imp1 to imp7 and voce (the item a row was built from: a text, or null).
void scriviRigheNota(db::Connection& c, const QVariantList& values);
// The same as the statements that write them, for the commit of a unit.
QList<db::Statement> righeNotaDaScrivere(const db::Connection& c, const QVariantList& values);

// The pick-one dialog of sections 16 and 19 as the computation asks it.
struct SlctRequest {
    QString caption;  // window caption
    QString label;    // caption of lblSlct
    int datatype = 0; // txtSlct: datatype, maxlength, inputmask, informat/outformat
    int maxlength = 0;
    QString inputmask;
    QString format;
    QString widthText;   // the text whose width sizes txtSlct
    QStringList entries; // the stored sub-tables, as the list shows them
    QStringList values;  // what choosing each entry puts in the field (none: the entry itself)
    QString help;        // the help line: what the dialog asks for
    QString text;        // what the field holds when the dialog opens (a text refused, to correct)
};
// What the dialog ended with: the field's text, and the list entry chosen when the field
// still holds what choosing it put there (-1 when the user typed the text).
struct SlctAnswer {
    QString text;
    int entry = -1;
    SlctAnswer(QString t = QString(), int e = -1) : text(std::move(t)), entry(e) {}
};
// The answer confirmed, or nothing when the user cancelled.
using SlctChooser = std::function<std::optional<SlctAnswer>(const SlctRequest&)>;
void setSlctChooser(SlctChooser chooser);

// Helpers of the store, shared with the notes tables: a text is blank when empty or when
// its first five characters are blanks; the stored form of a text (trimmed, apostrophes as
// backticks, cut to `width`).
bool isBlankText(const QString& text);
QString storedText(const QString& text, int width);
// The stored form of a sub-table's title (80 characters): as storedText, except that a
// leasing contract (section 19) keeps its leading blanks, since its number stands in
// characters 1-20 and the leased asset from 21 (a contract without a number keeps the
// blanks of its number, so that the asset is read back as the asset).
QString storedSubTitle(int quadro, const QString& text);
// The amounts of the notes tables that carry decimals, two as stored: the dividend per share
// of 14.8 (rows 4 and 10, second amount) and the tax rates of 15.9 and 15.10 (row 1, first
// and second amounts); `colonna` 1 to 7. Every other amount is stored in whole units.
bool isDecimalAmount(int quadro, int prospetto, int riga, int colonna);
// An amount as stored: whole units (halves away from zero), or two decimals where it carries them.
Currency storedAmount(Currency c, bool decimali);

} // namespace fer
