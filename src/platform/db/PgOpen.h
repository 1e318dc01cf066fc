#pragma once
// The opening of Qt's PostgreSQL connection away from the program's thread. The driver's own
// opening blocks until the server has completed the link's start-up and answered the
// driver's first statements (its version, its settings): a server that takes the link and
// then says nothing would hold the program as long. Here the driver opens on a thread of
// its own while the program's thread waits as a statement does (Waiting: painting, shown,
// given up by the user, bounded); an opening given up is left to end on its thread, where
// its connection is closed, and never reaches the program.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

namespace fer::db::detail {

class Waiting;

// How an opening ended: open (the connection in `opened`, its driver on the calling
// thread), refused (the driver's failure in `why`), or its wait ended first (given up, too
// long, or its road's waits had ended).
enum class PgOpening { Open, Refused, Ended };

// Opens the connection that `make` sets up (QSqlDatabase::addDatabase and its settings, run
// on the opening's thread: it must capture nothing that the caller may destroy) while
// `waiting` looks at the wait.
PgOpening pgOpenApart(std::function<QSqlDatabase()> make, Waiting& waiting, QSqlDatabase& opened, QSqlError& why);

} // namespace fer::db::detail
