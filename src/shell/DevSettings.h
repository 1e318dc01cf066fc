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

// What a save of the settings did.
struct DevSaved {
    QString refusal;          // why nothing was stored (the settings store cannot be written,
                              // another save under way); empty when they were
    bool passwordKept = true; // the keyring took the password (or there was none)
    explicit operator bool() const { return refusal.isEmpty() && passwordKept; }
};

// The settings; the keyring's passwords of theirs that they do not name (a save stopped
// half-way left them) go, unless a save is under way (it holds the lock of the saves).
DevSettings LoadDevSettings();
// Stores the three settings, holding the lock of the saves throughout: nothing, and why,
// when the settings store cannot be written (the keyring is not asked then); the name and
// the login all the same when the keyring did not take the password.
DevSaved SaveDevSettings(const DevSettings& s);
void ClearDevSettings();

// True when the development-computer name is set and equals `computerName`.
bool IsDevComputer(const QString& computerName);

} // namespace fer
