#pragma once
// The end of the desktop session: a logout sends the program SIGTERM (or SIGHUP when its
// terminal goes). The handler runs on the event loop's thread, from the loop, never inside
// the signal; a later call replaces it. SIGKILL cannot be caught.
#include <functional>

namespace fer::os {

// Installs the handler (once for the process; false when the signals cannot be taken).
bool onSessionEnd(std::function<void()> handler);

} // namespace fer::os
