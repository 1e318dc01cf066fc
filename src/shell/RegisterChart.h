#pragma once
// Registers the archive windows of the CEE chart subsystem (the notes titles archive and
// the CEE chart archive) with the main window's window factories. The windows sit below
// the shell and cannot reach the main window: the factories give each one the menu item
// it registers with.
namespace fer {
void RegisterChart();
}
