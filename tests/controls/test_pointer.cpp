// The program's pointer under modal dialogs: a dialog waiting for the user has the arrow
// over a routine's hourglass, each time it is shown, and gives it back when it hides or goes.
#include "common/prompt/Pointer.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

bool waitShown() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// Shown again and again under a routine's hourglass, a dialog has the arrow each time and
// gives the hourglass back each time it hides; gone while shown, it gives it back too.
TEST(Pointer, ADialogHasTheArrowEachTimeItIsShownAndGivesTheHourglassBack) {
    const BusyPointer busy;
    ASSERT_TRUE(waitShown());
    auto* d = new QDialog;
    d->setModal(true);
    for (int i = 0; i < 4; ++i) {
        d->show();
        EXPECT_FALSE(waitShown()) << i;
        d->hide();
        EXPECT_TRUE(waitShown()) << i;
    }
    // Gone while shown: its turn goes with it.
    d->show();
    EXPECT_FALSE(waitShown());
    delete d;
    EXPECT_TRUE(waitShown());
}

} // namespace
} // namespace fer::test
