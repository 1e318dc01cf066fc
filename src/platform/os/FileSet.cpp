#include "platform/os/FileSet.h"

#include "platform/os/FileHolds.h"
#include "platform/os/FileLock.h"
#include "platform/os/RunFolder.h"
#include "platform/os/SharedMode.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <sys/stat.h>

namespace fer::os {
namespace {

const QString kLockEnd = QStringLiteral(".lock");

bool lstatOf(const QString& path, struct stat& st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

bool exists(const QString& path) {
    struct stat st {};
    return lstatOf(path, st);
}

bool isFolder(const QString& path) {
    struct stat st {};
    return lstatOf(path, st) && S_ISDIR(st.st_mode);
}

// Whether nothing in the folder (nor the folder) changed for an hour: a staging folder of an
// earlier version, which held no lock, is nobody's then.
bool untouched(const QString& folder) {
    const time_t before = std::time(nullptr) - kUnlockedLeftoverSeconds;
    struct stat st {};
    if (!lstatOf(folder, st) || st.st_mtime >= before) return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (lstatOf(it.next(), st) && st.st_mtime >= before) return false;
    return true;
}

} // namespace

void removeEndedSets(const QString& folder, const QString& stem) {
    const QDir dir(folder);
    const QString head = stem + QLatin1Char('-');
    const QString pattern = head + QString(kRandomPartLength, u'?');
    for (const QString& name :
         dir.entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isRandomPart(QStringView(name).mid(head.size()))) continue;
        const QString path = dir.filePath(name), lockPath = path + kLockEnd;
        if (exists(lockPath)) {
            // A set of this version: its writer ended when its lock is free.
            FileLock lock(lockPath);
            if (lock.tryTake() != FileLock::State::Taken) continue;
            removeFolderTree(path);
            lock.release();
        } else if (untouched(path)) {
            removeFolderTree(path);
        }
    }
    // The lock of a set whose writer ended after its folder went.
    for (const QString& name : dir.entryList({pattern + kLockEnd}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (isRandomPart(QStringView(name).mid(head.size(), kRandomPartLength)) &&
            !exists(path.chopped(kLockEnd.size())))
            removeUnheldLock(path);
    }
}

FileSet::FileSet(const QString& folder, const QString& stem) : m_folder(QFileInfo(folder).absoluteFilePath()) {
    removeEndedSets(m_folder, stem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(m_folder).filePath(stem + QLatin1Char('-') + randomPart());
        if (exists(path)) continue;
        // The lock first: a staging folder stands only while its lock is held.
        auto lock = std::make_unique<FileLock>(path + kLockEnd);
        const FileLock::State state = lock->tryTake();
        if (state == FileLock::State::Held) continue;
        if (state == FileLock::State::Refused) lock.reset(); // a folder without locks: it goes once untouched
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            const int e = errno;
            if (e == EEXIST) continue;
            m_fault = DiskFault::ofSystem(e);
            return;
        }
        shareFolderWithGroup(path);
        m_staging = path;
        m_lock = std::move(lock);
        return;
    }
    m_fault = DiskFault::ofSystem(EEXIST);
}

FileSet::~FileSet() {
    if (!m_staging.isEmpty()) removeFolderTree(m_staging);
    if (m_lock) m_lock->release();
}

SetReport FileSet::replace(const QStringList& names, const QStringList& olds) {
    SetReport r;
    const QDir dir(m_folder);
    QStringList stale;
    for (const QString& old : olds)
        if (!names.contains(old)) stale << old;
    // From `from` on, nothing more is put in place.
    const auto stopAt = [&](qsizetype from, const QString& name, const DiskFault& fault) {
        r.placement = Placement::NotPlaced;
        r.fault = fault;
        r.failedName = name;
        for (qsizetype j = from; j < names.size(); ++j) {
            r.unchanged << names[j];
            if (exists(dir.filePath(names[j]))) r.unchangedOld << names[j];
        }
        r.kept = stale;
    };
    // A folder in a new file's place, or a file of the set that the user may not write (a
    // name to replace, an old file to remove; FileHolds.h): nothing is renamed.
    for (const QString& name : names + stale) {
        const QString path = dir.filePath(name);
        if (const DiskFault no = isFolder(path) ? DiskFault::ofSystem(EISDIR) : replaceRefusal(path)) {
            stopAt(0, name, no);
            return r;
        }
    }
    DiskCalls& calls = diskCalls();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString target = dir.filePath(names[i]);
        const bool had = exists(target);
        if (const int e = calls.rename(QDir(m_staging).filePath(names[i]), target); e != 0) {
            stopAt(i, names[i], DiskFault::ofSystem(e));
            // What took its place is made sure as far as the disk lets it.
            if (i > 0) calls.syncFolder(m_folder);
            return r;
        }
        (had ? r.replaced : r.added) << names[i];
    }
    if (!names.isEmpty())
        if (const int e = calls.syncFolder(m_folder); e != 0) {
            r.placement = Placement::Unsure;
            r.fault = DiskFault::ofSystem(e);
            r.kept = stale;
            return r;
        }
    // Every new file is in place on the disk: the old ones without a successor go.
    for (const QString& old : std::as_const(stale)) {
        const int e = calls.remove(dir.filePath(old));
        if (e == 0 || e == ENOENT) {
            r.removed << old;
        } else {
            r.kept << old;
            if (!r.fault) {
                r.fault = DiskFault::ofSystem(e);
                r.failedName = old;
            }
        }
    }
    // A removal that the disk does not confirm may bring the old file back after a power cut,
    // where the next set removes it again.
    if (!r.removed.isEmpty()) calls.syncFolder(m_folder);
    return r;
}

} // namespace fer::os
