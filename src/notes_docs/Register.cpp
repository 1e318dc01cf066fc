/*
 * The factory ignores its arguments and builds a new, parentless frmNota per call.
 */
#include "notes_docs/Register.h"

#include "notes_docs/frmNota.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterNotesDocs() {
    WindowFactories::set(WindowKey::frmNota, [](const WindowArgs&) { return new frmNota; });
}

} // namespace fer
