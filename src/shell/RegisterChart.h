#pragma once
<<<<<<< HEAD
// Registers the archive windows of the CEE chart subsystem (the notes titles archive and
// the CEE chart archive) with the main window's window factories. The windows sit below
// the shell and cannot reach the main window: the factories give each one the menu item
// it registers with.
namespace fer {
void RegisterChart();
}
=======
// Registers what the CEE chart and taxonomy module offers the main window: the taxonomy
// release guard and the two loads of the links (ShellRoutines), the memorandum accounts
// editor (WindowFactories), and the wait window that the module's long runs show.
namespace fer {

void RegisterChart();

} // namespace fer
>>>>>>> main
