#pragma once
// The shell's part of the program's start: the company choice and its chooser window, the
// reclassification-source command, the definition dialog, and what every window of the
// program shares (Qt's own dialogs in Italian, windows as wide as their titles).

namespace fer {

void RegisterShell();
// The windows that the start-up road, the notes state and the reclassification-source
// choice show (configuration, sign-in, main window, splash, progress, source dialog):
// part of RegisterShell, and all that the shell's own tests need.
void RegisterShellWindows();

} // namespace fer
