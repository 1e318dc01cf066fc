#include "platform/os/FileHolds.h"

#include "platform/os/SmallFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fer::os {
namespace {

// A lock file of LibreOffice holds a few short fields: one larger is not one of its own.
constexpr qint64 kMaxOfficeLockBytes = 4096;
// The longest name or computer shown; a longer one is not shown.
constexpr qsizetype kMaxShownField = 100;

// A field as the user reads it: trimmed, printable, not too long; empty otherwise.
QString shown(const QString& field) {
    const QString s = field.trimmed();
    if (s.size() > kMaxShownField) return {};
    for (const QChar c : s) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return {};
        default:
            break;
        }
    }
    return s;
}

// Whether the superuser, whose process is in these groups, is of the file's group.
bool inGroup(gid_t gid) {
    if (gid == ::getegid()) return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == gid) return true;
    return false;
}

// The login of the user `uid`, else his number.
QString userName(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// The file's rights and owner as `ls -l` shows them ("-r--r--r-- mario").
QString modeAndOwner(const struct stat& st) {
    QString m = QStringLiteral("-");
    const mode_t bits[] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
    for (int i = 0; i < 9; ++i) m += (st.st_mode & bits[i]) ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    return m + u' ' + userName(st.st_uid);
}

} // namespace

QString OfficeLock::who() const {
    return (user.isEmpty() ? QStringLiteral("un altro utente") : user) +
           (host.isEmpty() ? QString() : QStringLiteral(" (computer %1)").arg(host));
}

QString officeLockPath(const QString& file) {
    const QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + QLatin1Char('#');
}

OfficeLock parseOfficeLock(const QByteArray& text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(text);
    if (utf8.hasError()) return {};
    if (s.startsWith(QChar(0xFEFF))) s.remove(0, 1);
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'\\' && i + 1 < s.size()) {
            field += s.at(++i);
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u';') {
            break;
        } else {
            field += c;
        }
    }
    fields << field;
    // Name, login, computer at least: anything less is no lock file of LibreOffice's.
    if (fields.size() < 3) return {};
    OfficeLock lock;
    lock.user = shown(fields[0]);
    if (lock.user.isEmpty()) lock.user = shown(fields[1]);
    lock.host = shown(fields[2]);
    return lock;
}

std::optional<OfficeLock> officeLock(const QString& file) {
    const QString path = officeLockPath(file);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // Only a regular file of its size is read (not through a link, without waiting).
    QFile f;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxOfficeLockBytes || !openRegularFile(f, path, Links::Refused).isEmpty())
        return OfficeLock{};
    return parseOfficeLock(f.read(kMaxOfficeLockBytes));
}

DiskFault replaceRefusal(const QString& file) {
    const QByteArray name = QFile::encodeName(file);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    const uid_t me = ::geteuid();
    if (me == 0) {
        // The superuser writes everything: the file's mode says whether it is meant for him.
        const mode_t bit = st.st_uid == me ? S_IWUSR : inGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
        if (st.st_mode & bit) return {};
    } else if (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) == 0) {
        return {};
    } else if (errno == EROFS) {
        return DiskFault::ofSystem(EROFS);
    } else if (errno != EACCES && errno != EPERM) {
        return {}; // gone meanwhile, or not known: the write says what it meets
    }
    return DiskFault::ofCause(st.st_uid == me ? QStringLiteral("manca il permesso di scrittura (il file è di sola lettura)")
                                              : QStringLiteral("manca il permesso di scrittura (il file è dell'utente %1)")
                                                    .arg(userName(st.st_uid)),
                              modeAndOwner(st));
}

QList<FileHold> fileHolds(const QStringList& files) {
    QList<FileHold> out;
    for (const QString& f : files) {
        FileHold h{f, officeLock(f), replaceRefusal(f)};
        if (h.lock || h.refusal) out << h;
    }
    return out;
}

} // namespace fer::os
