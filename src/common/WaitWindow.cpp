#include "common/WaitWindow.h"

#include "common/WindowHook.h"

namespace fer {

namespace {

class SilentWait : public WaitWindow {
public:
    void setText(const QString&) override {}
};

using Hook = WindowHook<WaitWindow, SilentWait>;

} // namespace

WaitWindowFactory setWaitWindowFactory(WaitWindowFactory f) { return Hook::set(std::move(f)); }
std::unique_ptr<WaitWindow> OpenWaitWindow() { return Hook::open(); }

} // namespace fer
