// A program signed in as an office runs it, for the sign-in tests: the start-up road in
// server mode (the program folder is $FERLANO_HOME, its Ferlano.CFG in server mode), the
// sign-in with the password "x", company 001, year 2025; then "ATTIVO" on its standard
// output, and it runs until it is ended (the tests end it with SIGKILL or SIGTERM).
//
//   ferlano_signin_holder            messages answered with their first button and written
//                                    on standard output ("MESSAGGIO <testo>")
//   ferlano_signin_holder --finestre real message boxes, left open: "FINESTRA <titolo>"
//                                    when one shows
//   ... --attesa                     the program's wait window, as the program installs it:
//                                    "ATTESA" when one shows
//   ... --ditta                      the company choice lists company 001's years, as the
//                                    chooser does when it highlights it: "SCELTA" first, then
//                                    a line read from standard input
#include "common/LockWaitWindow.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Keyring.h"
#include "shell/Register.h"
#include "shell/WindowFactories.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Confirms the sign-in dialog with the password "x"; says when a message box shows.
class Answers : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(o)) {
            out() << "FINESTRA " << box->windowTitle() << Qt::endl;
        } else if (o->objectName() == QLatin1String("frmAttesa")) {
            out() << "ATTESA" << Qt::endl;
        } else if (auto* d = qobject_cast<QDialog*>(o); d && d->objectName() == QLatin1String("frmLogin")) {
            QTimer::singleShot(0, d, [d] {
                d->findChild<QLineEdit*>(QStringLiteral("txtFlds(1)"))->setText(QStringLiteral("x"));
                d->findChild<QAbstractButton*>(QStringLiteral("cmdOK"))->click();
            });
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The settings and the cache of its own, as every test program has: not the user's, nor
    // those of a test running at the same moment.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    qputenv("XDG_CACHE_HOME", QDir(settings.path()).filePath(QStringLiteral("cache")).toUtf8());
    fer::os::MemoryKeyring keyring;
    const bool boxes = app.arguments().contains(QStringLiteral("--finestre"));
    std::unique_ptr<fer::ScriptedPrompts> prompts;
    if (!boxes) {
        prompts = std::make_unique<fer::ScriptedPrompts>();
        prompts->onAsk = [](const fer::PromptRequest& r) -> std::optional<fer::PromptReply> {
            out() << "MESSAGGIO " << QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
            return std::nullopt;
        };
    }
    Answers answers;
    app.installEventFilter(&answers);
    if (app.arguments().contains(QStringLiteral("--attesa"))) fer::InstallLockWaitWindow();
    fer::RegisterShell();
    const bool company = app.arguments().contains(QStringLiteral("--ditta"));
    fer::ShellRoutines::setSeleDitt([company] {
        if (company) {
            out() << "SCELTA" << Qt::endl;
            QTextStream(stdin).readLine();
            fer::ChooserYears(QStringLiteral("001"));
        }
        fer::g_cDit = QStringLiteral("001");
        fer::g_Annc = QStringLiteral("2025");
    });
    fer::Main();
    out() << "ATTIVO" << Qt::endl;
    return QApplication::exec();
}
