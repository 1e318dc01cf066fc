#include "reclass/Register.h"

#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterReclass() {
    WindowFactories::set(QStringLiteral("frmRicB"), [](const WindowArgs&) { return new frmRicB; });
    WindowFactories::set(QStringLiteral("frmRicC"), [](const WindowArgs&) { return new frmRicC; });
}

} // namespace fer
