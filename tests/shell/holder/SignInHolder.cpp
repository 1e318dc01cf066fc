// A signed-in program for the sign-in tests: it runs the start-up road in server mode as
// the program does (the program folder is $FERLANO_HOME, its Ferlano.CFG in server mode),
// signs in with the password "x", chooses company 001, year 2025, writes "ATTIVO" on its
// standard output and waits until it is ended (the tests end it with SIGKILL).
#include "../ShellFixture.h"

#include "shell/Register.h"
#include "shell/spInizio.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    fer::os::MemoryKeyring keyring;
    fer::ScriptedPrompts prompts;
    fer::RegisterShellWindows();
    fer::ShellRoutines::setSeleDitt([] {
        fer::g_cDit = QStringLiteral("001");
        fer::g_Annc = QStringLiteral("2025");
    });
    fer::test::ModalDriver driver;
    driver.then([](QDialog* d) {
        fer::test::type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("x"));
        fer::test::click(d, QStringLiteral("cmdOK"));
    });
    fer::Main();
    QTextStream out(stdout);
    for (const QString& t : prompts.texts()) out << "MESSAGGIO " << QString(t).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n';
    out << "ATTIVO" << Qt::endl;
    return QApplication::exec();
}
