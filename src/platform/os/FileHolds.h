#pragma once
// Whether a file the program is about to replace is held by someone: open in LibreOffice, or
// one the user may not write. Every writer that puts a file in the place of one the user may
// have open or may not write asks here first (common/ReplaceAsk.h asks the user), and the
// file layer itself refuses the second kind (StagedFile.h, FileSet.h).
//
// LibreOffice marks a document it has open with a lock file beside it, ".~lock.<name>#": one
// line of fields separated by commas and ended by a semicolon (a comma, a semicolon or a
// backslash inside a field escaped by a backslash): the name of the user who opened it (as
// set in LibreOffice, often empty), his login, his computer, the date ("16.12.2026 10:15"),
// the profile's folder (a file URL). The file is another station's, read with care: only a
// regular file, not through a link, opened without waiting, of a few kilobytes; what it says
// that is not well-formed UTF-8 of printable characters is not shown, and the holder is then
// "un altro utente". A lock file says only that someone opened the document: whether that
// LibreOffice still runs (a crashed one leaves its lock) cannot be known from another station,
// so the user decides. On this computer, a lock of this user's whose LibreOffice (the office
// process of its profile) no longer runs is told apart as left over, as LibreOffice itself
// tells its own lock after a crash; only such a lock is ever removed by the program.
//
// A file the user may not write (his own without the write right, another user's that does
// not let him write it) is not replaced: in a folder he may write, a rename would put his file
// in its place, owner and rights changing with it, behind its owner's back. The check is that
// of the file's rights for this user: the system's (access(2)), and for the superuser, whom
// the system lets write everything, the rights the file's mode gives his class (owner, group,
// others), as a write-protected file means them.
//
// Nothing throws; nothing here opens the file itself, nor waits on what stands in its place.
#include "platform/os/DiskFault.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fer::os {

// What LibreOffice's lock file beside a document says of who opened it, and when.
struct OfficeLock {
    QString user;    // the name set in LibreOffice, else the login; empty when not readable
    QString host;    // his computer; empty when not readable
    QString login;   // his login; empty when not readable
    QDateTime since; // when he opened it; invalid when not readable
    QString profile; // the folder of his LibreOffice profile, as a file URL; empty when not readable
    // The lock is of this computer and of this user, and no LibreOffice of its profile runs
    // here: nobody has the document open through it (officeLock sets it; the parser cannot know).
    bool leftOver = false;
    // "Mario Rossi (computer pc-01)", "Mario Rossi", or "un altro utente".
    QString who() const;
    // "il 16/12/2026 alle 10:15"; empty when the lock file says no readable date.
    QString when() const;
};

// LibreOffice's lock file of `file`: ".~lock." + its name + "#" in its folder.
QString officeLockPath(const QString& file);
// Who opened `file` in LibreOffice, as its lock file says, and whether the lock is left over;
// nothing when no lock file (of any kind: a link, a pipe there count as one, and are neither
// followed nor opened) stands beside it.
std::optional<OfficeLock> officeLock(const QString& file);
// The lock file's text as LibreOffice writes it (the fields read from it, as above).
OfficeLock parseOfficeLock(const QByteArray& text);
// Whether a LibreOffice whose profile is `profile` (a file URL) runs on this computer as this
// user: an office process of his whose profile is that one, or one whose profile cannot be
// told. No process list to read counts as running.
bool officeRunningHere(const QString& profile);
// Removes the lock file beside `file` when it is left over (read again now): whether it went.
bool removeLeftOverOfficeLock(const QString& file);

// Why the user may not replace the file at `file`: a regular file there that he may not write
// ("manca il permesso di scrittura (il file è di sola lettura)", "... (il file è dell'utente
// mario)"; its mode and owner as the detail); no fault when he may, or when no regular file
// is there (nothing, a link or a pipe in its place, which a rename replaces untouched).
DiskFault replaceRefusal(const QString& file);

// A file that is held: open in LibreOffice, or refused.
struct FileHold {
    QString file;
    std::optional<OfficeLock> lock;
    DiskFault refusal;
};
// The files of `files` that are held, in their order.
QList<FileHold> fileHolds(const QStringList& files);

} // namespace fer::os
