#pragma once
// LibreOffice's lock file beside a document, as LibreOffice writes it when a user opens the
// document on his computer: ".~lock.<name>#", one line of the user's name, computer, login,
// date and profile folder, ended by a semicolon.
#include "platform/os/FileHolds.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

namespace fer::test {

inline QByteArray officeLockText(const QByteArray& name, const QByteArray& host, const QByteArray& login) {
    return name + ',' + host + ',' + login + ",16.12.2026 10:15,file:///home/" + login + "/.config/libreoffice/4;";
}

// Mario Rossi's LibreOffice on pc-01, as the tests' user who has the document open.
inline const QString kHeldBy = QStringLiteral("Mario Rossi (computer pc-01)");

// Writes the lock file of `document` (Mario Rossi's unless told); whether it was written.
inline bool writeOfficeLock(const QString& document,
                            const QByteArray& text = officeLockText("Mario Rossi", "pc-01", "mario")) {
    QFile f(os::officeLockPath(document));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The file's identity on its disk: another once the file was replaced; 0 when there is none.
inline ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Makes the file write-protected (mode 0444): the detail line of the box that refuses to
// replace it ("-r--r--r--" and its owner), empty when the mode could not be set.
inline QString writeProtect(const QString& path) {
    if (::chmod(QFile::encodeName(path).constData(), 0444) != 0) return {};
    return QStringLiteral("-r--r--r-- ") + QFileInfo(path).owner();
}

} // namespace fer::test
