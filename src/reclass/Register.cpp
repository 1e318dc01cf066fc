#include "reclass/Register.h"

#include "reclass/frmRicB.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterReclass() {
    WindowFactories::set(QStringLiteral("frmRicB"), [](const WindowArgs&) { return new frmRicB; });
}

} // namespace fer
