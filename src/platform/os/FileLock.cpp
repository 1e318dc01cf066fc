#include "platform/os/FileLock.h"

#include "platform/os/FileHolds.h"
#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::os {

namespace {

// The system's lock of the whole file, for the open file: 0, or the system's error (EAGAIN or
// EACCES: another holds it).
int lockWhole(int fd) {
    // Earlier versions of the program held their lock files with flock() alone: one held so is
    // held. (It is not kept beside the lock below: on some shares the two are one lock.)
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::flock(fd, LOCK_UN);
    else if (errno == EWOULDBLOCK) return EAGAIN;
    return lockOpenFile(fd, true);
}

// Whether the open file is a regular file of the user's own with no other name: one the
// program made, which it may write in place.
bool ownSingleFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

} // namespace

bool heldElsewhere(int error) { return error == EAGAIN || error == EACCES; }

bool stillNamed(int fd, const QByteArray& name) {
    struct stat mine, named;
    return ::fstat(fd, &mine) == 0 && ::lstat(name.constData(), &named) == 0 && mine.st_dev == named.st_dev &&
           mine.st_ino == named.st_ino;
}

int lockOpenFile(int fd, bool exclusive) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A system without locks of the open file: the process's lock (the program opens the file
    // once while it holds it).
#endif
    if (::fcntl(fd, F_SETLK, &fl) == 0) return 0;
    return errno;
}

FileLock::FileLock(QString path, Holds holds) : m_path(std::move(path)), m_holds(holds) {}

FileLock::~FileLock() { release(); }

FileLock::State FileLock::tryTake() {
    if (m_fd >= 0) return State::Taken;
    m_locksRefused = false;
    const QByteArray name = QFile::encodeName(m_path);
    // A holder that lets go between the opening and the lock removes the file taken: the next
    // turn takes the file of that name as it stands then.
    for (int turn = 0; turn < 20; ++turn) {
        // Only a file is a lock: what else stands in its place (a link, a pipe, a device) is
        // not opened, nor kept if it took the file's place meanwhile.
        if (QString no = notRegularFile(m_path); !no.isEmpty()) {
            m_fault = DiskFault::ofCause(std::move(no));
            return State::Refused;
        }
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            // A link put in the file's place meanwhile is told as the look tells it.
            const int error = errno;
            const QString no = error == ELOOP ? notRegularFile(m_path) : QString();
            m_fault = no.isEmpty() ? DiskFault::ofSystem(error) : DiskFault::ofCause(no);
            // A file the user may not write: said as the other writers say it.
            if (error == EACCES || error == EPERM)
                if (DiskFault refused = replaceRefusal(m_path)) m_fault = refused;
            return State::Refused;
        }
        if (struct stat st; ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            const QString no = notRegularFile(m_path);
            if (no.isEmpty()) continue;
            m_fault = DiskFault::ofCause(no);
            return State::Refused;
        }
        // The next station opens it for writing, also when this one stops holding it.
        shareWithFolderGroup(fd, QFileInfo(m_path).absolutePath());
        if (const int error = lockWhole(fd); error != 0) {
            ::close(fd);
            if (heldElsewhere(error)) return State::Held;
            m_fault = DiskFault::ofSystem(error);
            m_locksRefused = true;
            return State::Refused;
        }
        if (!stillNamed(fd, name)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_own = ownSingleFile(fd);
        if (m_holds == Holds::Note) return State::Taken;
        const QByteArray who = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
                               '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        // Who holds it is for people to read: the lock holds whether or not it is written.
        if (!m_own)
            replaceHeld(who, false);
        else if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, who.constData(), size_t(who.size()), 0);
        return State::Taken;
    }
    return State::Held;
}

QByteArray FileLock::note(qint64 limit) const {
    QByteArray out;
    if (m_fd < 0) return out;
    char buffer[4096];
    while (out.size() < limit) {
        const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, out.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, qsizetype(n));
    }
    return out.left(limit);
}

DiskFault FileLock::setNote(const QByteArray& bytes, bool durable) {
    if (m_fd < 0) return DiskFault::ofSystem(EBADF);
    // Looked at again: a link given to the file meanwhile makes it another's too.
    if (!m_own || !ownSingleFile(m_fd)) return replaceHeld(bytes, durable);
    // Written over what it held, then cut to its length: the file keeps its room on the disk.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + at, size_t(bytes.size() - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DiskFault::ofSystem(errno);
        at += n;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return DiskFault::ofSystem(errno);
    if (st.st_size != bytes.size() && ::ftruncate(m_fd, bytes.size()) != 0) return DiskFault::ofSystem(errno);
    if (durable)
        if (const int e = diskCalls().syncFile(m_fd, m_path); e != 0) return DiskFault::ofSystem(e);
    return {};
}

DiskFault FileLock::replaceHeld(const QByteArray& bytes, bool durable) {
    // A file the user may not write keeps its place, as every writer leaves it.
    if (DiskFault no = replaceRefusal(m_path)) return no;
    const QString folder = QFileInfo(m_path).absolutePath(), start = m_path + QLatin1Char('.');
    // What a replacement stopped half-way left, once nobody writes it.
    removeStagedLeftovers(start);
    DiskCalls& calls = diskCalls();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = start + randomPart();
        const QByteArray name = QFile::encodeName(temp);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return DiskFault::ofSystem(errno);
        }
        // Locked before it takes the name, so that the lock passes with the name.
        if (const int e = lockOpenFile(fd, true); e != 0 || !stillNamed(fd, name)) {
            ::close(fd);
            if (e == 0 || heldElsewhere(e)) continue;
            return DiskFault::ofSystem(e);
        }
        shareWithFolderGroup(fd, folder);
        int e = writeAll(fd, bytes);
        if (e == 0 && durable) e = calls.syncFile(fd, temp);
        if (e == 0) e = durable ? calls.rename(temp, m_path) : DiskCalls().rename(temp, m_path);
        if (e != 0) {
            ::unlink(name.constData());
            ::close(fd);
            return DiskFault::ofSystem(e);
        }
        // The file held before keeps its other names as it was; its lock goes with it.
        ::close(m_fd);
        m_fd = fd;
        m_own = true;
        return {};
    }
    return DiskFault::ofSystem(EEXIST);
}

void FileLock::release() {
    if (m_fd < 0) return;
    const QByteArray name = QFile::encodeName(m_path);
    // Only the user's own file goes: another's, or one with another name too, stays.
    if (m_own && ownSingleFile(m_fd) && stillNamed(m_fd, name)) ::unlink(name.constData());
    letGo();
}

void FileLock::letGo() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

bool removeUnheldLock(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // Only a file is a lock: what else stands in its place (a link, a pipe, a device) is
    // neither opened nor waited on, and stays.
    if (!notRegularFile(path).isEmpty()) return false;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT;
    bool gone = false;
    if (struct stat st; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lockWhole(fd) == 0 && stillNamed(fd, name))
        gone = ::unlink(name.constData()) == 0;
    ::close(fd);
    return gone;
}

} // namespace fer::os
