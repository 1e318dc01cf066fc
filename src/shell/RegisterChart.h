#pragma once
// Registers what the CEE chart and taxonomy module offers the main window: the taxonomy
// release guard and the two loads of the links (ShellRoutines), the memorandum accounts
// editor (WindowFactories), and the wait window that the module's long runs show.
namespace fer {

void RegisterChart();

} // namespace fer
