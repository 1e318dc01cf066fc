#pragma once
// A disk that fails under SQLite: a file system of SQLite's own (sqlite3_vfs_register) that
// wraps the default one and passes every call through, but fails the calls a test names as a
// failing disk fails them: the syncs (fsync answering EIO: SQLITE_IOERR_FSYNC) or the writes
// (ENOSPC: SQLITE_FULL; and the room a shared-memory file takes as it grows, at the opening of
// an archive, an I/O error of its size whose system error is ENOSPC). While an object lives it is SQLite's default, so that every
// connection opened meanwhile goes through it (the program's connections are opened by name);
// the connections stay on it afterwards, and it stays registered for the process, passing
// every call through.
//
// What the disk holds at a moment, as the program's stop (a crash, SIGKILL, a power cut after
// the disk caught up) leaves it, is a copy of the database and of its log: crashImage().
#include "platform/db/Connection.h"

#include <QString>
#include <memory>

namespace fer::test {

class SqliteDisk {
public:
    SqliteDisk();
    ~SqliteDisk();
    SqliteDisk(const SqliteDisk&) = delete;
    SqliteDisk& operator=(const SqliteDisk&) = delete;

    // From now on the syncs of every file fail (or no longer do).
    void failSyncs(bool on);
    // From now on the writes of every file fail as on a full disk (or no longer do), and the
    // shared-memory files cannot grow.
    void failWrites(bool on);
    // The calls failed since the object was made.
    int failed() const;
};

// Copies the SQLite file `file` and its log (`file`-wal, when there is one) as they stand into
// `folder`, under the same name, as a stop of the program leaves them for its next run; the
// copy of `file`.
QString crashImage(const QString& file, const QString& folder);
// A connection on the crash image of `file` made now in `folder`: the archive as the program's
// next run opens it after a stop at this moment.
std::unique_ptr<db::Connection> openAfterAStop(const QString& file, const QString& folder);

} // namespace fer::test
