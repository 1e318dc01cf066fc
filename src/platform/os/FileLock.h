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
    // Removes the file and lets the lock go (nothing when not taken).
    void release();
    // Lets the lock go and leaves the file, unheld, for the next that comes (what it marks
    // still stands: a staging folder that could not be removed).
    void letGo();
    bool isTaken() const { return m_fd >= 0; }
    // The note the file holds (Holds::Note, taken): what the holder wrote, or one that stopped
    // left; at most `limit` bytes read.
    QByteArray note(qint64 limit) const;
    // Writes `bytes` as the whole note (taken): 0, or the system's error.
    int setNote(const QByteArray& bytes);
    const QString& path() const { return m_path; }
    // Why the last Refused: its cause in Italian (what stands in the file's place, or the
    // system's error), the system's own words for a detail line.
    const DiskFault& fault() const { return m_fault; }

private:
    QString m_path;
    Holds m_holds = Holds::Holder;
    int m_fd = -1;
    DiskFault m_fault;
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
