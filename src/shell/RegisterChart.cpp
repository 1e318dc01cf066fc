#include "shell/RegisterChart.h"

#include "chart/frmOrdi.h"
#include "chart/frmDeNi.h"
#include "chart/frmPCEE.h"
#include "chart/spComTas.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "common/WaitWindow.h"
#include "shell/WindowFactories.h"
#include "shell/frmMain.h"
#include "shell/frmWait.h"

#include <QAction>
#include "types/Product.h"

#include <QLabel>

namespace fer {

namespace {

// The shell's wait window behind the module's wait interface.
class ShellWait : public WaitWindow {
public:
    ShellWait() {
        m_window.show();
        m_window.raise();
        m_window.repaint();
    }
    void setText(const QString& text) override { m_window.setPhase(text); }

private:
    frmWait m_window;
};

QAction* menuItem(const QString& name) { return MainForm() ? MainForm()->item(name) : nullptr; }

} // namespace

void RegisterChart() {
    setWaitWindowFactory([] { return std::make_unique<ShellWait>(); });
    // A failure of the guard's first query or of a load (a refused statement) is reported
    // as any unexpected failure of a menu command; the guard then answers false.
    ShellRoutines::setAggiTass([] {
        bool ok = false;
        guarded(QStringLiteral("spComTas"), QStringLiteral("AggiTass"), [&] { ok = spComTas::AggiTass(); });
        return ok;
    });
    ShellRoutines::setCariDefa([] { guarded(QStringLiteral("spComTas"), QStringLiteral("CariDefa"), [] { spComTas::CariDefa(); }); });
    ShellRoutines::setCariSalv([] { guarded(QStringLiteral("spComTas"), QStringLiteral("CariSalv"), [] { spComTas::CariSalv(); }); });
    // The memorandum accounts of the open year's chart of accounts.
    WindowFactories::set(WindowKey::frmOrdi, [](const WindowArgs& args) -> QWidget* {
        if (g_Annc.isEmpty() || !g_cnDitt || !g_cnDitt->isOpen()) {
            MsgBox(QStringLiteral("Attenzione! Nessun esercizio aperto: scegliere prima la ditta e l'esercizio."),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Conti d'Ordine.")));
            return nullptr;
        }
        return new frmOrdi(args.x_Form, MainForm() ? MainForm()->item(QStringLiteral("mnuArchOrdi")) : nullptr);
    });
    WindowFactories::set(WindowKey::frmDeNi, [](const WindowArgs& a) -> QWidget* {
        return new frmDeNi(a.x_Form, menuItem(frmDeNi::menuItemName(a.x_Form)));
    });
    WindowFactories::set(WindowKey::frmPCEE, [](const WindowArgs& a) -> QWidget* {
        return new frmPCEE(a.x_Form, a.x_Anno, a.x_fAbb, menuItem(PCEEMenuItem(a.x_Form, a.x_Anno, a.x_fAbb)));
    });
}

} // namespace fer
