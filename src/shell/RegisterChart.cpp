#include "shell/RegisterChart.h"

#include "chart/frmDeNi.h"
#include "shell/WindowFactories.h"
#include "shell/frmMain.h"

namespace fer {

namespace {
QAction* menuItem(const QString& name) { return MainForm() ? MainForm()->item(name) : nullptr; }
} // namespace

void RegisterChart() {
    WindowFactories::set(QStringLiteral("frmDeNi"), [](const WindowArgs& a) -> QWidget* {
        return new frmDeNi(a.x_Form, menuItem(frmDeNi::menuItemName(a.x_Form)));
    });
}

} // namespace fer
