// The wait window of a statement (common/LockWaitWindow.h) over the window the user works in:
// once the wait ends, answered or given up, the user goes on where the wait found him, in the
// same window and the same field, whatever the desktop does with a window that closes.
#include "common/LockWaitWindow.h"
#include "platform/db/LockWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

TEST(LockWaitWindow, TheUserGoesOnInTheFieldTheWaitFoundHimIn) {
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "given up" : "answered");
        QWidget main;
        auto* first = new QLineEdit(&main);
        auto* typing = new QLineEdit(&main);
        auto* lay = new QVBoxLayout(&main);
        lay->addWidget(first);
        lay->addWidget(typing);
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        typing->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(typing->hasFocus());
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

} // namespace
} // namespace fer::test
