#pragma once
// The bookkeeping of the inventory register ("Libro Inventari", register '02', VAT
// activity '0') in the company database: the start page of a register numbered by the
// program (`pagbol`), the blocks of pre-numbered visaed sheets (`blocchi`) and the yearly
// use (`blcanno`).
//
// The look-ups run when the print window opens; the updates of one print run together in
// one transaction of the company connection (RegistraPagbol / RegistraBlocchi), after the
// register copy has been written, under a lock of the year that every print of the year
// takes: a year's print is recorded once, by the first print, whatever the documents folder
// of the station (the register keeps the print's mark with its row of the year), and printed
// again only by a user who saw the prints recorded and asked for it, while they stand as seen.
// Every database failure escapes as AppError; the updates then leave every table as it was.
#include "types/DateValue.h"

#include <QString>
#include <functional>
#include <optional>

namespace fer::db {
class Connection;
}

namespace fer {

// The register's next page in the year and its heading, as read.
struct PagbolStart {
    int nIniz = 1;               // last page used + 1, 1 when the year has no row
    QString sInte;               // heading, empty when none
    std::optional<int> lastPage; // the last page read; none when the year had no row
};
// Start-page lookup. Throws AppError when the year's row holds no last page.
PagbolStart cerca_Pagbol(db::Connection& cn, int anno);

// The visaed block chosen for a print.
struct Blocco {
    qint64 nBloc = 0;    // the row key
    int nUtil = 0;       // sheets used (0 when none recorded)
    int residuo = 0;     // sheets left
    QDate dataVidim;     // visa date
    QString soggetto;    // visa office
    int primoFoglio() const { return nUtil + 1; } // first sheet of this print
};
// Block search: the oldest visaed block whose sheets left cover `pages`.
std::optional<Blocco> cerca_Blocchi(db::Connection& cn, int pages);

// The mark of a print, which its record stores with the register's row of the year
// (`id_stampa`, `stampa_dal`, `stampa_al` of `pagbol` or `blcanno`): its id, named by the
// note beside its copy (spBollCopia.h), and the pages, or the block's sheets, that it took.
struct MarcaStampa {
    QString id; // empty: no mark
    int dal = 0, al = 0;
};

// A print of the year that the register records with its mark: the year's balance is on the
// register, whatever documents folder holds its copy. A year may be printed again (its copy
// taken away, the balance corrected): every print keeps its own record (`bolstampe`), the
// year's row of `pagbol` or `blcanno` the last one's mark. The record of a print keeps the
// login that recorded it (`g_Login`, its first kLoginStampa characters) and the moment, by the
// archive's clock (UTC), written by the insert itself; the records of the prints that an
// earlier version kept on the year's rows alone have neither.
inline constexpr int kLoginStampa = 64;
struct StampaRegistrata {
    QString id;             // its mark
    bool blocchi = false;   // on pre-numbered sheets (`blcanno`), else numbered (`pagbol`)
    std::optional<int> dal; // its first page or sheet; none when recorded without it
    int al = 0;             // its last page or sheet
    QDate data;             // the day of a pre-numbered print, when recorded
};
// The prints of the year `anno` that the register records, the earliest first (those that an
// earlier version recorded on the year's rows alone come first).
QList<StampaRegistrata> StampeRegistrateAnno(db::Connection& cn, int anno);
// Their marks, in their order: what a station saw of the year's prints.
QStringList MarcheStampe(const QList<StampaRegistrata>& stampe);
// The last print of the year `anno` that the register records, if any.
std::optional<StampaRegistrata> StampaRegistrataAnno(db::Connection& cn, int anno);
// What a station is asked when the register records the year's prints and the year's copy is
// not where this station expects it (`copy`): whether to print the year again on the pages
// after those recorded (Sì), or to record nothing (No). With `perche` (why the year cannot be
// printed here: its balance document missing) it is told so instead, nothing asked.
QString MsgStampaRegistrata(const QList<StampaRegistrata>& stampe, int anno, const QString& copy,
                            const QString& perche = QString());
QString MsgStampaRegistrata(const StampaRegistrata& s, int anno, const QString& copy,
                            const QString& perche = QString());
// What the register records of a print: "le pagine dalla 53 alla 55", "i fogli prenumerati
// dal 31 al 33".
QString PagineStampa(const StampaRegistrata& s);
// What the wait for another station's record of the year's register awaits.
QString MsgBollInRegistrazione(int anno);

// The single updates (run inside the caller's transaction when one is open), with the mark
// of the print (none when its id is empty).
// Records `lastPage` only when the register still stands where the print started from
// (`from`: its last page then, or no row for the year): one conditional statement, so two
// prints never number the same pages. False when another print moved the register on
// meanwhile (nothing written).
bool aggiorna_Pagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage,
                     const MarcaStampa& stampa = {});
