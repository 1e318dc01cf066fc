#pragma once

namespace fer {

// Registers the notes tables editor frmQuad (a modal window; WindowArgs::quadro is the section).
void RegisterNotesTables();

} // namespace fer
