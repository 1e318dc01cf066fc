#include "platform/os/Keyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace fer::os {
namespace {

const QString kService = QStringLiteral("Ferlano");
// A keyring that does not answer within this time counts as missing (a keyring that is
// there may first ask the user to unlock it).
constexpr int kTimeoutMs = 15000;
int g_timeoutMs = 0;
int g_unanswered = 0;

// The services that QtKeychain speaks to on the session bus: the Secret Service and KWallet.
const char* const kServices[] = {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5",
                                 "org.kde.kwalletd"};

// A keyring service running on the session bus, or one the bus starts on demand.
bool busHasKeyring() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusConnectionInterface* i = bus.isConnected() ? bus.interface() : nullptr;
    if (!i) return false;
    const QStringList activatable = i->activatableServiceNames();
    for (const char* name : kServices) {
        const QString service = QString::fromLatin1(name);
        if (activatable.contains(service) || i->isServiceRegistered(service)) return true;
    }
    return false;
}

// Runs a job to its end (or the time-out); true when it finished without error. The caller
// reads the job's result at once. A job goes once it has finished, never before: the keyring's
// library keeps a pointer to it until it answers, so one not answered in time lives on until
// the keyring's answer, however late, reaches it.
bool runJob(QKeychain::Job* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text copy in a settings file
    ++g_unanswered;
    QObject::connect(
        job, &QKeychain::Job::finished, job,
        [job] {
            --g_unanswered;
            job->deleteLater();
        },
        Qt::SingleShotConnection);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(keyringTimeoutMs(), &loop, &QEventLoop::quit);
    job->start();
    if (!finished) loop.exec();
    return finished && job->error() == QKeychain::NoError;
}

class DesktopKeyring : public KeyringBackend {
public:
    bool present() override { return busHasKeyring(); }
    bool write(const QString& key, const QString& secret) override {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(secret);
        return runJob(job);
    }
    std::optional<QString> read(const QString& key) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        if (runJob(job)) return job->textData();
        return std::nullopt;
    }
    bool remove(const QString& key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        // A key without a secret is as it should be.
        return runJob(job) || job->error() == QKeychain::EntryNotFound;
    }
};

DesktopKeyring g_desktop;
KeyringBackend* g_backend = nullptr;

KeyringBackend& backend() { return g_backend ? *g_backend : static_cast<KeyringBackend&>(g_desktop); }

} // namespace

bool keyringPresent() {
    return backend().present();
}
bool keyringWrite(const QString& key, const QString& secret) {
    return keyringPresent() && backend().write(key, secret);
}
std::optional<QString> keyringRead(const QString& key) {
    if (!keyringPresent()) return std::nullopt;
    return backend().read(key);
}
bool keyringRemove(const QString& key) {
    return keyringPresent() && backend().remove(key);
}

int keyringTimeoutMs() { return g_timeoutMs > 0 ? g_timeoutMs : kTimeoutMs; }
void setKeyringTimeoutMs(int ms) { g_timeoutMs = qMax(0, ms); }
int keyringCallsUnanswered() { return g_unanswered; }

KeyringBackend* setKeyringBackend(KeyringBackend* b) {
    KeyringBackend* previous = g_backend;
    g_backend = b;
    return previous;
}

} // namespace fer::os
