#pragma once

namespace fer {

// Installs the pick-one dialog of the notes computation (called by the program and tests).
void RegisterNotesCompute();

} // namespace fer
