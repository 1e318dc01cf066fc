#pragma once
// The development-computer settings: a computer name, a login and a password. When this
// computer's name equals the setting, start-up signs in with that login and password
// without asking. Kept in the per-user settings store (section "Sviluppo", keys
// "NomeComputer" and "Login"), the password in the desktop keyring under a key that the
// section names (key "Portachiavi"), each version under a key of its own, so that the login
// and the password read are always those stored together (platform/os/KeyringVersions.h);
// empty by default, so that no computer matches. Nothing of them is built into the program.
#include <QString>

namespace fer {

struct DevSettings {
    QString computer;
    QString login;
    QString password;
};

// The settings; the keyring's passwords of theirs that they do not name (a save stopped
// half-way left them) go.
DevSettings LoadDevSettings();
// Stores the three settings; false when the keyring did not take the password (the name
// and the login are stored all the same).
bool SaveDevSettings(const DevSettings& s);
void ClearDevSettings();

// True when the development-computer name is set and equals `computerName`.
bool IsDevComputer(const QString& computerName);

} // namespace fer
