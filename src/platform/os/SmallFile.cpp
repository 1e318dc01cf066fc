#include "platform/os/SmallFile.h"

#include "platform/os/DiskFault.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::os {

namespace {

// The size and the limit in one unit, rounded up: megabytes when the file passes a limit of
// megabytes by a megabyte or more, else kilobytes (so that the two never read the same).
QString tooLarge(qint64 bytes, qint64 limit) {
    const bool mb = limit >= (1LL << 20) && bytes >= limit + (1LL << 20);
    const int shift = mb ? 20 : 10;
    const auto inUnit = [shift](qint64 n) { return (n + (1LL << shift) - 1) >> shift; };
    const QString unit = mb ? QStringLiteral("MB") : QStringLiteral("KB");
    return QStringLiteral("è di %1 %3, oltre il limite di %2 %3").arg(inUnit(bytes)).arg(inUnit(limit)).arg(unit);
}

QString linkInPlace() { return diskCause(ELOOP); }

// Why a file of this mode (of a link, not followed) is not read; empty for a regular file.
QString notRegular(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISLNK(mode)) return linkInPlace();
    const char* what = S_ISFIFO(mode)                   ? "una pipe con nome"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "un dispositivo"
                       : S_ISDIR(mode)                  ? "una cartella"
                       : S_ISSOCK(mode)                 ? "un socket"
                                                        : "un file speciale";
    return QStringLiteral("non è un file ordinario, ma %1").arg(QString::fromLatin1(what));
}

} // namespace

QString openRegularFile(QFile& file, const QString& path, Links links) {
    if (path.startsWith(QLatin1Char(':'))) { // a resource of the program
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
    }
    const QByteArray name = QFile::encodeName(path);
    const bool follow = links == Links::Followed;
    // A look before opening: a pipe or a device in the file's place is never opened.
    struct stat st {};
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) return diskCause(errno);
    if (QString why = notRegular(st.st_mode); !why.isEmpty()) return why;
    // Opened without waiting, and looked at again: one swapped in meanwhile is not read either.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return errno == ELOOP && !follow ? linkInPlace() : diskCause(errno);
    QString why;
    if (::fstat(fd, &st) != 0)
        why = diskCause(errno);
    else
        why = notRegular(st.st_mode);
    if (why.isEmpty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        why = diskCause(errno);
    if (why.isEmpty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        why = diskCause(EIO);
    if (!why.isEmpty()) ::close(fd);
    return why;
}

QString notRegularFile(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return notRegular(st.st_mode);
}

bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

SmallFile readSmallFile(const QString& path, qint64 limit) {
    SmallFile out;
    QFile f;
    if (QString why = openRegularFile(f, path); !why.isEmpty()) {
        out.refusal = why;
        return out;
    }
    // The size the file claims first (nothing is read of a file larger than the limit), then
    // what it really holds, in pieces (a file that grows meanwhile).
    if (f.size() > limit) {
        out.refusal = tooLarge(f.size(), limit);
        return out;
    }
    for (QByteArray piece; !(piece = f.read(1 << 16)).isEmpty();) {
        if (out.bytes.size() + piece.size() > limit) {
            out.refusal = tooLarge(out.bytes.size() + piece.size(), limit);
            out.bytes.clear();
            return out;
        }
        out.bytes += piece;
    }
    if (f.error() != QFileDevice::NoError) {
        out.refusal = diskCause(EIO); // a regular file that does not read: the disk's error
        out.bytes.clear();
    }
    return out;
}

} // namespace fer::os
