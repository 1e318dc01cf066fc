#pragma once
// Where the archives are, in either archive mode.
//  - Local mode: SQLite files in the local archives folder (comune.db, ditt<code>.db).
//  - Server mode: one PostgreSQL database, named by the server archives path ("/orve/" is
//    the database orve), on the server of the configuration: a service of the PostgreSQL
//    service file, or host[:port] (a host name or a socket folder). The login and the
//    password are the database role's.
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>

namespace fer {

// The common database file of a local archives folder (a final separator is ignored).
QString LocalCommonFile(const QString& pthLoca);
db::ConnectionParams LocalCommonParams(const QString& pthLoca);

QString ServerDatabase(const QString& pthServ);
db::ConnectionParams ServerParams(const QString& pthServ, const QString& server, const QString& login,
                                  const QString& password, const QString& searchPath);

// The services of the PostgreSQL service files: the user's ($PGSERVICEFILE, else
// ~/.pg_service.conf), then the system's ($PGSYSCONFDIR/pg_service.conf, else
// /etc/postgresql-common/pg_service.conf). In file order, each name once.
QStringList PgServiceNames();
// The first of those files that defines the service `name` (where libpq finds it), or "".
QString PgServiceFile(const QString& name);

// Seconds a statement of the common or a company connection may run (a wait for another
// station's save included) before it fails: kCommandTimeout, or what was set for the run
// (tests: a short limit; 0 gives kCommandTimeout again). Connections opened afterwards get it.
inline constexpr int kCommandTimeout = 500;
int ArchiveCommandTimeout();
void setArchiveCommandTimeout(int seconds);

// Opens the common database as the configuration says (local folder checked first, with
// a clear message); client-side record sets, command time-out ArchiveCommandTimeout().
// Throws AppError when the database refuses the connection.
std::unique_ptr<db::Connection> OpenCommon(const QString& modo, const QString& pthLoca, const QString& pthServ,
                                           const QString& server, const QString& login, const QString& password);

} // namespace fer
