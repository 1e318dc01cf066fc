#include "platform/os/ReadOnlyCopy.h"

#include "types/AppError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>
#include <unistd.h>

namespace fer::os {
namespace {

constexpr QFileDevice::Permissions kPrivateDir = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QString kLock = QStringLiteral(".lock");

[[noreturn]] void fail(const QString& text) { throw AppError(ErrFileNotFound, text, QStringLiteral("Documento")); }

// A folder that is the user's own: a real folder (no link), owned by the user, 0700.
void makePrivate(const QString& path) {
    if (!QDir().mkpath(path)) fail(QStringLiteral("Impossibile creare la cartella %1.").arg(QDir::toNativeSeparators(path)));
    const QFileInfo fi(path);
    if (fi.isSymLink() || !fi.isDir() || fi.ownerId() != uint(::geteuid()))
        fail(QStringLiteral("La cartella %1 non appartiene all'utente: le copie in lettura dei documenti non vi "
                            "vengono scritte.")
                 .arg(QDir::toNativeSeparators(path)));
    if (!QFile::setPermissions(path, kPrivateDir))
        fail(QStringLiteral("Impossibile proteggere la cartella %1.").arg(QDir::toNativeSeparators(path)));
}

// This run's folder, marked live by the lock file beside it ("<run>.lock") for as long as
// the program runs. The lock is taken before the folder exists, so a start that cleans up
// at the same moment never takes a live run's folder for a stale one.
struct Run {
    QString base;
    QString folder;
    std::unique_ptr<QLockFile> lock;
    int copies = 0;
};
Run& run() {
    static Run r;
    return r;
}

QString runFolder() {
    const QString base = readOnlyFolder();
    Run& r = run();
    if (r.base == base && QFileInfo(r.folder).isDir()) return r.folder;
    const QString name = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(QDateTime::currentMSecsSinceEpoch());
    auto lock = std::make_unique<QLockFile>(QDir(base).filePath(name + kLock));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) fail(QStringLiteral("Impossibile preparare la cartella delle copie in lettura %1.").arg(base));
    const QString folder = QDir(base).filePath(name);
    makePrivate(folder);
    r.base = base;
    r.folder = folder;
    r.lock = std::move(lock);
    return folder;
}

void removeTree(const QString& path) {
    // The copies are write-protected; the folders are the user's, so they go all the same.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) QFile::setPermissions(it.next(), kPrivateDir);
    QFile::setPermissions(path, kPrivateDir);
    QDir(path).removeRecursively();
}

} // namespace

QString readOnlyFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString folder = QDir(cache).filePath(QStringLiteral("ferlano/lettura"));
    makePrivate(folder);
    return folder;
}

QString readOnlyCopy(const QString& document) {
    Run& r = run();
    const QString folder = QDir(runFolder()).filePath(QString::number(++r.copies));
    makePrivate(folder);
    // The copy keeps the document's name: the word processor shows it in its title.
    const QString copy = QDir(folder).filePath(QFileInfo(document).fileName());
    if (!QFile::copy(document, copy))
        fail(QStringLiteral("Impossibile aprire il documento %1.").arg(QDir::toNativeSeparators(document)));
    QFile::setPermissions(copy, QFileDevice::ReadOwner);
    return copy;
}

void dropReadOnlyCopy(const QString& copy) {
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(copy);
    QDir().rmdir(QFileInfo(copy).absolutePath());
}

void removeStaleReadOnlyCopies() {
    QString base;
    try {
        base = readOnlyFolder();
    } catch (const AppError&) {
        return;
    }
    const QDir dir(base);
    // A run whose lock nobody holds has ended: its folder and its lock go.
    QStringList runs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& lockName : dir.entryList({QStringLiteral("*") + kLock}, QDir::Files | QDir::Hidden)) {
        const QString name = lockName.chopped(kLock.size());
        if (!runs.contains(name)) runs << name;
    }
    for (const QString& name : runs) {
        if (name == QFileInfo(run().folder).fileName() && run().base == base) continue;
        QLockFile lock(dir.filePath(name + kLock));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) continue; // a live run's
        if (QFileInfo(dir.filePath(name)).isDir()) removeTree(dir.filePath(name));
        lock.unlock();
    }
    // What earlier versions left in the shared temporary folder, readable by everyone: the
    // user's own folders there go.
    const QString shared = QDir(QDir::tempPath()).filePath(QStringLiteral("ferlano-lettura"));
    const QFileInfo sharedInfo(shared);
    if (!sharedInfo.isDir() || sharedInfo.isSymLink()) return;
    for (const QFileInfo& fi : QDir(shared).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.isSymLink() || fi.ownerId() != uint(::geteuid())) continue;
        removeTree(fi.absoluteFilePath());
    }
    if (sharedInfo.ownerId() == uint(::geteuid())) QDir().rmdir(shared);
}

} // namespace fer::os
