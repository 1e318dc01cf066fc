// The user's input that comes while a road's turn holds the program and no window of the turn
// is shown (platform/controls/OwnTurn.h): kept, and delivered once the turn is over, in the
// order it came, as a busy program takes it; input kept for a window that a question of the
// program blocks meanwhile waits until the window takes input again, keys that a window of
// work blocks go into it. Once a window of the turn shows, input to the other windows is
// refused. Keys the window system sends to a blocked window are not dropped either.
#include "platform/controls/OwnTurn.h"
#include "support/HeldKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
// The mouse reaches the window as the desktop's does, which sorts it out to its widgets.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>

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

// Keys for a window that a modal window blocks: kept during a turn and delivered once it is
// over, or sent by the window system to the blocked window (typed there before the modal
// window came up). A question waits, and the keys go to the window typed at when it has gone,
// never into it; a window of work (a table, a form) that the action opened takes them, as the
// user's next typing.
TEST(KeptInput, KeysForABlockedWindowGoToAWindowOfWorkNeverToAQuestion) {
    controls::keepKeysTypedAhead();
    for (const bool duringTurn : {true, false})
        for (const bool question : {true, false}) {
            SCOPED_TRACE(testing::Message() << (duringTurn ? "kept during a turn, " : "sent to the blocked window, ")
                                            << (question ? "question" : "window of work"));
            Window win;
            if (duringTurn) {
                controls::OwnTurn turn({});
                QTest::keyClicks(win.field, QStringLiteral("34"));
            }
            std::unique_ptr<QDialog> box;
            QLineEdit* edit = nullptr;
            if (question) {
                box = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Ferlano: Prova."),
                                                    QStringLiteral("Confermi le Modifiche?"),
                                                    QMessageBox::Yes | QMessageBox::No);
            } else {
                box = std::make_unique<QDialog>();
                edit = new QLineEdit(box.get());
                edit->setFocus();
            }
            box->setModal(true);
            QString whileBlocked;
            QTimer::singleShot(0, box.get(), [&] {
                if (!duringTurn) typeAtOnce(&win.w, {{Qt::Key_3, QStringLiteral("3")}, {Qt::Key_4, QStringLiteral("4")}});
                // What was put off with the turn runs meanwhile: the delivery finds the window
                // blocked.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                whileBlocked = win.field->text();
                if (box->isVisible()) box->done(7);
            });
            EXPECT_EQ(box->exec(), 7); // the keys answered nothing
            EXPECT_EQ(whileBlocked, QString());
            ASSERT_TRUE(delivered());
            EXPECT_EQ(win.field->text(), question ? QStringLiteral("34") : QString());
            if (edit) EXPECT_EQ(edit->text(), QStringLiteral("34"));
        }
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
