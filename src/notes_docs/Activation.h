#pragma once
// What a child window of the main window does each time it becomes the active window again.
#include <functional>

class QWidget;

namespace fer {

// Runs `activate` each time `w` becomes the active child of the main window's area, or the
// main window becomes active again with `w` its active child (back from a modal window, a
// message or another program): once the event that activated it is over, never twice for one
// activation, and not while a modal window is up (its closing activates `w` again). The
// return from a box that `activate` itself showed belongs to the same activation: it does
// not run `activate` again. Called once `w` stands in its area; nothing runs after `w` is
// destroyed.
void OnActivation(QWidget* w, std::function<void()> activate);

} // namespace fer
