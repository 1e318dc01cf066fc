// The program `ferlano`.
//
//   ferlano                       starts the program
//   ferlano --imposta-sviluppo    reads three lines from standard input (development
//                                 computer name, login, password) and stores them: the
//                                 name and the login in the settings, the password in the
//                                 desktop keyring
//   ferlano --azzera-sviluppo     clears the development-computer settings
#include "app/Program.h"
#include "common/LockWaitWindow.h"
#include "platform/os/ReadOnlyCopy.h"
#include "platform/os/RunFolder.h"
#include "shell/DevSettings.h"
#include "shell/frmMain.h"
#include "shell/spInizio.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <cstdio>

namespace {

int devSettings(bool clear) {
    QTextStream out(stdout);
    if (clear) {
        fer::ClearDevSettings();
        out << "Impostazioni del computer di sviluppo azzerate.\n";
        return 0;
    }
    QTextStream in(stdin);
    fer::DevSettings s;
    s.computer = in.readLine().trimmed();
    s.login = in.readLine().trimmed();
    s.password = in.readLine();
    if (s.computer.isEmpty()) {
        out << "Nome del computer di sviluppo mancante: nulla è stato memorizzato.\n";
        return 1;
    }
    const fer::DevSaved saved = fer::SaveDevSettings(s);
    if (!saved.refusal.isEmpty()) {
        out << saved.refusal << "\n";
        return 1;
    }
    if (!saved.passwordKept) {
        out << "Nome e login memorizzati; la password no: nessun portachiavi del desktop ha risposto.\n";
        return 1;
    }
    out << "Impostazioni del computer di sviluppo memorizzate.\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    fer::NameProgram();
    fer::InstallLockWaitWindow();

    QCommandLineParser parser;
    const QCommandLineOption setDev(QStringLiteral("imposta-sviluppo"),
                                    QStringLiteral("Memorizza le impostazioni del computer di sviluppo (da standard input)."));
    const QCommandLineOption clearDev(QStringLiteral("azzera-sviluppo"),
                                      QStringLiteral("Azzera le impostazioni del computer di sviluppo."));
    parser.addOption(setDev);
    parser.addOption(clearDev);
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(setDev) || parser.isSet(clearDev)) return devSettings(parser.isSet(clearDev));

    // The read-only copies of documents shown by the runs that ended go, and what runs stopped
    // on the way left in their work folders.
    fer::os::removeStaleReadOnlyCopies();
    fer::os::removeEndedWork();
    fer::RegisterProgram();
    fer::Main();
    const int rc = QApplication::exec();
    fer::DestroyMainForm();
    return rc;
}
