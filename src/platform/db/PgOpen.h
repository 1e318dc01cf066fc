#pragma once
// The opening of Qt's PostgreSQL connection away from the program's thread. The driver's own
// opening blocks until the server has completed the link's start-up and answered the
// driver's first statements (its version, its settings): a server that takes the link and
// then says nothing would hold the program as long. Here the driver opens on a thread of
// its own while the program's thread waits as a statement does (Waiting: painting, shown,
// given up by the user, bounded). An opening given up is left to end on its thread, where
// its driver is closed and freed: it belongs to no list of the program's connections, so
// that nothing of the program (its end included) touches it meanwhile.
//
// Giving an opening up ends its link: once libpq has made it (the driver's PQconnectdb, which
// the program defines over the library's, LibPq.cpp), the opening holds a descriptor of its
// socket, and the side that gives up shuts the socket down. The driver's statement that awaits
// the server then fails at once, the thread ends, and the server, told that the link ended,
// ends its session. An opening given up during the link's start-up (libpq's own, bounded by
// its connect_timeout) ends when libpq's wait does, at that bound at the latest, and sends
// nothing more.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

struct pg_conn;

namespace fer::db::detail {

class Waiting;

// What the driver opens with.
struct PgDriverOpening {
    QString database, user, password, host;
    int port = -1;
    QString options; // libpq's keywords and values, as the driver reads them
};

// How an opening ended: open (the connection in `opened`, named `name`, its driver on the
// calling thread), refused (the driver's failure in `why`), or its wait ended first (given
// up, too long, or its road's waits had ended).
enum class PgOpening { Open, Refused, Ended };

PgOpening pgOpenApart(const PgDriverOpening& what, const QString& name, Waiting& waiting, QSqlDatabase& opened,
                      QSqlError& why);

// The threads of the openings carry this name (what the system lists of the process's threads).
inline constexpr char kOpeningThreadName[] = "pg-apertura";

// libpq has made a link (`conn`, as PQconnectdb returns it) on the calling thread: on the
// thread of an opening, the opening takes hold of its socket (or, given up meanwhile, shuts it
// down at once); elsewhere nothing happens. Nothing escapes.
void pgOpeningLinked(pg_conn* conn);

} // namespace fer::db::detail
