/*
 * Keeps one list of secret keys in the settings store, shared by the records, and decides from it
 * which keyring entries may go. Keys join the list through noteSecretKeys and leave it in
 * clearSecretKeys, after keyringRemove has confirmed them gone. Each function opens its own
 * QSettings, so the store is the only state that calls share.
 */
#include "platform/os/KeyringVersions.h"

#include "platform/os/Keyring.h"
#include "platform/os/StagedFile.h"
#include "types/Product.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

namespace fer::os {
namespace {

// The keys noted, of every record, in the settings store.
const QString kNoted = QStringLiteral("Portachiavi/Chiavi");

QStringList noted(const QSettings& st) { return st.value(kNoted).toStringList(); }

bool store(QSettings& st, const QStringList& keys) {
    if (keys.isEmpty()) st.remove(kNoted);
    else st.setValue(kNoted, keys);
    // setValue alone changes only memory; sync writes it out, so the status read next covers the
    // write.
    st.sync();
    return st.status() == QSettings::NoError;
}

} // namespace

QString secretNotesFile() { return QSettings(productName(), productName()).fileName(); }

QString secretSavesLock(const QString& record) {
    return QFileInfo(secretNotesFile()).absolutePath() + QStringLiteral("/.salvataggio-") + record +
           QStringLiteral(".lock");
}

FileLock::State takeSavesLock(FileLock& lock) {
    QDir().mkpath(QFileInfo(lock.path()).absolutePath());
    // The first try comes before any sleep, and a state other than Held returns at once. Only the
    // sleeps are counted, not the time tryTake needs.
    for (int waited = 0;; waited += 10) {
        const FileLock::State state = lock.tryTake();
        if (state != FileLock::State::Held || waited >= kSavesWaitMs) return state;
        QThread::msleep(10);
    }
}

QString newSecretKey(const QString& base, const QString& named) {
    for (;;)
        if (QString key = base + QLatin1Char(':') + randomPart(); key != named) return key;
}

bool isSecretKeyOf(const QString& key, const QString& base) {
    if (key == base) return true;
    // The length test comes first because at() and last() need it. For base "abc" and a
    // six-character random part, a key must have 10 characters.
    return key.size() == base.size() + 1 + kRandomPartLength && key.startsWith(base) &&
           key.at(base.size()) == QLatin1Char(':') && isRandomPart(QStringView(key).last(kRandomPartLength));
}

bool noteSecretKeys(const QStringList& keys) {
    QSettings st(productName(), productName());
    QStringList all = noted(st);
    const qsizetype before = all.size();
    for (const QString& key : keys)
        if (!key.isEmpty() && !all.contains(key)) all << key;
    // When every key was already noted, nothing is written and the answer is true.
    return all.size() == before || store(st, all);
}

QStringList unnamedSecretKeys(const QString& base, const QString& named) {
    QStringList out;
    for (const QString& key : noted(QSettings(productName(), productName())))
        if (isSecretKeyOf(key, base) && key != named && !out.contains(key)) out << key;
    return out;
}

void clearSecretKeys(const QString& base, const QString& named, const QStringList& keys, bool unnamed) {
    QSettings st(productName(), productName());
    QStringList go;
    for (const QString& key : keys)
        if (!key.isEmpty() && key != named && !go.contains(key)) go << key;
    if (unnamed)
        for (const QString& key : unnamedSecretKeys(base, named))
            if (!go.contains(key)) go << key;
    QStringList gone;
    for (const QString& key : go)
        if (keyringRemove(key)) gone << key;
    if (gone.isEmpty()) return;
    // What another program noted meanwhile stays.
    st.sync();
    const QStringList now = noted(st);
    QStringList left = now;
    for (const QString& key : gone) left.removeAll(key);
    // Skips the write when none of the removed keys was noted.
    if (left != now) store(st, left);
}

} // namespace fer::os
