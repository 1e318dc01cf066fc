#include "platform/os/FileHolds.h"

#include "platform/os/SmallFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUrl>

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

// The date of a lock file as LibreOffice writes it ("16.12.2026 10:15", the day, month and
// hour maybe of one digit); invalid otherwise.
QDateTime lockDate(const QString& field) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}) (\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch m = re.match(field.trimmed());
    if (!m.hasMatch()) return {};
    const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt());
    return day.isValid() && time.isValid() ? QDateTime(day, time) : QDateTime();
}

// Whether the computer named in a lock file is this one (LibreOffice may write the name with
// its domain).
bool thisComputer(const QString& host) {
    const QString mine = QSysInfo::machineHostName().toLower();
    const QString named = host.toLower();
    if (mine.isEmpty() || named.isEmpty()) return false;
    return named == mine || named.startsWith(mine + u'.') || mine.startsWith(named + u'.');
}

// The folder of a profile given as a file URL, as a clean path; empty for anything else.
QString profileFolder(const QString& url) {
    const QUrl u(url.trimmed());
    if (!u.isLocalFile()) return {};
    const QString path = u.toLocalFile();
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// A file of /proc read whole (a process's command line or environment).
QByteArray procFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? f.read(1 << 20) : QByteArray();
}

// The value of `name` among NUL-separated "name=value" items (a process's environment); no
// value when it has none.
std::optional<QString> itemValue(const QByteArray& items, const QByteArray& name) {
    for (const QByteArray& item : items.split('\0'))
        if (item.startsWith(name + '=')) return QFile::decodeName(item.mid(name.size() + 1));
    return std::nullopt;
}

// The profile folder of the office process `pid` whose command line is `args` (its
// -env:UserInstallation, from its command line or its environment, else LibreOffice's default under its
// configuration folder); empty when it cannot be told.
QString processProfile(const QString& pid, const QByteArray& args) {
    static const QByteArray kSet = "-env:UserInstallation=";
    for (const QByteArray& arg : args.split('\0'))
        if (arg.startsWith(kSet)) return profileFolder(QFile::decodeName(arg.mid(kSet.size())));
    const QByteArray env = procFile(QStringLiteral("/proc/%1/environ").arg(pid));
    if (env.isEmpty()) return {};
    if (const auto set = itemValue(env, "UserInstallation")) return profileFolder(*set);
    QString config = itemValue(env, "XDG_CONFIG_HOME").value_or(QString());
    if (config.isEmpty()) {
        const QString home = itemValue(env, "HOME").value_or(QString());
        if (home.isEmpty()) return {};
        config = home + QStringLiteral("/.config");
    }
    return QDir::cleanPath(config + QStringLiteral("/libreoffice/4"));
}

} // namespace

QString OfficeLock::who() const {
    return (user.isEmpty() ? QStringLiteral("un altro utente") : user) +
           (host.isEmpty() ? QString() : QStringLiteral(" (computer %1)").arg(host));
}

QString OfficeLock::when() const {
    if (!since.isValid()) return {};
    return QStringLiteral("il %1 alle %2")
        .arg(since.toString(QStringLiteral("dd/MM/yyyy")), since.toString(QStringLiteral("hh:mm")));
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
    lock.login = shown(fields[1]);
    if (fields.size() > 3) lock.since = lockDate(fields[3]);
    if (fields.size() > 4) lock.profile = shown(fields[4]);
    return lock;
}

bool officeRunningHere(const QString& profile) {
    const QString wanted = profileFolder(profile);
    QDir proc(QStringLiteral("/proc"));
    if (!QFileInfo::exists(QStringLiteral("/proc/self/cmdline"))) return true;
    const uid_t me = ::geteuid();
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.isEmpty() || !pid.at(0).isDigit()) continue;
        struct stat st {};
        if (::stat(QFile::encodeName(proc.filePath(pid)).constData(), &st) != 0 || st.st_uid != me) continue;
        const QByteArray name = procFile(proc.filePath(pid) + QStringLiteral("/comm")).trimmed();
        if (name != "soffice.bin" && name != "soffice") continue;
        // One that has ended (a zombie its parent has not yet waited for) has no command line.
        const QByteArray args = procFile(proc.filePath(pid) + QStringLiteral("/cmdline"));
        if (args.isEmpty()) continue;
        const QString its = processProfile(pid, args);
        if (its.isEmpty() || wanted.isEmpty() || its == wanted) return true;
    }
    return false;
}

std::optional<OfficeLock> officeLock(const QString& file) {
    const QString path = officeLockPath(file);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    // Only a regular file of its size is read (not through a link, without waiting).
    QFile f;
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxOfficeLockBytes || !openRegularFile(f, path, Links::Refused).isEmpty())
        return OfficeLock{};
    OfficeLock lock = parseOfficeLock(f.read(kMaxOfficeLockBytes));
    lock.leftOver = thisComputer(lock.host) && !lock.login.isEmpty() && lock.login == userName(::geteuid()) &&
                    !officeRunningHere(lock.profile);
    return lock;
}

bool removeLeftOverOfficeLock(const QString& file) {
    const std::optional<OfficeLock> lock = officeLock(file);
    if (!lock || !lock->leftOver) return false;
    return ::unlink(QFile::encodeName(officeLockPath(file)).constData()) == 0;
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
