/*
 * Hands WindowFactories one lambda for each of the five reclassification windows, so a window is
 * built when its factory is called; RegisterReclass has to run before one of them is asked for.
 */
#include "reclass/Register.h"

#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "reclass/frmRicF.h"
#include "reclass/frmRicP.h"
#include "reclass/frmRicl.h"
#include "shell/frmMain.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterReclass() {
    WindowFactories::set(WindowKey::frmRicB, [](const WindowArgs&) { return new frmRicB; });
    WindowFactories::set(WindowKey::frmRicC, [](const WindowArgs&) { return new frmRicC; });
    WindowFactories::set(WindowKey::frmRicP, [](const WindowArgs&) { return new frmRicP; });
    WindowFactories::set(WindowKey::frmRicF, [](const WindowArgs&) { return new frmRicF; });
    // The record editor takes the menu item that opened it only in its variant "1".
    WindowFactories::set(WindowKey::frmRicl, [](const WindowArgs& a) -> QWidget* {
        // Another x_Form, or no main window, gives a null item; MainForm() is tested before it is
        // called through.
        QAction* item = a.x_Form == QLatin1String("1") && MainForm() ? MainForm()->item(QStringLiteral("mnuArchRicl"))
                                                                     : nullptr;
        return new frmRicl(a.x_Form, item);
    });
}

} // namespace fer
