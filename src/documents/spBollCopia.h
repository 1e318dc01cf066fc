#pragma once
// The year's register copy BilanInv.docx and the record of its pages stand or fall
// together: BilanInv.docx is always a copy whose pages the register records.
//
// "&Crea" makes and counts the copy in a folder of its own, away from the year's folder.
// Then, holding the lock of the year's register copy (".BilanInv.docx.lock" in the year's
// folder, platform/os/FileLock.h: two stations never record the year's copy at once, the lock
// of a station that works is never taken from it, and the lock of one that stopped is free at
// once):
//  1. the copy goes into the year's folder under the name ".BilanInv.nuova.docx", and beside
//     it the note ".BilanInv.docx.registrazione" says what the record is about to store (the
//     register's last page, or the block's sheets used and the year's use) and the mark of
//     this print, which the record stores with the register's row of the year (`id_stampa`
//     of `pagbol` or `blcanno`, with the pages or sheets it took); both are on the disk
//     (synced, their folder too) before:
//  2. the record of the pages runs in one transaction (spBoll), which records nothing when
//     the register records a print of the year already: the lock above is the documents
//     folder's, and a station whose documents folder is another's (set up before the office
//     shared its folder, or by mistake) finds its copy missing, not the year unprinted;
//  3. the copy is renamed BilanInv.docx (its folder synced, platform/os/StagedFile.h
//     placeFile), then the note goes. A disk that refuses the rename leaves the recorded copy
//     aside with its note, put in place at the next opening; one that fails the folder's sync
//     after it leaves the note, which puts the copy back should its name be lost: either is
//     told, the pages being recorded, the disk's cause in Italian (platform/os/DiskFault.h)
//     and its own words on a detail line. The settling below puts a copy in place alike,
//     over whatever file has the year's copy's name then (the copy of recorded pages is the
//     year's), but not over one that is held (platform/os/FileHolds.h): a file the user may
//     not write is never replaced, and one that LibreOffice's lock file says is open only on
//     the user's word, asked as every writer asks (common/ReplaceAsk.h); otherwise the copy
//     stays aside with its note, and the next settling asks again.
// Only a regular file is the year's copy: a link in its place, whatever it names, is neither
// taken for it nor written through, and "&Crea" records nothing while one stands there.
// A run stopped anywhere (a crash, a power cut, the session ended) leaves at most the new
// copy, its note (or the temporaries of their writing) and the lock's file. The next opening
// of the window, and the next "&Crea", settle them by the register as stored: a copy whose
// own record was committed (the register carries its mark) is put in place, any other goes,
// whatever another print recorded meanwhile (beside a note of an earlier version, which names
// no mark, the copy goes when a print that marks its record recorded the year); and the lock
// files that earlier versions of the program left behind go with it, and what the stopped run
// left half-written once its writer ended (as every file's temporaries go).
// A record whose COMMIT went out and whose outcome the archive did not tell ("Annulla" on its
// wait, the wait's limit, a lost link; on a file, a COMMIT that the disk failed) leaves its
// copy aside, its note naming the record's unit: while the server still carries that unit
// out, or while the disk still fails what would decide a file's (db::Connection::
// decideFileUnits), the copy stays aside and "&Crea" records nothing; once the unit has an
// outcome, the settling above puts the copy in place or removes it, and says which (the window
// watches the unit while it stays open).
//
// While another station holds the lock, "&Crea" waits for it as a statement waits for
// another station (platform/db/LockWait.h: the wait window after a moment, naming the
// register of the year, "Annulla" that gives it up; the statement limit of the connection
// ends it); the opening of the window does not wait (what the holder left is its own to
// settle).
//
// Failures escape as AppError (the register cannot be read, a file, the lock among them,
// cannot be written or put in place; db::WaitEnded when the wait for the lock was given up or
// lasted past its limit); what a failed step leaves is settled as a stopped run's, unless the
// step's outcome is not known (above).
#include "documents/spBoll.h"
#include "platform/os/DiskFault.h"
#include "types/AppError.h"

#include <QString>
#include <optional>

namespace fer::db {
class Connection;
}

