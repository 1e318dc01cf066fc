#include "common/WaitWindow.h"

namespace fer {

namespace {

class SilentWait : public WaitWindow {
public:
    void setText(const QString&) override {}
};

WaitWindowFactory& factory() {
    static WaitWindowFactory f;
    return f;
}

} // namespace

WaitWindowFactory setWaitWindowFactory(WaitWindowFactory f) {
    WaitWindowFactory old = std::move(factory());
    factory() = std::move(f);
    return old;
}

std::unique_ptr<WaitWindow> OpenWaitWindow() {
    if (factory())
        if (std::unique_ptr<WaitWindow> w = factory()()) return w;
    return std::make_unique<SilentWait>();
}

} // namespace fer
