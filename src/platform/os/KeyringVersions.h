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
// Nothing throws: a key the keyring does not remove stays noted for the next time.
#include <QString>
#include <QStringList>

namespace fer::os {

// The key of a new version of the secret of `base`: `base`, ':' and six letters or digits,
// never `named`.
QString newSecretKey(const QString& base, const QString& named);
// Whether `key` is a key of `base`: `base` itself (the one key of earlier versions of the
// program) or one of newSecretKey(base).
bool isSecretKeyOf(const QString& key, const QString& base);

// Notes `keys` (empty ones left out) as keys that the keyring may hold and that a record may
// not come to name, before the keyring is asked to hold them.
void noteSecretKeys(const QStringList& keys);
// Removes from the keyring the keys `keys` and, with `unnamed`, every other key of `base`
// noted; `named`, the key the record names, stays whatever. A key that has gone is no longer
// noted.
void clearSecretKeys(const QString& base, const QString& named, const QStringList& keys, bool unnamed);

} // namespace fer::os
