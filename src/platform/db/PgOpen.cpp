#include "platform/db/PgOpen.h"

#include "platform/db/Waiting.h"

#include <QSqlDriver>
#include <QThread>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

namespace fer::db::detail {

namespace {
// Drops a connection that its opening left behind (refused, or no longer wanted), on the
// thread that made it.
void drop(QSqlDatabase& db) {
    const QString name = db.connectionName();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}
} // namespace

PgOpening pgOpenApart(std::function<QSqlDatabase()> make, Waiting& waiting, QSqlDatabase& opened, QSqlError& why) {
    // The thread may outlive the wait (a server that never answers): what it shares with the
    // wait is the outcome, decided under the lock by whichever side comes first.
    enum State { Opening, Open, Refused, NotWanted };
    struct Shared {
        std::mutex mutex;
        State state = Opening;
        QSqlDatabase db;
        QSqlError error;
    };
    auto shared = std::make_shared<Shared>();
    QThread* const home = QThread::currentThread();
    std::thread([shared, make = std::move(make), home] {
        QSqlDatabase db = make();
        const bool ok = db.open();
        const std::lock_guard lock(shared->mutex);
        if (shared->state == NotWanted) {
            drop(db);
            return;
        }
        if (!ok) {
            shared->error = db.lastError();
            drop(db);
            shared->state = Refused;
            return;
        }
        // From now on the driver is the waiting thread's.
        db.driver()->moveToThread(home);
        shared->db = std::move(db);
        shared->state = Open;
    }).detach();
    for (bool goOn = true;; goOn = goOn && waiting.stillWaits()) {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->state == Open) {
                opened = std::exchange(shared->db, QSqlDatabase());
                return PgOpening::Open;
            }
            if (shared->state == Refused) {
                why = shared->error;
                return PgOpening::Refused;
            }
            if (!goOn) {
                shared->state = NotWanted;
                return PgOpening::Ended;
            }
        }
        ::poll(nullptr, 0, Waiting::kTickMs);
    }
}

} // namespace fer::db::detail
