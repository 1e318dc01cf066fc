#pragma once
// What the fonts of a window are found and drawn with on this computer, as a text that
// changes when any of it changes: fontconfig's configuration files and the font folders it
// read (each with its size and modification time: a font installed or removed changes its
// folder, a changed rule its file), the font libraries loaded (their files name their
// versions) and the environment variables that they and Qt's font handling read. A picture
// drawn with text is kept only under this stamp.
#include <QString>

namespace fer::controls {

// The file of the loaded library that holds the function, with its size and modification
// time ("-" when not found): a library upgraded in place changes it.
QString libraryStamp(const void* function);
// The stamp; empty when Qt's fonts do not come from fontconfig here (then nothing drawn with
// them should be kept).
QString fontSetUpStamp();

} // namespace fer::controls
