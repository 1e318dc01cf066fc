#pragma once
// The bookkeeping of the inventory register ("Libro Inventari", register '02', VAT
// activity '0') in the company database: the start page of a register numbered by the
// program (`pagbol`), the blocks of pre-numbered visaed sheets (`blocchi`) and the yearly
// use (`blcanno`).
//
// The look-ups run when the print window opens; the updates of one print run together in
// one transaction of the company connection (RegistraPagbol / RegistraBlocchi), after the
// register copy has been written. Every database failure escapes as AppError; the updates
// then leave every table as it was.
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

// The single updates (run inside the caller's transaction when one is open).
// Records `lastPage` only when the register still stands where the print started from
// (`from`: its last page then, or no row for the year): one conditional statement, so two
// prints never number the same pages. False when another print moved the register on
// meanwhile (nothing written).
bool aggiorna_Pagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage);
// Takes the block's sheets only when the block still stands as `expectedUtil` sheets used
// and at least `pages` left: one conditional statement, so two prints never take the same
// sheets. False when the block was taken, changed or removed meanwhile (nothing written).
bool aggiorna_Blocchi(db::Connection& cn, qint64 nBloc, int expectedUtil, int pages, int nUtil, int nResi);
// Writes the year's row, inserting it when the year has none (also when another station
// inserts it at the same moment).
void aggiorna_Blcanno(db::Connection& cn, int anno, int pages, QDate today, const QString& user);

enum class PagbolOutcome { Recorded, Moved };
// The last page that the register stores after a numbered print ending on `lastPage` that
// started from `from`: a print over pages already recorded never takes the register back.
int PaginaRegistrata(const PagbolStart& from, int lastPage);
// One numbered print that started from `from` and ends on `lastPage`, in one transaction:
// the register then stands at PaginaRegistrata. Moved when another print recorded its pages
// meanwhile: nothing is written and `now` (when given) gets the register as it stands.
// Throws AppError beyond 16-bit page numbers or on a database failure (nothing written).
PagbolOutcome RegistraPagbol(db::Connection& cn, int anno, const PagbolStart& from, int lastPage,
                             PagbolStart* now = nullptr);
// The message of a numbered print whose pages another print took meanwhile.
QString MsgPagbolMoved(int nIniz);
// The message of a print that finds another station recording the year's copy.
QString MsgBollOccupato();
// What a read or a record of the year's register waits for while another station holds it.
QString MsgBollAttesa(int anno);
// The question before a numbered print from `start` to `end` over pages that the register
// records already (up to `lastRecorded`).
QString MsgPagineRegistrate(int start, int end, int lastRecorded);

enum class BlocchiOutcome { Recorded, BlockGone };
// One pre-numbered print of `nPagi` pages on `block` with `residuoShown` sheets left as the
// window shows them: the block's sheets and the yearly use, in one transaction. BlockGone
// when the block no longer offers the sheets it offered at load (nothing written); `now`
// (when given) then gets the block that the search finds for the print now, if any.
// Throws AppError beyond 16-bit counts or on a database failure (nothing written).
BlocchiOutcome RegistraBlocchi(db::Connection& cn, int anno, const Blocco& block, int nPagi, int residuoShown,
                               QDate today, const QString& user, std::optional<Blocco>* now = nullptr);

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
