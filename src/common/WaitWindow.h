#pragma once
// The wait window and the progress window as the routines below the shell reach them: the
// shell provides the real windows (frmWait, frmProg) through factories; without one the
// routines run with a silent stand-in.
#include <QString>
#include <functional>
#include <memory>

namespace fer {

class WaitWindow {
public:
    virtual ~WaitWindow() = default; // closes the window
    // Sets the phase text and repaints it at once (the caller does not yield meanwhile).
    virtual void setText(const QString& text) = 0;
};

using WaitWindowFactory = std::function<std::unique_ptr<WaitWindow>()>;
// Installs the factory of the real window; returns the one it replaces.
WaitWindowFactory setWaitWindowFactory(WaitWindowFactory factory);
// Brings the wait window to the front, shown and not modal; it closes when released.
std::unique_ptr<WaitWindow> OpenWaitWindow();

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default; // closes the window
    virtual void setText(const QString& text) = 0;
    // Sets the bar's range, its value at the minimum, and shows the window.
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setValue(int value) = 0;
};

using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>()>;
ProgressWindowFactory setProgressWindowFactory(ProgressWindowFactory factory);
// A new progress window (the silent stand-in without a factory).
std::unique_ptr<ProgressWindow> OpenProgressWindow();

} // namespace fer
