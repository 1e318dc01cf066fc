#pragma once
// The opening of Qt's PostgreSQL connection away from the program's thread. The driver's own
// opening blocks until the server has completed the link's start-up and answered the
// driver's first statements (its version, its settings): a server that takes the link and
// then says nothing would hold the program as long. Here the driver opens on a thread of
// its own while the program's thread waits as a statement does (Waiting: painting, shown,
// given up by the user, bounded). An opening given up is left to end on its thread, where
// its driver is closed and freed: it belongs to no list of the program's connections, so
// that nothing of the program (its end included) touches it meanwhile.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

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

} // namespace fer::db::detail
