#include "reclass/Register.h"

#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "reclass/frmRicF.h"
#include "reclass/frmRicP.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterReclass() {
    WindowFactories::set(QStringLiteral("frmRicB"), [](const WindowArgs&) { return new frmRicB; });
    WindowFactories::set(QStringLiteral("frmRicC"), [](const WindowArgs&) { return new frmRicC; });
    WindowFactories::set(QStringLiteral("frmRicP"), [](const WindowArgs&) { return new frmRicP; });
    WindowFactories::set(QStringLiteral("frmRicF"), [](const WindowArgs&) { return new frmRicF; });
}

} // namespace fer
