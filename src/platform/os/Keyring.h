#pragma once
// Secrets kept in the desktop keyring (Secret Service / KWallet through QtKeychain),
// never in a file. Where no keyring answers, nothing is stored and the caller is told.
#include <QMap>
#include <QString>
#include <optional>

namespace fer::os {

class KeyringBackend {
public:
    virtual ~KeyringBackend() = default;
    // True when the secret was stored.
    virtual bool write(const QString& key, const QString& secret) = 0;
    // The secret, or nothing when there is none or no keyring answers.
    virtual std::optional<QString> read(const QString& key) = 0;
    // True when the keyring holds no secret under `key` afterwards.
    virtual bool remove(const QString& key) = 0;
    // Whether a keyring is there to answer (asked before waiting on it).
    virtual bool present() { return true; }
};

// Whether the desktop has a keyring that can answer; without one every call below fails at
// once instead of waiting.
bool keyringPresent();
bool keyringWrite(const QString& key, const QString& secret);
std::optional<QString> keyringRead(const QString& key);
// True when no secret is left under `key` (none was there, or it went).
bool keyringRemove(const QString& key);

// How long a call waits for the desktop keyring's answer before it counts the keyring as
// missing; a time of 0 restores the program's own. A call given up on is left to the
// keyring, which may answer it later: until it does, it counts as unanswered.
int keyringTimeoutMs();
void setKeyringTimeoutMs(int ms);
int keyringCallsUnanswered();

// Replaces the desktop keyring (tests); nullptr restores it. Returns the previous one.
KeyringBackend* setKeyringBackend(KeyringBackend* backend);

// A keyring held in memory; `available` false behaves as a desktop without a keyring, and
// `answers` (when not negative) is how many more reads, writes and removals it answers before
// it stops answering, as a keyring that goes away meanwhile.
class MemoryKeyring : public KeyringBackend {
public:
    MemoryKeyring() { m_previous = setKeyringBackend(this); }
    ~MemoryKeyring() override { setKeyringBackend(m_previous); }
    bool available = true;
    int answers = -1;
    QMap<QString, QString> secrets;

    bool write(const QString& key, const QString& secret) override {
        if (!answering()) return false;
        secrets[key] = secret;
        return true;
    }
    std::optional<QString> read(const QString& key) override {
        if (!answering() || !secrets.contains(key)) return std::nullopt;
        return secrets.value(key);
    }
    bool remove(const QString& key) override {
        if (!answering()) return false;
        secrets.remove(key);
        return true;
    }
    bool present() override { return available; }

private:
    bool answering() {
        if (!available || answers == 0) return false;
        if (answers > 0) --answers;
        return true;
    }
    KeyringBackend* m_previous = nullptr;
};

} // namespace fer::os
