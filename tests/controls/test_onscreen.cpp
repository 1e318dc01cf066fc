// A window shown while the program goes on working: on screen and painted when its showing
// returns; the wait for the desktop sleeps, has a bound, and runs nothing else of the program
// (another object's timer or socket news) before the window is painted.
#include "platform/controls/OnScreen.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace fer::controls;

namespace {

class Counted : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// What else of the program would run meanwhile: a timer due at every pass, and a pipe with
// news to read.
struct Others {
    QTimer timer;
    int ticks = 0;
    int fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    int news = 0;

    Others() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++ticks; });
        timer.start();
        if (::pipe(fds) != 0 || ::write(fds[1], "x", 1) != 1) ADD_FAILURE() << "pipe";
        notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
            char c;
            if (::read(fds[0], &c, 1) == 1) ++news;
        });
    }
    ~Others() {
        notifier.reset();
        ::close(fds[0]);
        ::close(fds[1]);
    }
};

// The window the desktop puts on screen, and one it never does (the wait ends at its bound).
TEST(OnScreen, ShownPaintedWithNothingElseRunMeanwhile) {
    for (const bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on screen" : "never on screen");
        Others others;
        Counted w;
        w.resize(200, 100);
        w.setAttribute(Qt::WA_DontShowOnScreen, !onScreen);
        ShowPainted(&w);
        ASSERT_NE(w.windowHandle(), nullptr);
        EXPECT_EQ(w.windowHandle()->isExposed(), onScreen);
        if (onScreen) EXPECT_EQ(w.paints, 1); // painted as it came on screen, once
        EXPECT_EQ(others.ticks, 0);
        EXPECT_EQ(others.news, 0);
        // Held back, not lost: they come once the window is painted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return others.ticks > 0 && others.news > 0; }));
    }
}

// The wait for a desktop that does not answer sleeps until its bound: the program's events are
// looked at a few times, not in a loop that turns for the whole half second.
TEST(OnScreen, TheWaitForTheDesktopSleeps) {
    Counted w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    QCoreApplication::processEvents();
    int passes = 0;
    const QMetaObject::Connection c = QObject::connect(QAbstractEventDispatcher::instance(),
                                                       &QAbstractEventDispatcher::awake, [&] { ++passes; });
    ShowPainted(&w);
    QObject::disconnect(c);
    EXPECT_FALSE(w.windowHandle()->isExposed());
    EXPECT_LT(passes, 20);
}

} // namespace
