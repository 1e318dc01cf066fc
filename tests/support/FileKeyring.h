#pragma once
// A keyring kept in a file of the test's, in the place of the desktop's for as long as the
// object lives: what a program stores there outlives it when it is killed, as the desktop
// keyring's secrets do, and the test and the programs it starts share it.
#include "platform/os/Keyring.h"

#include <QFile>
#include <QMap>
#include <functional>

namespace fer::test {

class FileKeyring : public os::KeyringBackend {
public:
    explicit FileKeyring(QString path) : m_path(std::move(path)) { m_previous = os::setKeyringBackend(this); }
    ~FileKeyring() override { os::setKeyringBackend(m_previous); }
    FileKeyring(const FileKeyring&) = delete;
    FileKeyring& operator=(const FileKeyring&) = delete;

    // Called before and after each write and each removal (a station stops there).
    std::function<void()> beforeChange, afterChange;

    // One line a secret: its key and the secret, each percent-encoded, a blank between.
    QMap<QString, QString> secrets() const {
        QMap<QString, QString> all;
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly)) return all;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2)
                all.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(parts[0])),
                           QString::fromUtf8(QByteArray::fromPercentEncoding(parts[1])));
        }
        return all;
    }
    void setSecrets(const QMap<QString, QString>& all) {
        QByteArray text;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            text += it.key().toUtf8().toPercentEncoding() + ' ' + it.value().toUtf8().toPercentEncoding() + '\n';
        QFile f(m_path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
    }

    bool write(const QString& key, const QString& secret) override {
        if (beforeChange) beforeChange();
        QMap<QString, QString> all = secrets();
        all[key] = secret;
        setSecrets(all);
        if (afterChange) afterChange();
        return true;
    }
    std::optional<QString> read(const QString& key) override {
        const QMap<QString, QString> all = secrets();
        if (!all.contains(key)) return std::nullopt;
        return all.value(key);
    }
    bool remove(const QString& key) override {
        if (beforeChange) beforeChange();
        QMap<QString, QString> all = secrets();
        all.remove(key);
        setSecrets(all);
        if (afterChange) afterChange();
        return true;
    }

private:
    QString m_path;
    os::KeyringBackend* m_previous = nullptr;
};

} // namespace fer::test
