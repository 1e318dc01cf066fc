#include "platform/db/PgOpen.h"

#include "platform/db/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QThread>
#include <fcntl.h>
#include <libpq-fe.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace fer::db::detail {

namespace {
// Qt's PostgreSQL driver plugin, where Qt looks for its drivers.
QSqlDriverPlugin* psqlPlugin() {
    static QSqlDriverPlugin* const plugin = [] () -> QSqlDriverPlugin* {
        for (const QString& folder : QCoreApplication::libraryPaths()) {
            QPluginLoader loader(QDir(folder).filePath(QStringLiteral("sqldrivers/libqsqlpsql.so")));
            if (auto* p = qobject_cast<QSqlDriverPlugin*>(loader.instance())) return p;
        }
        return nullptr;
    }();
    return plugin;
}

// The thread may outlive the wait (a server that never answers): what it shares with the
// wait is the outcome, decided under the lock by whichever side comes first, and its hold on
// the link's socket.
enum class OpeningState { Opening, Open, Refused, NotWanted };
struct OpeningShared {
    std::mutex mutex;
    OpeningState state = OpeningState::Opening;
    QSqlDriver* driver = nullptr;
    QSqlError error;
    // A descriptor of the link's socket from the moment libpq has made the link until the
    // driver's opening returns: the opening's own, so that shutting it down never reaches a
    // socket that the number names afterwards.
    int link = -1;
};

// The opening under way on this thread, while its driver opens.
thread_local OpeningShared* t_opening = nullptr;
} // namespace

void pgOpeningLinked(pg_conn* conn) {
    OpeningShared* const s = t_opening;
    if (!s || !conn || PQstatus(conn) != CONNECTION_OK) return;
    const int socket = PQsocket(conn);
    if (socket < 0) return;
    const std::lock_guard lock(s->mutex);
    // Given up during the start-up: the driver's statements fail at once.
    if (s->state == OpeningState::NotWanted) ::shutdown(socket, SHUT_RDWR);
    else if (s->link < 0) s->link = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
}

PgOpening pgOpenApart(const PgDriverOpening& what, const QString& name, Waiting& waiting, QSqlDatabase& opened,
                      QSqlError& why) {
    QSqlDriverPlugin* const plugin = psqlPlugin();
    if (!plugin) {
        why = QSqlError(QStringLiteral("Driver QPSQL di Qt non installato (pacchetto libqt6sql6-psql)"), QString(),
                        QSqlError::ConnectionError);
        return PgOpening::Refused;
    }
    auto shared = std::make_shared<OpeningShared>();
    QThread* const home = QThread::currentThread();
    std::thread([shared, plugin, what, home] {
        ::pthread_setname_np(::pthread_self(), kOpeningThreadName);
        std::unique_ptr<QSqlDriver> driver(plugin->create(QStringLiteral("QPSQL")));
        t_opening = shared.get();
        const bool ok = driver && driver->open(what.database, what.user, what.password, what.host, what.port,
                                               what.options);
        t_opening = nullptr;
        const std::lock_guard lock(shared->mutex);
        if (shared->link >= 0) ::close(std::exchange(shared->link, -1));
        if (shared->state == OpeningState::NotWanted) return; // closed and freed here, once the lock is let go
        if (!ok) {
            shared->error = driver ? driver->lastError() : QSqlError();
            shared->state = OpeningState::Refused;
            return;
        }
        // From now on the driver is the waiting thread's.
        driver->moveToThread(home);
        shared->driver = driver.release();
        shared->state = OpeningState::Open;
    }).detach();
    for (;;) {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->state == OpeningState::Open) {
                opened = QSqlDatabase::addDatabase(std::exchange(shared->driver, nullptr), name);
                return PgOpening::Open;
            }
            if (shared->state == OpeningState::Refused) {
                why = shared->error;
                return PgOpening::Refused;
            }
        }
        // Looked at from the start: a wait whose road's waits had ended ends before the link opens.
        if (!waiting.stillWaits()) {
            const std::lock_guard lock(shared->mutex);
            if (shared->state == OpeningState::Opening) {
                shared->state = OpeningState::NotWanted;
                // The link ends now, whatever the driver awaits on it.
                if (shared->link >= 0) ::shutdown(shared->link, SHUT_RDWR);
                return PgOpening::Ended;
            }
            continue; // decided meanwhile
        }
        ::poll(nullptr, 0, Waiting::kTickMs);
    }
}

} // namespace fer::db::detail
