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

// Runs a job to its end (or the time-out); true when it finished without error.
bool runJob(QKeychain::Job* job) {
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text copy in a settings file
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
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
        const bool ok = runJob(job);
        job->deleteLater();
        return ok;
    }
    std::optional<QString> read(const QString& key) override {
        auto* job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        std::optional<QString> secret;
        if (runJob(job)) secret = job->textData();
        job->deleteLater();
        return secret;
    }
    bool remove(const QString& key) override {
        auto* job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        // A key without a secret is as it should be.
        const bool ok = runJob(job) || job->error() == QKeychain::EntryNotFound;
        job->deleteLater();
        return ok;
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

KeyringBackend* setKeyringBackend(KeyringBackend* b) {
    KeyringBackend* previous = g_backend;
    g_backend = b;
    return previous;
}

} // namespace fer::os
