/*
 * Puts a layer between SQLite and its default file system that passes calls on, or refuses syncs,
 * writes and the growth of shared memory while a flag says so. SqliteDisk registers the layer
 * once, makes it the default while it lives and gives the place back at its end; xOpen pairs each
 * file with the default's own file, to which the methods forward. The flags and the count belong
 * to the process, not to an object, since open files outlive the SqliteDisk. The two functions at
 * the end copy a database and its log as they stand and open the copy.
 */
#include "support/SqliteDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace fer::test {
namespace {

std::atomic<bool> g_failSyncs{false}, g_failWrites{false};
std::atomic<int> g_failed{0};

// Also the sign that the registration has been done: null until the first SqliteDisk.
sqlite3_vfs* g_base = nullptr; // the default before ours
sqlite3_vfs g_vfs;             // ours, registered once for the process

// Our file: the default's file right after it.
struct File {
    // Must stay the first member: SQLite knows the file by this address, and of() turns that
    // address back into a File.
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
File* of(sqlite3_file* f) {
    return reinterpret_cast<File*>(f);
}
// The default's methods must be given the default's file, real(), and not the pointer SQLite
// passed in, because they read their own data behind it.
const sqlite3_io_methods* realMethods(sqlite3_file* f) {
    return of(f)->real()->pMethods;
}

int xClose(sqlite3_file* f) {
    return realMethods(f)->xClose(of(f)->real());
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return realMethods(f)->xRead(of(f)->real(), b, n, o);
}
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    if (g_failWrites) {
        ++g_failed;
        return SQLITE_FULL;
    }
    return realMethods(f)->xWrite(of(f)->real(), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 n) {
    return realMethods(f)->xTruncate(of(f)->real(), n);
}
int xSync(sqlite3_file* f, int flags) {
    if (g_failSyncs) {
        ++g_failed;
        return SQLITE_IOERR_FSYNC;
    }
    return realMethods(f)->xSync(of(f)->real(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* n) {
    return realMethods(f)->xFileSize(of(f)->real(), n);
}
int xLock(sqlite3_file* f, int l) {
    return realMethods(f)->xLock(of(f)->real(), l);
}
int xUnlock(sqlite3_file* f, int l) {
    return realMethods(f)->xUnlock(of(f)->real(), l);
}
int xCheckReservedLock(sqlite3_file* f, int* r) {
    return realMethods(f)->xCheckReservedLock(of(f)->real(), r);
}
int xFileControl(sqlite3_file* f, int op, void* a) {
    return realMethods(f)->xFileControl(of(f)->real(), op, a);
}
int xSectorSize(sqlite3_file* f) {
    return realMethods(f)->xSectorSize(of(f)->real());
}
int xDeviceCharacteristics(sqlite3_file* f) {
    return realMethods(f)->xDeviceCharacteristics(of(f)->real());
}
// Without `extend` SQLite asks just for room that is already there, so such a call goes through
// even while writes fail.
int xShmMap(sqlite3_file* f, int i, int size, int extend, void volatile** p) {
    // A full disk refuses the room of the shared-memory file as the default does: an I/O
    // error of its size, the system's error saying why.
    if (g_failWrites && extend) {
        ++g_failed;
        errno = ENOSPC;
        return SQLITE_IOERR_SHMSIZE;
    }
    return realMethods(f)->xShmMap(of(f)->real(), i, size, extend, p);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realMethods(f)->xShmLock(of(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) {
    realMethods(f)->xShmBarrier(of(f)->real());
}
int xShmUnmap(sqlite3_file* f, int del) {
    return realMethods(f)->xShmUnmap(of(f)->real(), del);
}
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return realMethods(f)->xFetch(of(f)->real(), o, n, p);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return realMethods(f)->xUnfetch(of(f)->real(), o, p);
}

// Version 3 tells SQLite that it may call the shared-memory methods (from version 2) and xFetch
// and xUnfetch (from version 3). They are forwarded directly, so the default's files must offer
// them too.
const sqlite3_io_methods kMethods = {3,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     xFetch,
                                     xUnfetch};

int xOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = of(f);
    // Cleared first, so that a null pMethods after the call reliably means that the default opened
    // nothing.
    std::memset(file->real(), 0, size_t(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, file->real(), flags, outFlags);
    // A file the default did not open has no methods: SQLite closes nothing then.
    file->base.pMethods = file->real()->pMethods ? &kMethods : nullptr;
    return rc;
}

void registerOnce() {
    // A second search made while ours is the default would find ours as its own base, and the
    // calls would go round without end.
    if (g_base) return;
    g_base = sqlite3_vfs_find(nullptr);
    // The copy brings along the default's calls that work on names, such as deleting and testing
    // for a file; just the opening is replaced below.
    g_vfs = *g_base;
    g_vfs.zName = "ferlano-disco-di-prova";
    // SQLite sets aside this many bytes for a file, and both parts must fit: with 8 for File and
    // 120 for the default, 128.
    g_vfs.szOsFile = int(sizeof(File)) + g_base->szOsFile;
    g_vfs.xOpen = xOpen;
    g_vfs.pNext = nullptr;
    sqlite3_vfs_register(&g_vfs, 0);
}

} // namespace

SqliteDisk::SqliteDisk() {
    registerOnce();
    g_failed = 0;
    // Registering a file system that is already known is allowed, and with 1 it becomes the
    // default.
    sqlite3_vfs_register(&g_vfs, 1);
}

SqliteDisk::~SqliteDisk() {
    // Both failures are switched off before the default returns, as connections opened meanwhile
    // still go through this layer.
    g_failSyncs = false;
    g_failWrites = false;
    sqlite3_vfs_register(g_base, 1);
}

void SqliteDisk::failSyncs(bool on) {
    g_failSyncs = on;
}
void SqliteDisk::failWrites(bool on) {
    g_failWrites = on;
}
int SqliteDisk::failed() const {
    return g_failed;
}

QString crashImage(const QString& file, const QString& folder) {
    QDir().mkpath(folder);
    const QString copy = QDir(folder).filePath(QFileInfo(file).fileName());
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        // QFile::copy() does not overwrite, so an earlier image must go first. An old log must go
        // even when there is no new one, or SQLite would find it beside a database it does not
        // belong to.
        QFile::remove(copy + suffix);
        if (QFileInfo::exists(file + suffix)) QFile::copy(file + suffix, copy + suffix);
    }
    // The shared-memory file is an index of the log that SQLite builds again at the opening, so it
    // is removed and not copied.
    QFile::remove(copy + QStringLiteral("-shm"));
    return copy;
}

// Each call makes the image anew, so what was written to an earlier one in the same folder is
// lost.
std::unique_ptr<db::Connection> openAfterAStop(const QString& file, const QString& folder) {
    db::ConnectionParams p;
    p.sqliteFile = crashImage(file, folder);
    return db::Connection::open(p);
}

} // namespace fer::test
