#pragma once
// A window that routines below the shell show through a factory the shell installs;
// without one they get a silent stand-in (tests of the logic, tools without a display).
#include <functional>
#include <memory>

namespace fer {

template <class Window, class Silent> class WindowHook {
public:
    using Factory = std::function<std::unique_ptr<Window>()>;
    // Installs the factory; returns the one it replaces.
    static Factory set(Factory f) {
        Factory old = std::move(factory());
        factory() = std::move(f);
        return old;
    }
    static std::unique_ptr<Window> open() {
        if (factory())
            if (std::unique_ptr<Window> w = factory()()) return w;
        return std::make_unique<Silent>();
    }

private:
    static Factory& factory() {
        static Factory f;
        return f;
    }
};

} // namespace fer
