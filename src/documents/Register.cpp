/*
 * Makes the window factories build a new frmBilD for its key, ignoring the arguments.
 */
#include "documents/Register.h"

#include "documents/frmBilD.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterDocuments() {
    WindowFactories::set(WindowKey::frmBilD, [](const WindowArgs&) { return new frmBilD; });
}

} // namespace fer
