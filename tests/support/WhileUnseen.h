#pragma once
// The first moments of a statement's wait, in which the program keeps the user's input and
// shows no window (the wait's unseen turn), as a test reaches them.
#include "platform/controls/OwnTurn.h"
#include "platform/db/LockWait.h"

#include <functional>
#include <memory>

namespace fer::test {

// Runs `type` once, in the first moment of a statement's wait in which the program keeps the
// user's input and shows no window (the wait's unseen turn), then `meanwhile` at each moment
// of it. With `noWindow` the waits show none at all: a slow machine cannot then make the
// window show before the keys are typed, and the input is kept as in the moments before it
// does.
class WhileUnseen {
public:
    WhileUnseen(std::function<void()> type, std::function<void()> meanwhile, bool noWindow)
        : m_type(std::move(type)), m_meanwhile(std::move(meanwhile)) {
        m_quiet = db::setQuietHandler([this]() -> std::unique_ptr<db::WaitShown> {
            return std::make_unique<Turn>(*this, m_quiet ? m_quiet() : nullptr);
        });
        if (noWindow) {
            m_shown = db::setWaitHandler([](const QString&) { return std::unique_ptr<db::WaitShown>(); });
            m_restoreShown = true;
        }
    }
    ~WhileUnseen() {
        db::setQuietHandler(m_quiet);
        if (m_restoreShown) db::setWaitHandler(m_shown);
    }
    bool typed = false;
    bool shownMeanwhile = false; // a window of the program was shown when the keys were typed

private:
    struct Turn : db::WaitShown {
        Turn(WhileUnseen& w, std::unique_ptr<db::WaitShown> inner) : m_w(w), m_inner(std::move(inner)) {}
        bool goOn() override { return m_inner ? m_inner->goOn() : true; }
        void meanwhile() override {
            if (m_inner) m_inner->meanwhile();
            if (!m_w.typed) {
                m_w.typed = true;
                m_w.shownMeanwhile = controls::OwnTurn::windowShown();
                m_w.m_type();
            }
            if (m_w.m_meanwhile) m_w.m_meanwhile();
        }
        WhileUnseen& m_w;
        std::unique_ptr<db::WaitShown> m_inner;
    };
    std::function<void()> m_type, m_meanwhile;
    db::QuietHandler m_quiet;
    db::WaitHandler m_shown;
    bool m_restoreShown = false;
};

} // namespace fer::test
