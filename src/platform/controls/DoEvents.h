#pragma once
// Lets the pending user-interface events run (focus changes, repaints, queued calls), so
// that the handlers they start are over before the caller goes on.
#include <QCoreApplication>

namespace fer::controls {

inline void DoEvents() { QCoreApplication::processEvents(); }

} // namespace fer::controls