// Takes the block's sheets only when the block still stands as `expectedUtil` sheets used
// and at least `pages` left: one conditional statement, so two prints never take the same
// sheets. False when the block was taken, changed or removed meanwhile (nothing written).
bool aggiorna_Blocchi(db::Connection& cn, qint64 nBloc, int expectedUtil, int pages, int nUtil, int nResi);
// Writes the year's row, inserting it when the year has none (also when another station
// inserts it at the same moment).
void aggiorna_Blcanno(db::Connection& cn, int anno, int pages, QDate today, const QString& user,
                      const MarcaStampa& stampa = {});

// YearRecorded: the register records prints of the year other than those the user saw
// (`viste`, their marks: none for a year not printed yet), read again under the year's lock
// inside the record's transaction: nothing written.
enum class PagbolOutcome { Recorded, Moved, YearRecorded };
// The last page that the register stores after a numbered print ending on `lastPage` that
// started from `from`: a print over pages already recorded never takes the register back.
int PaginaRegistrata(const PagbolStart& from, int lastPage);
// One numbered print that started from `from` and ends on `lastPage`, in one transaction
// under the year's lock (two stations never record the year's print at once, in either
// mode): the register then stands at PaginaRegistrata, and the print's mark (when given) is
// kept with its pages. Moved when another print recorded its pages meanwhile: nothing is
// written and `now` (when given) gets the register as it stands. Throws AppError beyond
// 16-bit page numbers or on a database failure (nothing written), db::WaitEnded when the wait
// for another station's record is given up or too long.
PagbolOutcome RegistraPagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage,
                             PagbolStart* now = nullptr, const MarcaStampa& stampa = {},
                             const QStringList& viste = {});
// The message of a numbered print whose pages another print took meanwhile.
QString MsgPagbolMoved(int nIniz);
// The question before a numbered print from `start` to `end` over pages that the register
// records already (up to `lastRecorded`).
QString MsgPagineRegistrate(int start, int end, int lastRecorded);
// The question before a numbered print from `start`, above the next page of the register as
// read (`from`): the pages it would leave out.
QString MsgPagineSaltate(const PagbolStart& from, int start);
// The question before a numbered print of `pages` pages (0: not counted) from `start` on the
// register as read (`from`), when it does not go on from the register's next page: the pages
// it would print again or leave out. Empty when it goes on from there.
QString DomandaPaginaIniziale(const PagbolStart& from, int start, int pages);

// The register's page numbers are 16-bit in the archive: a numbered print ends on this page
// at the latest.
inline constexpr int kUltimaPaginaRegistro = 32767;
// The highest start page of a numbered print of `pages` pages (0: not counted, one at least).
int PaginaInizialeMassima(int pages);
// The refusal of a start page that is no whole number from 1 to PaginaInizialeMassima(pages).
QString MsgPaginaIniziale(int pages);

enum class BlocchiOutcome { Recorded, BlockGone, YearRecorded };
// One pre-numbered print of `nPagi` pages on `block` with `residuoShown` sheets left as the
// window shows them: the block's sheets and the yearly use, in one transaction under the
// year's lock. BlockGone when the block no longer offers the sheets it offered at load
// (nothing written); `now` (when given) then gets the block that the search finds for the
// print now, if any. YearRecorded as for RegistraPagbol. Throws as RegistraPagbol.
BlocchiOutcome RegistraBlocchi(db::Connection& cn, int anno, const Blocco& block, int nPagi, int residuoShown,
                               QDate today, const QString& user, std::optional<Blocco>* now = nullptr,
                               const MarcaStampa& stampa = {}, const QStringList& viste = {});

// The points of a print where a test stops the program (the copy about to be counted, the
// record of its pages before its commit, the copy put in place): the hook, when one is set,
// runs there. The program sets none.
void setBollStepHook(std::function<void(const char* point)> hook);
void BollStep(const char* point);

// The message of a pre-numbered print without a usable block.
QString MsgNoBlocchi();
// The message of a pre-numbered print of `nPagi` pages whose sheets another print took
// meanwhile: where the register continues now (`now`), or that no block has the sheets.
QString MsgBlocchiMoved(const std::optional<Blocco>& now, int nPagi);

} // namespace fer
