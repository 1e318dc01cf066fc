#include "platform/os/StagedFile.h"

#include "platform/os/FileHolds.h"
#include "platform/os/FileLock.h"
#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::os {
namespace {

QString randomName(int length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return out;
}

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

int syncOpen(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// Removes the temporary `path` when nobody writes it: its writer's lock is free (`locked`: a
// writer of this version held it from the making), or nobody touched it for an hour (a writer
// that held none). Only a regular file goes, and only the one looked at. Whether a writer
// holds it.
bool removeIfEnded(const QString& path, bool locked) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool held = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int e = lockOpenFile(fd, false);
        held = heldElsewhere(e);
        const bool untouched = st.st_mtime < std::time(nullptr) - kUnlockedLeftoverSeconds;
        if (!held && ((locked && e == 0) || untouched) && stillNamed(fd, name)) ::unlink(name.constData());
    }
    ::close(fd);
    return held;
}

DiskCalls g_systemCalls;
std::atomic<DiskCalls*> g_calls{nullptr};

} // namespace

int DiskCalls::syncFile(int fd, const QString&) { return syncOpen(fd); }

int DiskCalls::syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int e = syncOpen(fd);
    ::close(fd);
    return e;
}

int DiskCalls::rename(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

int DiskCalls::renameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from), b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without that rename: a second name that link(2) gives only while the name
    // is free (a link there is never followed), then the first name goes.
    if (::link(a.constData(), b.constData()) != 0) return errno;
    ::unlink(a.constData());
    return 0;
}

int DiskCalls::remove(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 ? 0 : errno;
}

int DiskCalls::removeFolder(const QString& folder) {
    return ::rmdir(QFile::encodeName(folder).constData()) == 0 ? 0 : errno;
}

int writeAll(int fd, const QByteArray& bytes) {
    const char* at = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        at += n;
        left -= n;
    }
    return 0;
}

DiskCalls& diskCalls() {
    DiskCalls* set = g_calls.load();
    return set ? *set : g_systemCalls;
}

DiskCalls* setDiskCalls(DiskCalls* calls) { return g_calls.exchange(calls); }

// A capital or a digit in every one: the words that end the names of the program's other
// files beside a document (".BilanInv.docx.pagine") are never taken for one.
QString randomPart() {
    for (;;)
        if (QString part = randomName(kRandomPartLength); isRandomPart(part)) return part;
}

bool isRandomPart(QStringView s) {
    if (s.size() != kRandomPartLength) return false;
    bool marked = false;
    for (QChar c : s) {
        const bool upperOrDigit = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
        if (!upperOrDigit && !(c >= u'a' && c <= u'z')) return false;
        marked = marked || upperOrDigit;
    }
    return marked;
}

QString stagedPrefix(const QString& fileName) { return QLatin1Char('.') + fileName + QLatin1Char('.'); }

int removeStagedLeftovers(const QString& prefix) {
    const QFileInfo start(prefix);
    const QString folder = start.absolutePath();
    int held = 0;
    const QByteArray head = QFile::encodeName(start.fileName());
    // The folder's names read as they stand (a document's folder may hold many), those of the
    // prefix kept: what follows it.
    QStringList rests;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(dir))
            if (e->d_type != DT_DIR && std::strncmp(e->d_name, head.constData(), size_t(head.size())) == 0)
                rests << QFile::decodeName(e->d_name + head.size());
        ::closedir(dir);
    }
    for (const QString& rest : std::as_const(rests)) {
        // A temporary of the writer (locked), or one that the zip library made beside it.
        const bool staged = isRandomPart(rest);
        const bool zipped = rest.size() == 2 * kRandomPartLength + 1 &&
                            isRandomPart(QStringView(rest).first(kRandomPartLength)) &&
                            rest[kRandomPartLength] == u'.' && isRandomPart(QStringView(rest).last(kRandomPartLength));
        if ((staged || zipped) && removeIfEnded(folder + QLatin1Char('/') + start.fileName() + rest, staged)) ++held;
    }
    return held;
}

StagedFile::StagedFile(const QString& target, const QString& prefix) : m_target(target) {
    const QFileInfo info(target);
    const QString start =
        info.absolutePath() + QLatin1Char('/') + (prefix.isEmpty() ? stagedPrefix(info.fileName()) : prefix);
    removeStagedLeftovers(start);
    // Made as any new file of the user's (open(2) with 0666 and the umask), never taken over,
    // and locked at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString temp = start + randomPart();
        const QByteArray name = QFile::encodeName(temp);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail(DiskFault::ofSystem(errno));
            return;
        }
        // Locked by another writer of the file that takes it for a leftover at this very
        // moment (and removes it): another name.
        const int e = lockOpenFile(fd, true);
        if (heldElsewhere(e) || !stillNamed(fd, name)) {
            ::close(fd);
            continue;
        }
        m_file.setFileName(temp);
        if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::unlink(name.constData());
            ::close(fd);
            fail(DiskFault::ofCause(diskCause(EIO), m_file.errorString()));
            return;
        }
        // A second descriptor keeps the lock when a writer closes the file to write it itself.
        if (e == 0) m_lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        m_temp = temp;
        shareWithFolderGroup(fd, info.absolutePath());
        return;
    }
    fail(DiskFault::ofSystem(EEXIST));
}

