/*
 * Turns the configuration's strings into connection parameters and opens the common database with
 * them. OpenCommon takes the server path for mode "1", where the server's name is looked up among
 * the services before it is read as a host; any other mode takes the local path, with its checks
 * on the disk. The service files are read again at each lookup, so the one state kept here is the
 * command time-out.
 */
#include "shell/ConnParams.h"

#include "platform/os/SmallFile.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace fer {

namespace {
int g_commandTimeout = 0; // 0: kCommandTimeout
} // namespace

int ArchiveCommandTimeout() { return g_commandTimeout > 0 ? g_commandTimeout : kCommandTimeout; }
// A negative limit is stored as 0, so -5 reads back as 500.
void setArchiveCommandTimeout(int seconds) { g_commandTimeout = qMax(0, seconds); }

QString LocalCommonFile(const QString& pthLoca) {
    QString folder = pthLoca;
    // The size test keeps a lone "/" from being cut down to nothing. "/data/orve//" gives
    // "/data/orve/comune.db", while an empty path gives "/comune.db", in the root folder:
    // OpenCommon therefore tests for an empty path itself.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder + QStringLiteral("/comune.db");
}

db::ConnectionParams LocalCommonParams(const QString& pthLoca) {
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Local;
    p.sqliteFile = LocalCommonFile(pthLoca);
    p.create = false;
    return p;
}

QString ServerDatabase(const QString& pthServ) {
    // The last part that is not empty counts: "/srv/orve/" gives "orve", and "/" alone gives an
    // empty name.
    const QStringList parts = pthServ.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last().trimmed();
}

db::ConnectionParams ServerParams(const QString& pthServ, const QString& server, const QString& login,
                                  const QString& password, const QString& searchPath) {
    db::ConnectionParams p;
    p.mode = db::ArchiveMode::Server;
    p.database = ServerDatabase(pthServ);
    p.user = login.trimmed();
    p.password = password.trimmed();
    p.searchPath = searchPath;
    const QString name = server.trimmed();
    // A service wins over a host: a name found in a service file is never split at its colon, and
    // host and port are then left unset here. An empty name skips the lookup and ends as an empty
    // host.
    if (const QString file = name.isEmpty() ? QString() : PgServiceFile(name); !file.isEmpty()) {
        p.service = name;
        p.serviceFile = file;
    } else {
        // "db1:5433" becomes host db1 and port 5433. Where no positive number follows the last
        // colon, or nothing stands before it, the whole text is the host: "db1:abc", ":5433" or a
        // socket folder.
        const int colon = name.lastIndexOf(QLatin1Char(':'));
        bool digits = false;
        const int port = colon > 0 ? name.mid(colon + 1).toInt(&digits) : 0;
        if (digits && port > 0) {
            p.host = name.left(colon);
            p.port = port;
        } else {
            p.host = name;
        }
    }
    return p;
}

namespace {
// The service files, in the order in which libpq looks a service up.
QStringList pgServiceFiles() {
    QStringList files;
    // A variable that is set but empty reads the same as one not set, and falls back to the usual
    // file too.
    const QString user = qEnvironmentVariable("PGSERVICEFILE");
    files << (user.isEmpty() ? QDir::home().filePath(QStringLiteral(".pg_service.conf")) : user);
    const QString sysDir = qEnvironmentVariable("PGSYSCONFDIR");
    files << (sysDir.isEmpty() ? QStringLiteral("/etc/postgresql-common/pg_service.conf")
                               : QDir(sysDir).filePath(QStringLiteral("pg_service.conf")));
    return files;
}

// The names of the sections of one service file, in its order.
QStringList servicesIn(const QString& path) {
    QStringList names;
    // A file that cannot be read, or is no service file (far too large), lists none.
    const os::SmallFile f = os::readSmallFile(path, os::kMaxConfigBytes);
    if (!f.ok()) return names;
    QTextStream in(f.bytes);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Only the section headers matter here: "[ orve ]" gives "orve", "[]" gives nothing, and
        // settings and comment lines are passed over.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            if (!name.isEmpty() && !names.contains(name)) names << name;
        }
    }
    return names;
}
} // namespace

QStringList PgServiceNames() {
    QStringList names;
    for (const QString& path : pgServiceFiles())
        for (const QString& name : servicesIn(path))
            if (!names.contains(name)) names << name;
    return names;
}

QString PgServiceFile(const QString& name) {
    for (const QString& path : pgServiceFiles())
        if (servicesIn(path).contains(name)) return path;
    return QString();
}

std::unique_ptr<db::Connection> OpenCommon(const QString& modo, const QString& pthLoca, const QString& pthServ,
                                           const QString& server, const QString& login, const QString& password) {
    db::ConnectionParams p;
    if (modo == QLatin1String("1")) {
        p = ServerParams(pthServ, server, login, password, QStringLiteral("comune"));
    } else {
        p = LocalCommonParams(pthLoca);
        const QFileInfo folder(QFileInfo(p.sqliteFile).path());
        // The empty path needs its own test, since the file made from it lies in "/", a folder
        // that exists. The checks go from the folder to the file to its permissions, so that the
        // message names the first thing that is wrong.
        if (pthLoca.trimmed().isEmpty() || !folder.isDir())
            throw AppError(ErrPathNotFound,
                           QStringLiteral("La cartella degli archivi locali \"") + pthLoca + QStringLiteral("\" non esiste."),
                           productName());
        const QFileInfo file(p.sqliteFile);
        if (!file.exists())
            throw AppError(ErrFileNotFound,
                           QStringLiteral("Il database comune \"") + p.sqliteFile + QStringLiteral("\" non esiste."),
                           productName());
        if (!file.isReadable())
            throw AppError(75, QStringLiteral("Il database comune \"") + p.sqliteFile + QStringLiteral("\" non è leggibile."),
                           productName());
    }
    std::unique_ptr<db::Connection> c = db::Connection::open(p);
    c->setCommandTimeout(ArchiveCommandTimeout());
    return c;
}

} // namespace fer
