#include "platform/os/FileLock.h"

#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"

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
            return State::Refused;
        }
        if (!stillNamed(fd, name)) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        if (m_holds == Holds::Note) return State::Taken;
        const QByteArray who = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QFile::encodeName(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
                               '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
        // Who holds it is for people to read: the lock holds whether or not it is written.
        if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, who.constData(), size_t(who.size()), 0);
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

int FileLock::setNote(const QByteArray& bytes) {
    if (m_fd < 0) return EBADF;
    // Written over what it held, then cut to its length: the file keeps its room on the disk.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t n = ::pwrite(m_fd, bytes.constData() + at, size_t(bytes.size() - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        at += n;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return errno;
    if (st.st_size != bytes.size() && ::ftruncate(m_fd, bytes.size()) != 0) return errno;
    return 0;
}

void FileLock::release() {
    if (m_fd < 0) return;
    const QByteArray name = QFile::encodeName(m_path);
    if (stillNamed(m_fd, name)) ::unlink(name.constData());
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
