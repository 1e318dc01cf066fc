// The wait window of a statement (common/LockWaitWindow.h) over the window the user works in:
// once the wait ends, answered or given up, the user goes on where the wait found him, in the
// same window and the same field, whatever the desktop does with a window that closes; what
// he typed at the wait's window reaches that field, and only a deliberate act gives it up.
#include "common/LockWaitWindow.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/OwnTurn.h"
#include "platform/db/LockWait.h"
#include "support/HeldKeys.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
// The mouse reaches the window as the desktop's does.
#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

TEST(LockWaitWindow, TheUserGoesOnInTheFieldTheWaitFoundHimIn) {
    for (const bool givenUp : {false, true})
        for (const bool afterABox : {false, true}) {
            SCOPED_TRACE(testing::Message() << (givenUp ? "given up" : "answered")
                                            << (afterABox ? ", begun as a box had just closed" : ""));
            // A window of work (modal, as a table's), the user typing in its second field.
            QDialog main;
            auto* first = new QLineEdit(&main);
            auto* typing = new QLineEdit(&main);
            auto* lay = new QVBoxLayout(&main);
            lay->addWidget(first);
            lay->addWidget(typing);
            main.open();
            main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
            typing->setFocus();
            QCoreApplication::processEvents();
            ASSERT_TRUE(typing->hasFocus());
            // A box has just closed: the desktop has not given the window the keyboard back.
            if (afterABox) QApplication::setActiveWindow(nullptr);
            {
                std::unique_ptr<db::WaitShown> shown = db::showWait(QStringLiteral("Attesa di prova."));
                ASSERT_TRUE(shown);
                QTest::qWait(50);
                auto* window = qobject_cast<LockWaitWindow*>(QApplication::activeWindow());
                ASSERT_NE(window, nullptr);
                if (givenUp) window->giveUp();
                EXPECT_EQ(shown->goOn(), !givenUp);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }, 2000));
            EXPECT_TRUE(typing->hasFocus());
        }
}

// The wait is given up by a deliberate act only: Escape, "Annulla"'s access key or a click on
// it. Enter, Space, digits and arrows typed at the window give nothing up: they reach the
// field the user was typing in once the wait is over, after the keys typed before the window
// showed, in order.
TEST(LockWaitWindow, OnlyEscapeItsAccessKeyOrAClickGiveItUp) {
    controls::buttonsTakeTheirKeys();
    controls::keepKeysTypedAhead();
    struct Case {
        const char* what;
        QVector<HeldKey> keys;
        bool click;
        bool givenUp;
        QString typed; // what the field holds afterwards
    };
    const Case cases[] = {
        {"Enter, Space, a digit, arrows",
         {{Qt::Key_Return, QStringLiteral("\r")},
          {Qt::Key_Space, QStringLiteral(" ")},
          {Qt::Key_3, QStringLiteral("3")},
          {Qt::Key_Left, {}},
          {Qt::Key_Down, {}},
          {Qt::Key_4, QStringLiteral("4")}},
         false,
         false,
         QStringLiteral("1 43")},
        {"Escape",
         {{Qt::Key_5, QStringLiteral("5")}, {Qt::Key_Escape, QStringLiteral("\x1b")}},
         false,
         true,
         QStringLiteral("15")},
        {"Alt+A", {{Qt::Key_A, QStringLiteral("a"), Qt::AltModifier}}, false, true, QStringLiteral("1")},
        {"a click on Annulla", {}, true, true, QStringLiteral("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget main;
        auto* typing = new QLineEdit(&main);
        (new QVBoxLayout(&main))->addWidget(typing);
        int enters = 0;
        QObject::connect(typing, &QLineEdit::returnPressed, [&] { ++enters; });
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        typing->setFocus();
        bool goesOn = true;
        {
            std::unique_ptr<db::WaitShown> shown = db::showWait(QStringLiteral("Attesa di prova."));
            ASSERT_TRUE(shown);
            QTest::keyClicks(typing, QStringLiteral("1")); // as the window comes up
            ASSERT_TRUE(
                QTest::qWaitFor([] { return qobject_cast<LockWaitWindow*>(QApplication::activeWindow()); }));
            auto* window = qobject_cast<LockWaitWindow*>(QApplication::activeWindow());
            typeAtOnce(window, c.keys);
            if (c.click)
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdAnnu")), Qt::LeftButton);
            goesOn = shown->goOn();
            EXPECT_EQ(typing->text(), QString());
        }
        EXPECT_EQ(goesOn, !c.givenUp);
        EXPECT_TRUE(QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000));
        EXPECT_EQ(typing->text(), c.typed);
        EXPECT_EQ(enters, c.keys.isEmpty() || c.keys.front().key != Qt::Key_Return ? 0 : 1);
    }
}

} // namespace
} // namespace fer::test
