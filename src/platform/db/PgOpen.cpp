#include "platform/db/PgOpen.h"

#include "platform/db/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <QSqlDriver>
#include <QSqlDriverPlugin>
#include <QThread>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>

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
} // namespace

PgOpening pgOpenApart(const PgDriverOpening& what, const QString& name, Waiting& waiting, QSqlDatabase& opened,
                      QSqlError& why) {
    QSqlDriverPlugin* const plugin = psqlPlugin();
    if (!plugin) {
        why = QSqlError(QStringLiteral("Driver QPSQL di Qt non installato (pacchetto libqt6sql6-psql)"), QString(),
                        QSqlError::ConnectionError);
        return PgOpening::Refused;
    }
    // The thread may outlive the wait (a server that never answers): what it shares with the
    // wait is the outcome, decided under the lock by whichever side comes first.
    enum State { Opening, Open, Refused, NotWanted };
    struct Shared {
        std::mutex mutex;
        State state = Opening;
        QSqlDriver* driver = nullptr;
        QSqlError error;
    };
    auto shared = std::make_shared<Shared>();
    QThread* const home = QThread::currentThread();
    std::thread([shared, plugin, what, home] {
        std::unique_ptr<QSqlDriver> driver(plugin->create(QStringLiteral("QPSQL")));
        const bool ok = driver && driver->open(what.database, what.user, what.password, what.host, what.port,
                                               what.options);
        const std::lock_guard lock(shared->mutex);
        if (shared->state == NotWanted) return; // closed and freed here
        if (!ok) {
            shared->error = driver ? driver->lastError() : QSqlError();
            shared->state = Refused;
            return;
        }
        // From now on the driver is the waiting thread's.
        driver->moveToThread(home);
        shared->driver = driver.release();
        shared->state = Open;
    }).detach();
    for (;;) {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->state == Open) {
                opened = QSqlDatabase::addDatabase(std::exchange(shared->driver, nullptr), name);
                return PgOpening::Open;
            }
            if (shared->state == Refused) {
                why = shared->error;
                return PgOpening::Refused;
            }
        }
        // Looked at from the start: a wait whose road's waits had ended ends before the link opens.
        if (!waiting.stillWaits()) {
            const std::lock_guard lock(shared->mutex);
            if (shared->state == Opening) {
                shared->state = NotWanted;
                return PgOpening::Ended;
            }
            continue; // decided meanwhile
        }
        ::poll(nullptr, 0, Waiting::kTickMs);
    }
}

} // namespace fer::db::detail
