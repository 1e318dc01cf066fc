#pragma once
// The year's register copy BilanInv.docx and the record of its pages stand or fall
// together: BilanInv.docx is always a copy whose pages the register records.
//
// "&Crea" makes and counts the copy in a folder of its own, away from the year's folder.
// Then, holding the lock of the year's register copy (".BilanInv.docx.lock" in the year's
// folder, so that two stations never record the year's copy at once):
//  1. the copy goes into the year's folder under the name ".BilanInv.nuova.docx", and beside
//     it the note ".BilanInv.docx.registrazione" says what the record is about to store (the
//     register's last page, or the block's sheets used and the year's use);
//  2. the record of the pages runs in one transaction (spBoll);
//  3. the copy is renamed BilanInv.docx, then the note goes.
// A run stopped anywhere (a crash, a power cut, the session ended) leaves at most the new
// copy and its note. The next opening of the window, and the next "&Crea", settle them by
// the register as stored: a copy whose record was committed is put in place, any other goes.
//
// Failures escape as AppError (the register cannot be read, a file, the lock among them,
// cannot be written or put in place); what a failed step leaves is settled as a stopped
// run's.
#include "documents/spBoll.h"

#include <QString>
#include <optional>

namespace fer::db {
class Connection;
}

namespace fer {

// Settles what a stopped "&Crea" left in the year's folder `folder`. Does nothing when
// nothing was left, nor while another station records the year's copy (its run settles
// its own).
void SistemaCopiaInterrotta(db::Connection& cn, const QString& folder);

enum class CopiaOutcome {
    Recorded, // the pages are recorded and `draft` is the year's copy BilanInv.docx
    Moved,    // another print recorded its pages or took the block's sheets meanwhile: nothing written
    InPlace,  // the year's copy was made meanwhile (another station): nothing written
    Busy,     // another station records the year's copy now: nothing written
};

// A numbered print from `from` ending on `lastPage` (RegistraPagbol), with its copy `draft`.
CopiaOutcome RegistraCopiaPagbol(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                 const PagbolStart& from, int lastPage, PagbolStart* now = nullptr);
// A pre-numbered print of `nPagi` sheets of `block` (RegistraBlocchi), with its copy `draft`.
CopiaOutcome RegistraCopiaBlocchi(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                  const Blocco& block, int nPagi, int residuoShown, QDate today, const QString& user,
                                  std::optional<Blocco>* now = nullptr);

} // namespace fer
