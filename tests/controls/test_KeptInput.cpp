// The user's input that comes while a road's turn holds the program and no window of the turn
// is shown (platform/controls/OwnTurn.h): kept, and delivered once the turn is over, in the
// order it came, as a busy program takes it; input kept for a window that a modal window of
// the program blocks meanwhile waits until the window takes input again. Once a window of the
// turn shows, input to the other windows is refused.
#include "platform/controls/OwnTurn.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
// The mouse reaches the window as the desktop's does, which sorts it out to its widgets.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

struct Window {
    Window() {
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(field = new QLineEdit(&w));
        lay->addWidget(button = new QPushButton(QStringLiteral("&Conferma"), &w));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        w.show();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        field->setFocus();
        QCoreApplication::processEvents();
    }
    QWidget w;
    QLineEdit* field;
    QPushButton* button;
    int clicks = 0;
};

bool delivered() {
    return QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000);
}

// Keys typed, a click on a button, more keys: nothing reaches the window during the turn;
// afterwards the keys reach the field, the click the button, and the keys after the click the
// button the click gave the focus to, as when a busy program takes them.
TEST(KeptInput, KeysAndClicksArriveAfterTheTurnInOrder) {
    Window win;
    {
        controls::OwnTurn turn({});
        QTest::keyClicks(win.field, QStringLiteral("12"));
        QTest::mouseClick(win.button, Qt::LeftButton);
        QTest::keyClick(win.field, Qt::Key_Space);
        turn.run();
        EXPECT_EQ(win.field->text(), QString());
        EXPECT_EQ(win.clicks, 0);
        EXPECT_TRUE(win.field->hasFocus());
    }
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text(), QStringLiteral("12"));
    EXPECT_TRUE(win.button->hasFocus());
    // The space reached the button the click had focused: it clicked it once more.
    EXPECT_EQ(win.clicks, 2);
}

// Kept for a window that a modal dialog blocks once the turn is over: delivered when the
// dialog has gone, not into it.
TEST(KeptInput, InputForABlockedWindowWaitsForItToTakeInputAgain) {
    Window win;
    {
        controls::OwnTurn turn({});
        QTest::keyClicks(win.field, QStringLiteral("34"));
    }
    QDialog box;
    box.setModal(true);
    auto* edit = new QLineEdit(&box);
    QString whileBlocked;
    QTimer::singleShot(0, &box, [&] {
        // What was put off with the turn runs meanwhile: the delivery finds the window blocked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        whileBlocked = win.field->text();
        box.accept();
    });
    box.exec();
    EXPECT_EQ(whileBlocked, QString());
    EXPECT_EQ(edit->text(), QString());
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text(), QStringLiteral("34"));
}

// A window of the turn shown (a wait's window): keys typed at another window are refused, and
// what was kept before it showed is delivered after the turn, the refused keys nowhere.
TEST(KeptInput, OnceAWindowOfTheTurnShowsInputToOtherWindowsIsRefused) {
    Window win;
    QWidget own;
    {
        controls::OwnTurn turn({&own});
        QTest::keyClicks(win.field, QStringLiteral("5"));
        own.show();
        QTest::keyClicks(win.field, QStringLiteral("6"));
        turn.run();
        own.hide();
    }
    ASSERT_TRUE(delivered());
    EXPECT_EQ(win.field->text(), QStringLiteral("5"));
}

} // namespace
} // namespace fer::test
