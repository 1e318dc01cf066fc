/*
 * Registers a factory that makes a new frmBilX, ignoring the window arguments.
 */
#include "xbrl/Register.h"

#include "shell/WindowFactories.h"
#include "xbrl/frmBilX.h"

namespace fer {

void RegisterXbrl() {
    WindowFactories::set(WindowKey::frmBilX, [](const WindowArgs&) { return new frmBilX; });
}

} // namespace fer
