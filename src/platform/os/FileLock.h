#pragma once
// A lock file in a folder that several stations share (the documents folder that every
// station of an office mounts): whoever holds it holds the system's lock on the file (a lock
// of the open file, not of the process), for as long as it works, however long that is; the
// system lets it go when the holder ends, in any way (a crash, SIGKILL; for a share, when the
// file server learns that the station stopped). So the lock of a station that works is never
// taken from it, and the lock of one that stopped is free at once: no time makes a lock
// stale.
//
// The file stands only while it is held: the holder removes it when it lets go, and a file
// that a stopped holder left is taken and removed by the next that comes. It says who holds
// it (process id, program, computer: a line each, as the lock files of earlier versions of
// the program did; a file that an earlier version holds, with its own kind of lock, is held).
//
// A lock file may rather keep a note of its holders' (FileSet.h: the files of a set published
// together): taking it writes nothing into it, so that each holder reads what the last one
// left there, and a holder that lets it go (letGo()) leaves it for the next.
//
// What is written into the file (who holds it, the note) goes in place only into a regular
// file of the user's own that has no other name (one link): the one the program made. A file
// of another user's, or one with another name too (a hard link put in its place: a colleague's
// document, a file of a backup snapshot), is never written into: once its lock is taken, a
// new file of the user's, locked before it takes the name, is written and renamed over it,
// so that the other name keeps its file as it was; one that the user may not write (FileHolds.h)
// is not replaced either, and the note is refused with why.
//
// The folder must let its files be locked (a local disk; NFS with its lock service; SMB): a
// folder that refuses locks is told (Refused), never taken as free. Nothing throws.
#include "platform/os/DiskFault.h"

#include <QByteArray>
#include <QString>

namespace fer::os {

class FileLock {
public:
    enum class State {
        Taken,   // held by this object
        Held,    // another holds it (another station, or another lock of this program)
        Refused, // the file cannot be made or locked (fault says why)
    };

    enum class Holds {
        Holder, // who holds it, written as it is taken
        Note,   // the holder's note: kept as it stands when taken, read and written by the holder
    };

    explicit FileLock(QString path, Holds holds = Holds::Holder);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock when nobody holds it, without waiting; Taken when it is held already.
    State tryTake();
    // Removes the file (the user's own with one link: see above) and lets the lock go
    // (nothing when not taken).
    void release();
    // Lets the lock go and leaves the file, unheld, for the next that comes (what it marks
    // still stands: a staging folder that could not be removed).
    void letGo();
    bool isTaken() const { return m_fd >= 0; }
    // The note the file holds (Holds::Note, taken): what the holder wrote, or one that stopped
    // left; at most `limit` bytes read.
    QByteArray note(qint64 limit) const;
    // Writes `bytes` as the whole note (taken), `durable`: synced through the disk calls
    // (StagedFile.h): in place into the user's own file with one link, else as a new file
    // renamed over the one held (see the top of this file). No fault when written; else why
    // not, what stood there as it was (a write in place that failed half-way holds `bytes` in
    // part).
    DiskFault setNote(const QByteArray& bytes, bool durable = true);
    // Whether the last Refused came from the folder, which does not let its files be locked
    // (the file itself could be opened).
    bool locksRefused() const { return m_locksRefused; }
    const QString& path() const { return m_path; }
    // Why the last Refused: its cause in Italian (what stands in the file's place, or the
    // system's error), the system's own words for a detail line.
    const DiskFault& fault() const { return m_fault; }

private:
    QString m_path;
    Holds m_holds = Holds::Holder;
    int m_fd = -1;
    bool m_own = false; // the file held is a regular file of the user's with one link
    bool m_locksRefused = false;
    DiskFault m_fault;

    // Puts a new file holding `bytes` in the place of the file held, and holds it instead
    // (`durable`: synced before the rename, both through the disk calls).
    DiskFault replaceHeld(const QByteArray& bytes, bool durable);
};

// The system's lock of the whole file open as `fd`, taken without waiting: a lock of the open
// file, let go when its last descriptor closes, however the program ends (the process's lock
// where the system has none); `exclusive` for writing (the file open for writing), else
// shared. 0, or the system's error (EAGAIN or EACCES: another holds it).
int lockOpenFile(int fd, bool exclusive);
// Whether the error of a lock taken without waiting says that another holds it.
bool heldElsewhere(int error);
// Whether the open file `fd` is still the file named `name` (not removed, nor replaced by
// another, meanwhile): what a lock holds is only the file that bears the name.
bool stillNamed(int fd, const QByteArray& name);

// Removes the lock file `path` when nobody holds it (its holder stopped): whether it went.
// What stands in its place and is no file (a link, a pipe, a device) is neither opened nor
// waited on, and stays.
bool removeUnheldLock(const QString& path);

} // namespace fer::os
