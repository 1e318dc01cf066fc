#pragma once
// Registers what the CEE chart and taxonomy module offers the main window: the taxonomy
// release guard and the two loads of the links (ShellRoutines), the archive windows (the
// notes titles archive, the CEE chart archive) and the wait window that the module's long
// runs show. The windows sit below the shell and cannot reach the main window: their
// factories give each one the menu item it registers with.
namespace fer {

void RegisterChart();

} // namespace fer
