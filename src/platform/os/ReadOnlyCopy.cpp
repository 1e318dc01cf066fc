#include "platform/os/ReadOnlyCopy.h"

#include "platform/os/RunFolder.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "types/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace fer::os {
namespace {

const QString kCopies = QStringLiteral("le copie in lettura dei documenti");

[[noreturn]] void fail(const QString& text) { throw AppError(ErrFileNotFound, text, QStringLiteral("Documento")); }

int& copies() {
    static int n = 0;
    return n;
}

} // namespace

QString readOnlyFolder() { return userCacheFolder(QStringLiteral("lettura"), kCopies); }

QString documentRefusedText(const QString& document, const QString& why) {
    return QStringLiteral("Impossibile aprire il documento %1: %2.")
        .arg(QDir::toNativeSeparators(document), why);
}

QString readOnlyCopy(const QString& document) {
    auto refused = [&](const QString& why) { fail(documentRefusedText(document, why)); };
    // Only the document itself is copied: a regular file, opened without waiting (a pipe in
    // its place would hold the window, deaf to the session's end, until something wrote to
    // it), not a link in its place.
    QFile in;
    if (const QString why = openRegularFile(in, document, Links::Refused); !why.isEmpty()) refused(why);
    const QString folder = QDir(runFolder(readOnlyFolder(), kCopies)).filePath(QString::number(++copies()));
    makePrivateFolder(folder, kCopies);
    // The copy keeps the document's name: the word processor shows it in its title.
    const QString copy = QDir(folder).filePath(QFileInfo(document).fileName());
    // A copy of the run's own, read at once: its folder's sync does not matter.
    if (const DiskOutcome o = copyFile(in, copy); !o.inPlace()) refused(o.fault.cause());
    QFile::setPermissions(copy, QFileDevice::ReadOwner);
    return copy;
}

void dropReadOnlyCopy(const QString& copy) {
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(copy);
    QDir().rmdir(QFileInfo(copy).absolutePath());
}

void removeStaleReadOnlyCopies() {
    try {
        removeEndedRuns(readOnlyFolder());
    } catch (const AppError&) {
        return;
    }
    // What earlier versions left in the shared temporary folder, readable by everyone: the
    // user's own folders there go.
    const QString shared = QDir(QDir::tempPath()).filePath(QStringLiteral("ferlano-lettura"));
    const QFileInfo sharedInfo(shared);
    if (!sharedInfo.isDir() || sharedInfo.isSymLink()) return;
    for (const QFileInfo& fi : QDir(shared).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.isSymLink() || fi.ownerId() != uint(::geteuid())) continue;
        removeFolderTree(fi.absoluteFilePath());
    }
    if (sharedInfo.ownerId() == uint(::geteuid())) QDir().rmdir(shared);
}

} // namespace fer::os
