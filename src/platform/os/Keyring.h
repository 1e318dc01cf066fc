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
    virtual void remove(const QString& key) = 0;
    // Whether a keyring is there to answer (asked before waiting on it).
    virtual bool present() { return true; }
};

// Whether the desktop has a keyring that can answer; without one every call below fails at
// once instead of waiting.
bool keyringPresent();
bool keyringWrite(const QString& key, const QString& secret);
std::optional<QString> keyringRead(const QString& key);
void keyringRemove(const QString& key);

// Replaces the desktop keyring (tests); nullptr restores it. Returns the previous one.
KeyringBackend* setKeyringBackend(KeyringBackend* backend);

// A keyring held in memory; `available` false behaves as a desktop without a keyring.
class MemoryKeyring : public KeyringBackend {
public:
    MemoryKeyring() { m_previous = setKeyringBackend(this); }
    ~MemoryKeyring() override { setKeyringBackend(m_previous); }
    bool available = true;
    QMap<QString, QString> secrets;

    bool write(const QString& key, const QString& secret) override {
        if (!available) return false;
        secrets[key] = secret;
        return true;
    }
    std::optional<QString> read(const QString& key) override {
        if (!available || !secrets.contains(key)) return std::nullopt;
        return secrets.value(key);
    }
    void remove(const QString& key) override {
        if (available) secrets.remove(key);
    }
    bool present() override { return available; }

private:
    KeyringBackend* m_previous = nullptr;
};

} // namespace fer::os
