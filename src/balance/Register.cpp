#include "balance/Register.h"

#include "balance/frmBilM.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterBalance() {
    WindowFactories::set(QStringLiteral("frmBilM"), [](const WindowArgs&) { return new frmBilM; });
}

} // namespace fer
