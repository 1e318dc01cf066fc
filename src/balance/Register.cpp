/*
 * Binds the key of frmBilM to a factory that ignores its arguments.
 */
#include "balance/Register.h"

#include "balance/frmBilM.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterBalance() {
    WindowFactories::set(WindowKey::frmBilM, [](const WindowArgs&) { return new frmBilM; });
}

} // namespace fer
