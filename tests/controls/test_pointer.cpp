// The program's pointer under modal dialogs: a dialog waiting for the user has the arrow
// over a routine's hourglass, each time it is shown, and gives it back when it hides or goes.
#include "common/prompt/Pointer.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <gtest/gtest.h>

namespace fer::test {
namespace {

class CountedDialog : public QDialog {
public:
    int watchers() const { return receivers(SIGNAL(destroyed(QObject*))); }
};

bool waitShown() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

TEST(Pointer, ADialogShownAgainIsWatchedOnce) {
    const BusyPointer busy;
    ASSERT_TRUE(waitShown());
    auto* d = new CountedDialog;
    d->setModal(true);
    int first = -1;
    for (int i = 0; i < 4; ++i) {
        d->show();
        EXPECT_FALSE(waitShown()) << i;
        if (i == 0) first = d->watchers();
        EXPECT_EQ(d->watchers(), first) << i;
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
