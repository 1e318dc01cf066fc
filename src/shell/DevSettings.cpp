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

// The key of the password that the settings (their group open) name; empty when none.
QString namedKey(const QSettings& st) {
    if (st.value(kComputer).toString().isEmpty()) return QString();
    return st.contains(kKeyringKey) ? st.value(kKeyringKey).toString() : kKeyringBase;
}

} // namespace

DevSettings LoadDevSettings() {
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    DevSettings s;
    s.computer = st.value(kComputer).toString();
    s.login = st.value(kLogin).toString();
    const QString named = namedKey(st);
    st.endGroup();
    if (!named.isEmpty()) s.password = os::keyringRead(named).value_or(QString());
    // What a save stopped half-way left: the passwords the settings do not name.
    os::clearSecretKeys(kKeyringBase, named, {}, true);
    return s;
}

bool SaveDevSettings(const DevSettings& s) {
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    // The password the settings name stays theirs until the new ones are stored; the new one
    // goes under a key of its own, which they then name.
    const QString before = namedKey(st);
    const QString key = s.password.isEmpty() || !os::keyringPresent() ? QString() : os::newSecretKey(kKeyringBase, before);
    os::noteSecretKeys({before, key});
    const bool kept = !key.isEmpty() && os::keyringWrite(key, s.password);
    st.setValue(kComputer, s.computer);
    st.setValue(kLogin, s.login);
    st.setValue(kKeyringKey, kept ? key : QString());
    st.endGroup();
    st.sync();
    if (st.status() != QSettings::NoError) {
        // The settings before stay, and the password they name.
        os::clearSecretKeys(kKeyringBase, before, {key}, false);
        return s.password.isEmpty();
    }
    os::clearSecretKeys(kKeyringBase, kept ? key : QString(), {before, key}, true);
    return s.password.isEmpty() || kept;
}

void ClearDevSettings() {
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
