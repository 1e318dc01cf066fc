#include "common/ProgressWindow.h"

#include "common/WindowHook.h"

namespace fer {

namespace {

class SilentProgress : public ProgressWindow {
public:
    void setText(const QString&) override {}
    void setRange(int, int) override {}
    void setValue(int) override {}
};

using Hook = WindowHook<ProgressWindow, SilentProgress>;

} // namespace

ProgressWindowFactory setProgressWindowFactory(ProgressWindowFactory f) { return Hook::set(std::move(f)); }
std::unique_ptr<ProgressWindow> OpenProgressWindow() { return Hook::open(); }

} // namespace fer
