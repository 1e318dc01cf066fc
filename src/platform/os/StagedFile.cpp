#include "platform/os/StagedFile.h"

#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

constexpr int kRandomLength = 6;

QString folderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

int syncOpen(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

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

DiskCalls& diskCalls() {
    DiskCalls* set = g_calls.load();
    return set ? *set : g_systemCalls;
}

DiskCalls* setDiskCalls(DiskCalls* calls) { return g_calls.exchange(calls); }

QString stagedPrefix(const QString& fileName) { return QLatin1Char('.') + fileName + QLatin1Char('.'); }

QString stagedPattern(const QString& fileName) { return stagedPrefix(fileName) + QString(kRandomLength, u'?'); }

StagedFile::StagedFile(const QString& target, const QString& prefix) : m_target(target) {
    const QFileInfo info(target);
    const QString start =
        info.absolutePath() + QLatin1Char('/') + (prefix.isEmpty() ? stagedPrefix(info.fileName()) : prefix);
    // Made as any new file of the user's (open(2) with 0666 and the umask), never taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_file.setFileName(start + randomName(kRandomLength));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_temp = m_file.fileName();
            shareWithFolderGroup(m_file.handle(), info.absolutePath());
            return;
        }
        if (!m_file.exists()) break;
    }
    m_error = m_file.errorString();
}

StagedFile::~StagedFile() {
    if (m_temp.isEmpty() || m_published) return;
    m_file.close();
    QFile::remove(m_temp);
}

bool StagedFile::write(const QByteArray& bytes) {
    if (m_file.write(bytes) == bytes.size()) return true;
    m_error = m_file.errorString();
    return false;
}

bool StagedFile::syncAndClose() {
    if (m_temp.isEmpty()) return false;
    int fd = -1;
    bool opened = false;
    if (m_file.isOpen()) {
        if (!m_file.flush()) {
            m_error = m_file.errorString();
            return false;
        }
        fd = m_file.handle();
    } else {
        // Closed for a writer that wrote the path itself: synced as it stands.
        fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            m_error = qt_error_string(errno);
            return false;
        }
        opened = true;
    }
    const int e = diskCalls().syncFile(fd, m_temp);
    if (opened) ::close(fd);
    m_file.close();
    if (e != 0) {
        m_error = qt_error_string(e);
        return false;
    }
    return true;
}

bool StagedFile::place(bool ifAbsent) {
    if (!syncAndClose()) return false;
    DiskCalls& calls = diskCalls();
    if (const int e = ifAbsent ? calls.renameNoReplace(m_temp, m_target) : calls.rename(m_temp, m_target); e != 0) {
        m_error = ifAbsent && e == EEXIST ? QString() : qt_error_string(e);
        return false;
    }
    m_published = true;
    // The name stands on the disk only once its folder is synced.
    if (const int e = calls.syncFolder(folderOf(m_target)); e != 0) {
        m_error = qt_error_string(e);
        return false;
    }
    return true;
}

bool StagedFile::publish() { return place(false); }

bool StagedFile::publishIfAbsent() { return place(true); }

QString writeFileWhole(const QString& target, const QByteArray& bytes, const QString& prefix) {
    StagedFile f(target, prefix);
    if (!f.isOpen() || !f.write(bytes) || !f.publish()) return f.error();
    return {};
}

QString copyFileWhole(QFile& source, const QString& target) {
    StagedFile out(target);
    if (!out.isOpen()) return out.error();
    for (QByteArray piece; !(piece = source.read(1 << 20)).isEmpty();)
        if (!out.write(piece)) return out.error();
    if (source.error() != QFileDevice::NoError) return source.errorString();
    return out.publish() ? QString() : out.error();
}

QString copyFileWhole(const QString& source, const QString& target) {
    QFile in;
    if (const QString why = openRegularFile(in, source, Links::Refused); !why.isEmpty()) return why;
    return copyFileWhole(in, target);
}

QString moveIntoPlace(const QString& from, const QString& to) {
    DiskCalls& calls = diskCalls();
    if (const int e = calls.rename(from, to); e != 0) return qt_error_string(e);
    const QString folder = folderOf(to), left = folderOf(from);
    int e = calls.syncFolder(folder);
    if (e == 0 && left != folder) e = calls.syncFolder(left);
    return e == 0 ? QString() : qt_error_string(e);
}

} // namespace fer::os
