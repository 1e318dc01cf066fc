/*
 * Makes the window factories build a new frmBoll for its key, ignoring the arguments.
 */
#include "documents/RegisterBoll.h"

#include "documents/frmBoll.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterBoll() {
    WindowFactories::set(WindowKey::frmBoll, [](const WindowArgs&) { return new frmBoll; });
}

} // namespace fer
