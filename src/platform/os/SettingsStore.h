#pragma once
// Writes to the per-user settings store that leave the file alone when nothing changes:
// each write of the store rewrites and syncs its whole file under a lock, which windows
// that store their place on every close would pay even when the place is the same.
#include <QSettings>
#include <QString>

namespace fer::os {

// Sets `key` (in the settings' current group) to `text` unless it already holds it.
inline void storeSetting(QSettings& settings, const QString& key, const QString& text) {
    if (settings.value(key).toString() != text) settings.setValue(key, text);
}

} // namespace fer::os
