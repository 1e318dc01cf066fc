#include "common/WaitWindow.h"

#include "common/WindowHook.h"

namespace fer {

namespace {

// Its calls land in empty bodies, so callers need no test for a missing window.
class SilentWait : public WaitWindow {
public:
    void setText(const QString&) override {}
};

class SilentProgress : public ProgressWindow {
public:
    void setText(const QString&) override {}
    void setRange(int, int) override {}
    void setValue(int) override {}
};

using WaitHook = WindowHook<WaitWindow, SilentWait>;
using ProgressHook = WindowHook<ProgressWindow, SilentProgress>;

} // namespace

WaitWindowFactory setWaitWindowFactory(WaitWindowFactory f) { return WaitHook::set(std::move(f)); }
std::unique_ptr<WaitWindow> OpenWaitWindow() { return WaitHook::open(); }

ProgressWindowFactory setProgressWindowFactory(ProgressWindowFactory f) { return ProgressHook::set(std::move(f)); }
std::unique_ptr<ProgressWindow> OpenProgressWindow() { return ProgressHook::open(); }

} // namespace fer
