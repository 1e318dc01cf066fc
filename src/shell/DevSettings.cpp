#include "shell/DevSettings.h"

#include "types/Product.h"
#include "platform/os/Keyring.h"
#include "platform/os/KeyringVersions.h"

#include <QSettings>

namespace fer {
namespace {

const QString kGroup = QStringLiteral("Sviluppo");
const QString kComputer = QStringLiteral("NomeComputer");
const QString kLogin = QStringLiteral("Login");
// The key of the password in the keyring (KeyringVersions.h): this one alone for settings of
// earlier versions of the program, which name none, else the one they name.
const QString kKeyringBase = QStringLiteral("sviluppo:password");
const QString kKeyringKey = QStringLiteral("Portachiavi");

// The lock that a save holds while it lives (KeyringVersions.h).
const QString kDevSaves = QStringLiteral("sviluppo");

QString cannotStore(const QString& why) {
    return QStringLiteral("Impossibile memorizzare le impostazioni del computer di sviluppo: %1. Nulla è stato "
                          "memorizzato.")
        .arg(why);
}

QString storeNotWritable() {
    return cannotStore(QStringLiteral("le impostazioni dell'utente (%1) non si possono scrivere")
                           .arg(os::secretNotesFile()));
}

// The key of the password that the settings (their group open) name; empty when none.
QString namedKey(const QSettings& st) {
    if (st.value(kComputer).toString().isEmpty()) return QString();
    return st.contains(kKeyringKey) ? st.value(kKeyringKey).toString() : kKeyringBase;
}

} // namespace

DevSettings LoadDevSettings() {
    // A save under way holds the lock: the keys it noted are its own, left to it.
    os::FileLock saves(os::secretSavesLock(kDevSaves));
    const bool alone = saves.tryTake() == os::FileLock::State::Taken;
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    DevSettings s;
    s.computer = st.value(kComputer).toString();
    s.login = st.value(kLogin).toString();
    const QString named = namedKey(st);
    st.endGroup();
    if (!named.isEmpty()) s.password = os::keyringRead(named).value_or(QString());
    // What a save stopped half-way left: the passwords the settings do not name, found while
    // no save lives, removed once the lock is let go.
    const QStringList left = alone ? os::unnamedSecretKeys(kKeyringBase, named) : QStringList();
    saves.release();
    os::clearSecretKeys(kKeyringBase, named, left, false);
    return s;
}

DevSaved SaveDevSettings(const DevSettings& s) {
    // Held until the save is over, so that no start removes the new key before the settings
    // name it.
    os::FileLock saves(os::secretSavesLock(kDevSaves));
    switch (os::takeSavesLock(saves)) {
    case os::FileLock::State::Taken: break;
    case os::FileLock::State::Held:
        return {cannotStore(QStringLiteral("un altro programma le sta memorizzando in questo momento")), false};
    case os::FileLock::State::Refused: return {storeNotWritable(), false};
    }
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    // The password the settings name stays theirs until the new ones are stored; the new one
    // goes under a key of its own, which they then name.
    const QString before = namedKey(st);
    const QString key = s.password.isEmpty() || !os::keyringPresent() ? QString() : os::newSecretKey(kKeyringBase, before);
    // Noted on the disk before the keyring holds it, or the keyring is not asked.
    if (!os::noteSecretKeys({before, key})) return {storeNotWritable(), false};
    const bool kept = !key.isEmpty() && os::keyringWrite(key, s.password);
    st.setValue(kComputer, s.computer);
    st.setValue(kLogin, s.login);
    st.setValue(kKeyringKey, kept ? key : QString());
    st.endGroup();
    st.sync();
    if (st.status() != QSettings::NoError) {
        // The settings before stay, and the password they name.
        os::clearSecretKeys(kKeyringBase, before, {key}, false);
        return {storeNotWritable(), false};
    }
    const QString named = kept ? key : QString();
    const QStringList left = os::unnamedSecretKeys(kKeyringBase, named);
    saves.release();
    os::clearSecretKeys(kKeyringBase, named, QStringList{before, key} + left, false);
    return {QString(), s.password.isEmpty() || kept};
}

void ClearDevSettings() {
    os::FileLock saves(os::secretSavesLock(kDevSaves));
    os::takeSavesLock(saves);
    QSettings st(productName(), productName());
    st.remove(kGroup);
    st.sync();
    os::clearSecretKeys(kKeyringBase, QString(), {kKeyringBase}, true);
}

bool IsDevComputer(const QString& computerName) {
    QSettings st(productName(), productName());
    const QString dev = st.value(kGroup + QStringLiteral("/") + kComputer).toString();
    return !dev.isEmpty() && dev == computerName;
}

} // namespace fer
