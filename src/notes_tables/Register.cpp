// The notes tables editor's part of the program: the window frmQuad, opened modally for the
// section the command names.
#include "notes_tables/Register.h"

#include "notes_tables/frmQuad.h"
#include "shell/WindowFactories.h"

namespace fer {

void RegisterNotesTables() {
    WindowFactories::set(WindowKey::frmQuad, [](const WindowArgs& a) {
        auto* w = new frmQuad;
        w->quadro = qint16(a.quadro);
        return w;
    });
}

} // namespace fer
