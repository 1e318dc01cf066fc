#pragma once
// The program's wait window (common/LockWaitWindow.h) as a test sees it: while it is shown, a
// timer of the test counts its turns (the program's timers run) and has every window shown
// repaint, the wait window included, and the repaints that arrive are counted (the program
// keeps painting). Once both have come a few times, `answer` runs once with the window (it
// presses "Annulla", or lets what is awaited end); what the window named is kept.
#include "common/LockWaitWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace fer::test {

class WaitWindowProbe : public QObject {
public:
    explicit WaitWindowProbe(std::function<void(LockWaitWindow*)> answer) : m_answer(std::move(answer)) {
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
        qApp->installEventFilter(this);
        m_timer.start(10);
    }
    ~WaitWindowProbe() override { qApp->removeEventFilter(this); }

    int turns = 0, paints = 0;
    QString named; // what the window named when it was answered
    bool answered = false;

    // Presses the window's "Annulla".
    static void giveUp(LockWaitWindow* w) { w->findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->click(); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && shown()) ++paints;
        return false;
    }

private:
    static LockWaitWindow* shown() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* l = qobject_cast<LockWaitWindow*>(w); l && l->isVisible()) return l;
        return nullptr;
    }
    void turn() {
        LockWaitWindow* w = shown();
        if (!w || answered) return;
        ++turns;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->isVisible()) t->update();
        if (turns < 3 || paints < 3) return;
        answered = true;
        named = w->lblAttesa()->text();
        m_answer(w);
    }

    std::function<void(LockWaitWindow*)> m_answer;
    QTimer m_timer;
};

} // namespace fer::test
