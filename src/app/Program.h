#pragma once
// What the program sets up before its start-up road: the application's names and the
// windows and routines of every subsystem (each registers its own).

namespace fer {

// Names the application (settings store, titles) and keeps it running while the start-up
// road's dialogs come and go.
void NameProgram();
// Every subsystem's windows and routines, in the order they build on each other.
void RegisterProgram();

} // namespace fer
