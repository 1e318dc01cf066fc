/*
 * Hooks the shell's windows into the start-up and common code, which can then ask for a window
 * without knowing its class. RegisterShell calls RegisterShellWindows first, then sets the
 * behaviour of the whole application, the handler of a logout and the routines that choose a
 * company or open a form. The windows themselves are built when a hook is called, so MainForm() is
 * asked for at that moment and not at registration.
 */
#include "shell/Register.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "common/ErrHndl.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/OnScreen.h"
#include "platform/controls/OwnTurn.h"
#include "platform/db/Connection.h"
#include "platform/os/SessionEnd.h"
#include "shell/WindowFactories.h"
#include "shell/frmADit.h"
#include "shell/frmDefn.h"
#include "shell/frmMain.h"
#include "shell/frmConf.h"
#include "shell/frmLogin.h"
#include "shell/frmProg.h"
#include "shell/frmSplash.h"
#include "shell/frmfRic.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"
#include "shell/spNota.h"
#include "common/WaitWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include <QApplication>
#include <QIcon>

namespace fer {
namespace {

std::optional<DittChoice> chooseInWindow(const QString& title) {
    frmADit dlg(MainForm());
    dlg.setWindowTitle(title);
    dlg.exec();
    // A dialog left without Ok gives no choice at all, rather than one with empty fields.
    if (!dlg.Ok) return std::nullopt;
    return DittChoice{dlg.n_cDit, dlg.n_eDit, dlg.n_Annc};
}

class LoginWindow : public SignInDialog {
public:
    LoginWindow() : m_dlg(MainForm()) {}
    bool exec() override {
        // The same dialog serves each attempt, so the answer of the one before is cleared: an Ok
        // left from it would turn a cancelled attempt into a sign-in.
        m_dlg.Ok = false;
        m_dlg.exec();
        return m_dlg.Ok;
    }

private:
    frmLogin m_dlg;
};

class ProgWindow : public ProgressWindow {
public:
    void setText(const QString& text) override { m_win.lblProg()->setText(text); }
    void setRange(int minimum, int maximum) override {
        // The range goes before the value, because a progress bar ignores a value outside its
        // range. The window is shown from here, not by setText, and repaint() draws it at once,
        // without waiting for the event loop.
        m_win.prbProg()->setRange(minimum, maximum);
        m_win.prbProg()->setValue(minimum);
        m_win.show();
        m_win.repaint();
    }
    void setValue(int value) override { m_win.prbProg()->setValue(value); }

private:
    frmProg m_win;
};

} // namespace

void RegisterShellWindows() {
    StartUpWindows w;
    w.configure = [] {
        frmConf dlg;
        dlg.exec();
        return dlg.Ok;
    };
    w.signIn = [] { return std::make_unique<LoginWindow>(); };
    w.mainWindow = []() -> MainWindowLink* { return CreateMainForm(); };
    w.splash = [] {
        // The splash is deleted when this function returns, so KeepStartUpSplash must have
        // finished with the pointer by then.
        const std::unique_ptr<QDialog> splash = StartUpSplash();
        controls::ShowPainted(splash.get());
        KeepStartUpSplash(splash.get());
    };
    SetStartUpWindows(std::move(w));
    setProgressWindowFactory([] { return std::make_unique<ProgWindow>(); });
    SetRiclChooser([](const QString& current) {
        frmfRic dlg(MainForm());
        // The dialog starts from the current value, which is also what the caller gets back if the
        // dialog leaves it unchanged.
        dlg.x_fRic = current;
        dlg.exec();
        return dlg.x_fRic;
    });
}

void RegisterShell() {
    RegisterShellWindows();
    controls::paintWithOneHelperThread();
    controls::loadQtTranslations();
    controls::fitWindowsToTitles();
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    controls::readStyleIconsAsPng();
    QApplication::setWindowIcon(controls::programIcon());
    // A logout ends the program as closing the main window does (the login's lock released,
    // the window's place stored), without asking: nobody would answer. While the program
    // waits for the archives, or holds them in a unit of work, it ends at once without
    // waiting for them: the server ends its sessions, undoing what was under way and releasing
    // the login's lock (its mark is taken over at the next sign-in).
    os::onSessionEnd([] {
        if (controls::OwnTurn::held() || !db::Connection::transactionsOpenHere().isEmpty()) {
            setEndProgramCleanup(nullptr);
            EndProgram(0);
        }
        // Without a main window only this step is left out: the lock is still released and the
        // program still ends.
        if (frmMain* m = MainForm()) m->EndSession();
        ReleaseLockAtEnd();
        EndProgram(0);
    });
    SetDittChooser(&chooseInWindow);
    ShellRoutines::setSeleDitt([] { SeleDittImpl(); });
    ShellRoutines::setTipoRicl([] { TipoRiclOfYear(); });
    WindowFactories::set(WindowKey::frmDefn, [](const WindowArgs&) -> QWidget* {
        // The connection is tested for null before it is asked whether it is open. When the test
        // fails the user is told why and the caller gets a null pointer instead of a window.
        if (g_Annc.isEmpty() || !g_cnDitt || !g_cnDitt->isOpen()) {
            MsgBox(QStringLiteral("Attenzione! Nessun esercizio aperto: scegliere prima la ditta e l'esercizio."),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Definisci Bilancio/Nota Integrativa.")));
            return nullptr;
        }
        return new frmDefn;
    });
}

} // namespace fer
