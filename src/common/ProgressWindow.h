#pragma once
// The progress window as the routines below the shell reach it: the shell provides the
// real window (frmProg) through a factory; without one the routines run with a silent
// stand-in.
#include <QString>
#include <functional>
#include <memory>

namespace fer {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default; // closes the window
    virtual void setText(const QString& text) = 0;
    // Sets the bar's range, its value at the minimum, and shows the window.
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
};

using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>()>;
// Installs the factory of the real window; returns the one it replaces.
ProgressWindowFactory setProgressWindowFactory(ProgressWindowFactory factory);
// A new progress window (the silent stand-in without a factory).
std::unique_ptr<ProgressWindow> OpenProgressWindow();

} // namespace fer
