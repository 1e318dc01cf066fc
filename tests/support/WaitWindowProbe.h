#pragma once
// The program's wait window (common/LockWaitWindow.h) as a test sees it. Each wait window
// shown while the probe lives gets a timer of its own (the window's, so that it runs while the
// program waits, as the window's own work does; other timers are put off until the wait is
// over): at each turn it has every window shown repaint, and the repaints that arrive
// are counted (the program keeps painting). Once the window has shown for a few turns and
// the windows have repainted, `answer` runs once with the window (it presses "Annulla", or
// lets what is awaited end); what the window named is kept. The turns and the repaints after
// the answer are counted while the wait goes on (a wait given up ends its statement).
// `everyTurn` (when given) runs at each turn, with the window: what the test does meanwhile
// from outside (another station, the network), as the window's own work runs then.
#include "common/LockWaitWindow.h"
#include "platform/db/LockWait.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace fer::test {

class WaitWindowProbe : public QObject {
public:
    explicit WaitWindowProbe(std::function<void(LockWaitWindow*)> answer,
                             std::function<void(LockWaitWindow*)> everyTurn = {})
        : m_answer(std::move(answer)), m_everyTurn(std::move(everyTurn)) {
        qApp->installEventFilter(this);
        m_previous = db::setWaitHandler([this](const QString& awaited) {
            std::unique_ptr<db::WaitShown> shown = m_previous ? m_previous(awaited) : nullptr;
            if (LockWaitWindow* w = this->shown()) watch(w);
            return shown;
        });
    }
    ~WaitWindowProbe() override {
        db::setWaitHandler(m_previous);
        qApp->removeEventFilter(this);
    }

    int turns = 0, paints = 0;           // before the answer
    int turnsAfter = 0, paintsAfter = 0; // after it
    QString named; // what the window named when it was answered
    bool answered = false;

    // Presses the window's "Annulla".
    static void giveUp(LockWaitWindow* w) { w->findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->click(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && m_watching) ++(answered ? paintsAfter : paints);
        return false;
    }

private:
    static LockWaitWindow* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LockWaitWindow*>(w); l && l->isVisible()) return l;
        return nullptr;
    }
    void watch(LockWaitWindow* w) {
        m_watching = true;
        auto* timer = new QTimer(w);
        connect(timer, &QTimer::timeout, w, [this, w] { turn(w); });
        timer->start(10);
    }
    void turn(LockWaitWindow* w) {
        if (m_everyTurn) m_everyTurn(w);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) t->update();
        if (answered) {
            ++turnsAfter;
            return;
        }
        if (!w->isVisible()) return;
        if (++turns < 3 || paints < 3 || !m_answer) return;
        answered = true;
        named = w->lblAttesa()->text();
        m_answer(w);
    }

    std::function<void(LockWaitWindow*)> m_answer, m_everyTurn;
    db::WaitHandler m_previous;
    bool m_watching = false;
};

} // namespace fer::test
