#pragma once
// LibreOffice's lock file beside a document, as LibreOffice writes it when a user opens the
// document on his computer: ".~lock.<name>#", one line of the user's name, login, computer,
// date and profile folder, ended by a semicolon.
#include "platform/os/FileHolds.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {

inline QByteArray officeLockText(const QByteArray& name, const QByteArray& host, const QByteArray& login) {
    return name + ',' + login + ',' + host + ",16.12.2026 10:15,file:///home/" + login + "/.config/libreoffice/4;";
}

// The lock file that the user running the tests writes with his LibreOffice on this computer,
// whose profile is the folder `profile`.
inline QByteArray ownOfficeLockText(const QString& profile) {
    const struct passwd* me = ::getpwuid(::geteuid());
    return "Mario Rossi," + QByteArray(me ? me->pw_name : "") + ',' + QSysInfo::machineHostName().toUtf8() +
           ",16.12.2026 10:15," + QUrl::fromLocalFile(profile).toEncoded() + ';';
}

// A process of the user's that stands for his LibreOffice (an office process, "soffice.bin")
// while the object lives: with the profile `profile` on its command line as LibreOffice takes
// it, or with none, LibreOffice's default under the configuration folder of `home`.
class StandInOffice {
public:
    StandInOffice(const QString& folder, const QString& profile, const QString& home = QString()) {
        const QString program = QDir(folder).filePath(QStringLiteral("soffice.bin"));
        QFile::link(QStringLiteral("/bin/sh"), program);
        // It waits on its input (a builtin of the shell: no other process), which ends with the test.
        QStringList args{QStringLiteral("-c"), QStringLiteral("read line")};
        if (!profile.isEmpty())
            args << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("UserInstallation"));
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (!home.isEmpty()) env.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
        m_started = m_process.waitForStarted();
    }
    ~StandInOffice() {
        m_process.kill();
        m_process.waitForFinished();
    }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

// Mario Rossi's LibreOffice on pc-01, as the tests' user who has the document open.
inline const QString kHeldBy = QStringLiteral("Mario Rossi (computer pc-01)");

// The words of the boxes about one file of a set (a "documento", or a "file") that Mario Rossi
// opened, by its lock file: the question before it is replaced (`others`: the set holds other files), and
// what the closing box says once it was replaced; and the box that refuses a write-protected
// one (`detail`: its mode and owner, as writeProtect gives them).
inline QString heldQuestion(const QString& path, bool document = true, bool others = false) {
    const QString noun = document ? QStringLiteral("documento") : QStringLiteral("file");
    return QStringLiteral(
               "Secondo il file di blocco di LibreOffice, il %1\n%2\nè stato aperto da Mario Rossi (computer "
               "pc-01) il 16/12/2026 alle 10:15: potrebbe essere ancora aperto.\n\nSe è ancora aperto e lo "
               "sostituisco, salvandolo in LibreOffice il nuovo andrebbe perso.%3\n\nSostituisco comunque il "
               "%1?")
        .arg(noun, path,
             others ? QStringLiteral("\nRispondendo No, nessun %1 viene sostituito.").arg(noun) : QString());
}
inline QString replacedWhileHeld(const QString& name, bool document = true) {
    return QStringLiteral(
               "È stato sostituito il %1 %2, che secondo il file di blocco di LibreOffice è stato aperto da "
               "Mario Rossi (computer pc-01): se è ancora aperto, va chiuso in LibreOffice senza salvarlo, "
               "poi riaperto.")
        .arg(document ? QStringLiteral("documento") : QStringLiteral("file"), name);
}
inline QString refusedReadOnly(const QString& path, const QString& detail, bool document = true) {
    const QString noun = document ? QStringLiteral("documento") : QStringLiteral("file");
    return QStringLiteral("Il %1\n%2\nnon si può sostituire: manca il permesso di scrittura (il file è di sola "
                          "lettura).\n\nNessun %1 è stato sostituito.\nDettaglio: %3")
        .arg(noun, path, detail);
}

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
