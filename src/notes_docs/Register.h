#pragma once

namespace fer {

// Registers the notes workbench (frmNota) with the main window.
void RegisterNotesDocs();

} // namespace fer
