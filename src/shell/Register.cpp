#include "shell/Register.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "common/ErrHndl.h"
#include "platform/controls/Desktop.h"
#include "platform/os/SessionEnd.h"
#include "shell/WindowFactories.h"
#include "shell/frmADit.h"
#include "shell/frmDefn.h"
#include "shell/frmMain.h"
#include "shell/spComDit.h"

#include <QApplication>
#include <QIcon>

namespace fer {
namespace {

std::optional<DittChoice> chooseInWindow(const QString& title) {
    frmADit dlg(MainForm());
    dlg.setWindowTitle(title);
    dlg.exec();
    if (!dlg.Ok) return std::nullopt;
    return DittChoice{dlg.n_cDit, dlg.n_eDit, dlg.n_Annc};
}

} // namespace

void RegisterShell() {
    controls::loadQtTranslations();
    controls::fitWindowsToTitles();
    controls::enterPressesFocusedButton();
    QApplication::setWindowIcon(controls::programIcon());
    // A logout ends the program as closing the main window does (the login's lock released,
    // the window's place stored), without asking: nobody would answer.
    os::onSessionEnd([] {
        if (frmMain* m = MainForm()) m->EndSession();
        EndProgram(0);
    });
    SetDittChooser(&chooseInWindow);
    ShellRoutines::setSeleDitt([] { SeleDittImpl(); });
    ShellRoutines::setTipoRicl([] { TipoRiclOfYear(); });
    WindowFactories::set(QStringLiteral("frmDefn"), [](const WindowArgs&) -> QWidget* {
        if (g_Annc.isEmpty() || !g_cnDitt || !g_cnDitt->isOpen()) {
            MsgBox(QStringLiteral("Attenzione! Nessun esercizio aperto: scegliere prima la ditta e l'esercizio."),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Definisci Bilancio/Nota Integrativa.")));
            return nullptr;
        }
        return new frmDefn;
    });
}

} // namespace fer
