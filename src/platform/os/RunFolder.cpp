/*
 * Gives each run private folders under per-user bases and clears those whose lock nobody holds. A
 * request goes from workFolder through workBase and userCacheFolder, which makes the base private,
 * to runFolder, which locks and creates a folder, then answers later calls from a map shared by
 * the whole process. Removal lists the same base and takes each lock before deleting. The base
 * must exist before runFolder is called, since the lock beside the folder is taken before the
 * folder is made.
 */
#include "platform/os/RunFolder.h"

#include "platform/os/FileLock.h"
#include "types/AppError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <map>
#include <memory>
#include <unistd.h>

namespace fer::os {
namespace {

constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QString kLock = QStringLiteral(".lock");
const QString kWork = QStringLiteral("i file di lavoro del programma");

[[noreturn]] void refuse(const QString& text) { throw AppError(ErrFileNotFound, text, QStringLiteral("Documento")); }

// This run's folder under a base, marked live by the lock beside it ("<run>.lock") for as
// long as the program runs. The lock is taken before the folder exists, so that a run that
// removes the ended runs' folders at the same moment never takes it for an ended run's.
struct Run {
    QString folder;
    std::unique_ptr<FileLock> lock;
};
QMutex g_runsMutex;
std::map<QString, Run>& runs() {
    static std::map<QString, Run> r;
    return r;
}

} // namespace

void removeFolderTree(const QString& path) {
    // Deleting an entry needs write permission on the folder that holds it, not on the entry, so
    // only folders are changed. Links are skipped because setPermissions would follow them out of
    // the tree.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::setPermissions(it.next(), kPrivateDir);
    QFile::setPermissions(path, kPrivateDir);
    QDir(path).removeRecursively();
}

void makePrivateFolder(const QString& path, const QString& what) {
    if (!QDir().mkpath(path)) refuse(QStringLiteral("Impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(path)));
    // mkpath also succeeds on a folder already there, so its kind and owner are checked before its
    // mode is changed.
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isDir() || fi.ownerId() != uint(::geteuid()))
        refuse(QStringLiteral("La cartella %1 non appartiene all'utente: %2 non vi vengono scritte.")
                 .arg(QDir::toNativeSeparators(path), what));
    if (!QFile::setPermissions(path, kPrivateDir))
        refuse(QStringLiteral("Impossibile proteggere la cartella %1.").arg(QDir::toNativeSeparators(path)));
}

QString runFolder(const QString& base, const QString& what) {
    // Held until the folder is made, so that two threads asking for the same base get one folder.
    QMutexLocker guard(&g_runsMutex);
    Run& r = runs()[base];
    if (r.lock && QFileInfo(r.folder).isDir()) return r.folder;
    // Process 4321 at millisecond 1700000000000 gets "4321-1700000000000"; the time tells it from
    // an earlier run with the same process number.
    const QString name =
        QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    auto lock = std::make_unique<FileLock>(QDir(base).filePath(name + kLock));
    if (lock->tryTake() != FileLock::State::Taken)
        refuse(QStringLiteral("Impossibile preparare la cartella %1: %2.")
                   .arg(QDir::toNativeSeparators(base), lock->fault().cause()) +
               lock->fault().detailLine());
    const QString folder = QDir(base).filePath(name);
    makePrivateFolder(folder, what);
    // Stored only once lock and folder are both there: after a throw above, the next call tries
    // again.
    r.folder = folder;
    r.lock = std::move(lock);
    return folder;
}

void removeEndedRuns(const QString& base) {
    const QDir dir(base);
    QString mine;
    {
        QMutexLocker guard(&g_runsMutex);
        if (const auto it = runs().find(base); it != runs().end()) mine = QFileInfo(it->second.folder).fileName();
    }
    // A run whose lock nobody holds has ended: its folder and its lock go.
    QStringList ended = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    // A run stopped between taking its lock and making its folder leaves the lock file alone, so
    // names come from locks too: "12-34.lock" gives "12-34".
    for (const QString& lockName : dir.entryList({QStringLiteral("*") + kLock}, QDir::Files | QDir::Hidden)) {
        const QString name = lockName.chopped(kLock.size());
        if (!ended.contains(name)) ended << name;
    }
    for (const QString& name : ended) {
        if (name == mine) continue;
        // Held until the folder is gone, so that another process cleaning at the same moment
        // passes over it.
        FileLock lock(dir.filePath(name + kLock));
        if (lock.tryTake() != FileLock::State::Taken) continue; // a live run's
        if (QFileInfo(dir.filePath(name)).isDir()) removeFolderTree(dir.filePath(name));
        lock.release();
    }
}

QString userCacheFolder(const QString& name, const QString& what) {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString folder = QDir(cache).filePath(QStringLiteral("ferlano/") + name);
    makePrivateFolder(folder, what);
    return folder;
}

QString workBase() { return userCacheFolder(QStringLiteral("lavoro"), kWork); }

QString workFolder() { return runFolder(workBase(), kWork); }

QString workTemplate() {
    try {
        return QDir(workFolder()).filePath(QStringLiteral("XXXXXX"));
    } catch (const AppError&) {
        // With the application name "demo" and the temporary folder /tmp this gives
        // "/tmp/demo-XXXXXX".
        const QString app = QCoreApplication::applicationName();
        return QDir(QDir::tempPath()).filePath((app.isEmpty() ? QStringLiteral("qt_temp") : app) + QStringLiteral("-XXXXXX"));
    }
}

void removeEndedWork() {
    try {
        removeEndedRuns(workBase());
    } catch (const AppError&) {
        // No work folder: nothing to remove.
    }
}

} // namespace fer::os