StagedFile::~StagedFile() {
    if (!m_temp.isEmpty() && !m_published) ::unlink(QFile::encodeName(m_temp).constData());
    letGo();
}

void StagedFile::letGo() {
    m_file.close();
    if (m_lock >= 0) ::close(m_lock);
    m_lock = -1;
}

bool StagedFile::fail(const DiskFault& fault) {
    m_outcome.fault = fault;
    return false;
}

bool StagedFile::write(const QByteArray& bytes) {
    if (!m_file.isOpen()) return fail(DiskFault::ofSystem(EBADF));
    const int e = writeAll(m_file.handle(), bytes);
    return e == 0 || fail(DiskFault::ofSystem(e));
}

bool StagedFile::sync() {
    if (m_temp.isEmpty()) return false;
    int fd = -1;
    bool opened = false;
    if (m_file.isOpen()) {
        fd = m_file.handle();
    } else {
        // Closed for a writer that wrote the path itself: synced as it stands.
        fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return fail(DiskFault::ofSystem(errno));
        opened = true;
    }
    const int e = diskCalls().syncFile(fd, m_temp);
    if (opened) ::close(fd);
    return e == 0 || fail(DiskFault::ofSystem(e));
}

qsizetype StagedFile::syncTogether(const std::vector<StagedFile*>& files) {
    // Each starts to be written at once, without waiting: the room each takes on the disk is
    // then recorded by the journal's commit that the first sync makes, so that the others' syncs
    // find their data written and their commit made, and wait only for the disk's cache.
    for (StagedFile* f : files)
        if (f->m_file.isOpen()) ::sync_file_range(f->m_file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
    for (size_t i = 0; i < files.size(); ++i)
        if (!files[i]->sync()) return qsizetype(i);
    return -1;
}

bool StagedFile::place(bool ifAbsent) {
    m_outcome = {Placement::NotPlaced, {}};
    if (!sync()) return false;
    // A file the user may not write keeps its place (FileHolds.h).
    if (!ifAbsent)
        if (DiskFault no = replaceRefusal(m_target)) return fail(no);
    DiskCalls& calls = diskCalls();
    if (const int e = ifAbsent ? calls.renameNoReplace(m_temp, m_target) : calls.rename(m_temp, m_target); e != 0)
        return fail(ifAbsent && e == EEXIST ? DiskFault() : DiskFault::ofSystem(e));
    m_published = true;
    // The name stands on the disk only once its folder is synced.
    const int e = calls.syncFolder(folderOf(m_target));
    letGo();
    m_outcome = e == 0 ? DiskOutcome{} : DiskOutcome{Placement::Unsure, DiskFault::ofSystem(e)};
    return e == 0;
}

bool StagedFile::publish() { return place(false); }

bool StagedFile::publishIfAbsent() { return place(true); }

DiskOutcome writeFile(const QString& target, const QByteArray& bytes, const QString& prefix) {
    StagedFile f(target, prefix);
    if (f.isOpen() && f.write(bytes)) f.publish();
    return f.outcome();
}

QString writeFileWhole(const QString& target, const QByteArray& bytes, const QString& prefix) {
    const DiskOutcome o = writeFile(target, bytes, prefix);
    return o.done() ? QString() : o.fault.cause();
}

DiskOutcome copyFile(QFile& source, const QString& target) {
    StagedFile out(target);
    if (!out.isOpen()) return out.outcome();
    for (QByteArray piece; !(piece = source.read(1 << 20)).isEmpty();)
        if (!out.write(piece)) return out.outcome();
    if (source.error() != QFileDevice::NoError)
        return {Placement::NotPlaced,
                DiskFault::ofCause(QStringLiteral("il file da copiare non si può leggere"), source.errorString())};
    out.publish();
    return out.outcome();
}

DiskOutcome copyFile(const QString& source, const QString& target) {
    QFile in;
    if (const QString why = openRegularFile(in, source, Links::Refused); !why.isEmpty())
        return {Placement::NotPlaced, DiskFault::ofCause(why)};
    return copyFile(in, target);
}

DiskOutcome placeFile(const QString& from, const QString& to) {
    if (DiskFault no = replaceRefusal(to)) return {Placement::NotPlaced, no};
    DiskCalls& calls = diskCalls();
    if (const int e = calls.rename(from, to); e != 0) return {Placement::NotPlaced, DiskFault::ofSystem(e)};
    const QString folder = folderOf(to), left = folderOf(from);
    int e = calls.syncFolder(folder);
    if (e == 0 && left != folder) e = calls.syncFolder(left);
    return e == 0 ? DiskOutcome{} : DiskOutcome{Placement::Unsure, DiskFault::ofSystem(e)};
}

} // namespace fer::os
