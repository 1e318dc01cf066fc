// The notes computation's part of the program: the pick-one dialog that sections 16 and
// 19 show.
#include "notes_compute/Register.h"

#include "notes_compute/frmSlct.h"

namespace fer {

void RegisterNotesCompute() { setSlctChooser(&ScegliSlct); }

} // namespace fer
