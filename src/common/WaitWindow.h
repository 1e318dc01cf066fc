#pragma once
// The wait window as the routines below the shell reach it: the shell provides the real
// window (frmWait) through a factory; without one the routines run with a silent stand-in.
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

} // namespace fer
