#pragma once
// A secret of the keyring that a record kept elsewhere names (the configuration file names
// the key of the remembered password): the record and the keyring cannot change in one step,
// so each version of the secret goes under a key of its own, the record then comes to name
// it, and the key it named before goes only once it no longer does. Whatever stops a change,
// at any point, the record reads the secret that was stored with it: the one before, or the
// new one.
//
// What a stopped change can leave in the keyring (the new key of a record that was not
// replaced, the key before of one that was) is noted in the per-user settings store (the
// keyring is the user's too), on the disk, before the keyring may hold it; whoever next reads
// the record (the next start, the next change) removes the keys noted that the record does
// not name. So no secret is left for good, and a start with nothing of the kind noted asks
// the keyring nothing more than the secret the record names.
//
// A start removes only what it knows no record can name: a record it cannot read (its file
// missing for a moment, a link to a share not mounted yet) leaves every key alone, and a save
// under way holds a lock of its record's saves (FileLock.h, beside the settings store) from
// before it notes its keys until it is over, so that a start, which removes keys only while
// it holds that lock itself, never removes the new key of a living save before the record
// names it. A save whose keys cannot be noted (the settings store cannot be written) fails
// before the keyring is asked anything: a key it left would be there for good, unsaid.
//
// Nothing throws: a key the keyring does not remove stays noted for the next time.
#include "platform/os/FileLock.h"

#include <QString>
#include <QStringList>

namespace fer::os {

// The settings store's file, where the keys are noted.
QString secretNotesFile();
// The lock of the saves of the record `record` ("sviluppo"), beside the settings store.
QString secretSavesLock(const QString& record);
// Takes `lock` (FileLock.h), waiting at most kSavesWaitMs while another holds it (a start
// holds it a moment, while it reads the record and the keys noted; another save for as long as
// it lasts): its state then. The folder of the lock is made when missing.
inline constexpr int kSavesWaitMs = 2000;
FileLock::State takeSavesLock(FileLock& lock);

// The key of a new version of the secret of `base`: `base`, ':' and six letters or digits,
// never `named`.
QString newSecretKey(const QString& base, const QString& named);
// Whether `key` is a key of `base`: `base` itself (the one key of earlier versions of the
// program) or one of newSecretKey(base).
bool isSecretKeyOf(const QString& key, const QString& base);

// Notes `keys` (empty ones left out) as keys that the keyring may hold and that a record may
// not come to name, before the keyring is asked to hold them: whether they are noted on the
// disk (false: the settings store cannot be written; the keyring must not be asked).
bool noteSecretKeys(const QStringList& keys);
// The keys of `base` noted that are not `named` (the key the record names): what saves
// stopped half-way left, to be found while the lock of the record's saves is held (no save
// under way), and removed (clearSecretKeys) once it is let go.
QStringList unnamedSecretKeys(const QString& base, const QString& named);
// Removes from the keyring the keys `keys` and, with `unnamed`, every other key of `base`
// noted; `named`, the key the record names, stays whatever. A key that has gone is no longer
// noted.
void clearSecretKeys(const QString& base, const QString& named, const QStringList& keys, bool unnamed);

} // namespace fer::os
