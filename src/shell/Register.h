#pragma once
// The shell's part of the program's start: the company choice and its chooser window, the
// reclassification-source command, the definition dialog, and what every window of the
// program shares (Qt's own dialogs in Italian, windows as wide as their titles).

namespace fer {

void RegisterShell();

} // namespace fer
