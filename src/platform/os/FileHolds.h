#pragma once
// Whether a file the program is about to replace is held by someone: open in LibreOffice, or
// one the user may not write. Every writer that puts a file in the place of one the user may
// have open or may not write asks here first (common/ReplaceAsk.h asks the user), and the
// file layer itself refuses the second kind (StagedFile.h, FileSet.h).
//
// LibreOffice marks a document it has open with a lock file beside it, ".~lock.<name>#": one
// line of fields separated by commas and ended by a semicolon (a comma, a semicolon or a
// backslash inside a field escaped by a backslash): the name of the user who opened it (as
// set in LibreOffice, often empty), his login, his computer, the date, the profile's folder. The file is
// another station's, read with care: only a regular file, not through a link, opened without
// waiting, of a few kilobytes; what it says that is not well-formed UTF-8 of printable
// characters is not shown, and the holder is then "un altro utente". A lock file says only
// that someone opened the document: whether that LibreOffice still runs (a crashed one leaves
// its lock) cannot be known from another station, so the user decides.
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

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fer::os {

// What LibreOffice's lock file beside a document says of who has it open.
struct OfficeLock {
    QString user; // the name set in LibreOffice, else the login; empty when not readable
    QString host; // his computer; empty when not readable
    // "Mario Rossi (computer pc-01)", "Mario Rossi", or "un altro utente".
    QString who() const;
};

// LibreOffice's lock file of `file`: ".~lock." + its name + "#" in its folder.
QString officeLockPath(const QString& file);
// Who has `file` open in LibreOffice; nothing when no lock file (of any kind: a link, a pipe
// there count as one, and are neither followed nor opened) stands beside it.
std::optional<OfficeLock> officeLock(const QString& file);
// The lock file's text as LibreOffice writes it (the fields read from it, as above).
OfficeLock parseOfficeLock(const QByteArray& text);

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