namespace fer {

struct ReplaceConsent;

// Settles what a stopped "&Crea" left in the year's folder `folder`. Does nothing when
// nothing was left, nor while another station records the year's copy (its run settles
// its own).
// What the settling of a stopped run's copy did with a copy whose outcome its user was told
// was not known: None (no such copy: nothing to tell), Placed (its record was committed: it is
// the year's copy), Removed (it was not: the copy went), Pending (the server still carries
// the record out: the copy stays aside); and for any copy of recorded pages, Held (the file
// in the year's copy's place is held, and the copy stays aside with its note: the user may not
// write that file, or did not agree to replace it while it may be open in LibreOffice).
// A copy put in place whose folder's sync failed keeps its note, to be put back should its
// name be lost: `notSure` (when given) gets why, for MsgCopiaSistemata.
// With `title` (the window's), a copy of recorded pages whose place is held goes in place only
// on the user's word, asked with the lock free (another station's print is not held up by the
// question; the file is checked again under the lock); without it nothing is asked and the
// copy stays aside (Held). `consent` (when given) gets the user's answer when the copy took
// its place on it, for ReplacedWhileOpen (common/ReplaceAsk.h).
enum class SospesaOutcome { None, Placed, Removed, Pending, Held };
SospesaOutcome SistemaCopiaInterrotta(db::Connection& cn, const QString& folder,
                                      os::DiskFault* notSure = nullptr, const QString& title = QString(),
                                      ReplaceConsent* consent = nullptr);
// The unit of the record of the copy kept aside in `folder` because its outcome was not
// known when "&Crea" ended; -1 when none is.
qint64 BollCopiaSospesa(const QString& folder);
// What "&Crea" says while a copy is kept aside, and what the window says once it is settled;
// with `notSure`, that the copy put in place has its name but the disk did not make it sure
// (for None, a stopped run's copy or one that the disk refused its name, only that is said);
// for Held, that the pages are recorded and where their copy waits.
QString MsgCopiaInSospeso();
QString MsgCopiaSistemata(SospesaOutcome o, const QString& folder, const os::DiskFault& notSure = {});
// The failure `e` of a step of "&Crea" before the record, its words saying that nothing was
// recorded.
AppError NullaRegistrato(const AppError& e);
// What follows the words of a record whose outcome is not known: where its copy waits.
QString MsgCopiaDaParte();

enum class CopiaOutcome {
    Recorded,        // the pages are recorded and `draft` is the year's copy BilanInv.docx
    RecordedAside,   // the pages are recorded, and the disk refused the copy its name: it stays
                     // aside with its note, and goes in place at the next opening
    RecordedNotSure, // the pages are recorded and the copy has its name, but the sync of its
                     // folder failed: its note stays, to put it back should the name be lost
    Moved,           // another print recorded its pages or took the block's sheets meanwhile: nothing written
    InPlace,         // the year's copy was made meanwhile (another station): nothing written
    YearRecorded,    // the register records prints of the year other than those the user saw
                     // (StampeRegistrateAnno), and the year's copy is not in `folder`: nothing written
};
// What the user is told of a recorded print whose copy the disk did not take as asked
// (RecordedAside, RecordedNotSure; empty otherwise): `pagine` as PagineStampa says them, `why`
// what the disk refused (its cause, the system's words on a detail line).
QString MsgCopiaRegistrata(CopiaOutcome o, const QString& folder, const QString& pagine,
                           const os::DiskFault& why);

// A numbered print from `from` of the pages `firstPage` to `lastPage` (RegistraPagbol), with
// its copy `draft`, after the year's prints `viste` that its user saw (none: the year's first
// print). `disco` (when given) gets what the disk refused when the copy did not take its name
// as asked; with InPlace, what it did not confirm of a stopped run's copy put in place then
// (MsgCopiaSistemata).
CopiaOutcome RegistraCopiaPagbol(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                 const PagbolStart& from, int firstPage, int lastPage,
                                 PagbolStart* now = nullptr, const QStringList& viste = {},
                                 os::DiskFault* disco = nullptr);
// A pre-numbered print of `nPagi` sheets of `block` (RegistraBlocchi), with its copy `draft`,
// as RegistraCopiaPagbol.
CopiaOutcome RegistraCopiaBlocchi(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                  const Blocco& block, int nPagi, int residuoShown, QDate today,
                                  const QString& user, std::optional<Blocco>* now = nullptr,
                                  const QStringList& viste = {}, os::DiskFault* disco = nullptr);

} // namespace fer
