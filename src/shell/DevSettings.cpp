#include "shell/DevSettings.h"

#include "types/Product.h"
#include "platform/os/Keyring.h"

#include <QSettings>

namespace fer {
namespace {

const QString kGroup = QStringLiteral("Sviluppo");
const QString kComputer = QStringLiteral("NomeComputer");
const QString kLogin = QStringLiteral("Login");
const QString kKeyringKey = QStringLiteral("sviluppo:password");

} // namespace

DevSettings LoadDevSettings() {
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    DevSettings s;
    s.computer = st.value(kComputer).toString();
    s.login = st.value(kLogin).toString();
    st.endGroup();
    if (!s.computer.isEmpty()) s.password = os::keyringRead(kKeyringKey).value_or(QString());
    return s;
}

bool SaveDevSettings(const DevSettings& s) {
    QSettings st(productName(), productName());
    st.beginGroup(kGroup);
    st.setValue(kComputer, s.computer);
    st.setValue(kLogin, s.login);
    st.endGroup();
    if (s.password.isEmpty()) {
        os::keyringRemove(kKeyringKey);
        return true;
    }
    return os::keyringWrite(kKeyringKey, s.password);
}

void ClearDevSettings() {
    QSettings st(productName(), productName());
    st.remove(kGroup);
    os::keyringRemove(kKeyringKey);
}

bool IsDevComputer(const QString& computerName) {
    QSettings st(productName(), productName());
    const QString dev = st.value(kGroup + QStringLiteral("/") + kComputer).toString();
    return !dev.isEmpty() && dev == computerName;
}

} // namespace fer
