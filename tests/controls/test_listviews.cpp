// The list and combo views over the unbound sources, the option frame and the units.
#include "common/ListSources.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Units.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fer::controls;

namespace {

// A row is found by its value even past the rows the view has fetched, and each change of row,
// including the change to no row, raises RowChange once.
TEST(TDBListView, ShowsAnUnboundSourceAndHighlightsByValue) {
    fer::LstUbnd src;
    src.SetDims(200, 2);
    for (int r = 0; r < 200; ++r) {
        // Padded to three digits, so row 7 holds "007" and "150" matches row 150 alone.
        src.setValue(r, 0, QStringLiteral("%1").arg(r, 3, 10, QLatin1Char('0')));
        src.setValue(r, 1, QStringLiteral("Ditta %1").arg(r));
    }
    TDBList list;
    src.Attach(&list);
    int moves = 0;
    QObject::connect(&list, &TDBList::RowChange, [&] { ++moves; });
    EXPECT_EQ(list.Row(), -1);
    list.setText_(QStringLiteral("150")); // beyond the rows fetched so far
    EXPECT_EQ(list.Row(), 150);
    EXPECT_EQ(list.Text(), QStringLiteral("150"));
    // Changing the field leaves the row alone: row 150 now yields its second column, and no move
    // is counted. The two moves expected at the end are to row 150 and then to -1.
    list.setListField(1);
    EXPECT_EQ(list.Text(), QStringLiteral("Ditta 150"));
    list.setText_(QStringLiteral("nessuna"));
    EXPECT_EQ(list.Row(), -1);
    EXPECT_EQ(list.Text(), QString());
    EXPECT_EQ(moves, 2);
}

// A mouse click moves the highlight as the arrow keys do: RowChange is raised once the
// clicked row is the list's row, never while the list still answers "no row".
TEST(TDBListView, FollowsMouseClicksAsItFollowsKeys) {
    fer::LstUbnd src;
    src.SetDims(5, 2);
    for (int r = 0; r < 5; ++r) {
        src.setValue(r, 0, QString::number(r));
        src.setValue(r, 1, QStringLiteral("Ditta %1").arg(r));
    }
    TDBList list;
    src.Attach(&list);
    list.resize(300, 200);
    list.show();
    // The clicks are aimed by the rows' rectangles on screen, so the test stops here if the window
    // never shows.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents(); // the view fetches its rows
    // A row not yet fetched has no valid index, and a click aimed at it would miss.
    ASSERT_EQ(list.model()->rowCount(), 5);
    QList<int> seen;
    // The row is read inside the handler, so a signal raised too early would leave -1 in the list.
    QObject::connect(&list, &TDBList::RowChange, [&] { seen << list.Row(); });
    const auto clickRow = [&](int row) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(row, 1)).center());
    };
    clickRow(2);
    EXPECT_EQ(list.Row(), 2);
    clickRow(2); // the same row again: no move
    QTest::keyClick(&list, Qt::Key_Down);
    clickRow(0);
    EXPECT_EQ(seen, (QList<int>{2, 3, 0}));
    EXPECT_EQ(list.Text(), QStringLiteral("0"));
}

// Leaving the combo asks Validate first. Only a leaving that is accepted reports a text missing
// from the list.
TEST(TDBComboView, FindsRowsAndReportsATextNotInTheList) {
    fer::TDBUbnd_Array src;
    src.SetDims(3, 2);
    const char* rows[][2] = {{"1", "Crediti"}, {"2", "Debiti"}, {"12", "Ratei"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) src.setValue(r, qint16(c), QString::fromLatin1(rows[r][c]));
    QWidget host;
    auto* combo = new TDBCombo(&host);
    auto* other = new QCheckBox(&host);
    src.Attach(combo);
    combo->setLimitToList(true);
    // Outer blanks are ignored and the whole value must match: "2" below gives index 1, not the
    // row of "12".
    EXPECT_EQ(combo->findRow(QStringLiteral(" 12 ")), 2);
    EXPECT_EQ(combo->findRow(QStringLiteral("3")), -1);

    QStringList missing;
    QObject::connect(combo, &TDBCombo::NotInList, [&](const QString& t) { missing << t; });
    host.show();
    QApplication::setActiveWindow(&host);
    // Focus moves reach the widgets only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    combo->setFocus();
    combo->setText_(QStringLiteral("2"));
    EXPECT_EQ(combo->currentIndex(), 1);
    other->setFocus();
    EXPECT_TRUE(missing.isEmpty());
    combo->setFocus();
    combo->setText_(QStringLiteral("9"));
    combo->setSelStart(0);
    EXPECT_EQ(combo->SelStart(), 0);
    // Captured by reference, so setting it to false later makes the same handler accept.
    bool refuse = true;
    QObject::connect(combo, &TDBCombo::Validate, [&](bool& cancel) { cancel = refuse; });
    other->setFocus(); // refused: the focus comes back
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_TRUE(missing.isEmpty());
    refuse = false;
    other->setFocus();
    // Exactly one entry: the refused attempt before it added none.
    EXPECT_EQ(missing, QStringList{QStringLiteral("9")});

    // Its own list opened by a click on the arrow is no leaving: nothing asked, nothing reported.
    int asked = 0;
    QObject::connect(combo, &TDBCombo::Validate, [&](bool&) { ++asked; });
    missing.clear();
    // Five pixels inside the right edge at mid height, where the arrow is.
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 5, combo->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(missing.isEmpty());
    combo->hidePopup();
    other->setFocus();
    // One request on a real leaving shows that the counter works, so the zero above means
    // something.
    EXPECT_EQ(asked, 1);
}

TEST(OptionFrameValue, TheFrameValueIsTheTagOfTheChosenOption) {
    OptionFrame frame;
    QRadioButton* s = frame.addOption(QStringLiteral("Sì"), QStringLiteral("S"));
    QRadioButton* n = frame.addOption(QStringLiteral("No"), QStringLiteral("N"));
    EXPECT_EQ(frame.options(), (QList<QRadioButton*>{s, n}));
    n->click();
    EXPECT_EQ(frame.Value(), QStringLiteral("N"));
    frame.setValue(QStringLiteral("S"));
    EXPECT_TRUE(s->isChecked());
    // A value that is no option's tag is kept, and no option stays chosen, although Qt does not
    // let the checked button of an exclusive group simply be unchecked.
    frame.setValue(QStringLiteral("X"));
    EXPECT_FALSE(s->isChecked() || n->isChecked());
    EXPECT_EQ(frame.Value(), QStringLiteral("X"));

    QCheckBox box;
    // 2 is a third state beside off and on; the last 1 shows that the box can leave it again.
    for (int v : {1, 0, 2, 1}) {
        setCheckValue(&box, v);
        EXPECT_EQ(checkValue(&box), v);
    }
}

// Fifteen twips make a pixel: 315 / 15 = 21, and 1234 / 15 = 82.27 gives 82.
TEST(UnitsAndColours, TwipsAndWindowsColourValuesConvertOnce) {
    EXPECT_EQ(twipsToPx(315), 21);
    EXPECT_EQ(twipsToPx(1234), 82);
    EXPECT_EQ(pxToTwips(21), 315);
    EXPECT_EQ(vbColor(vbRed), QColor(255, 0, 0));
    EXPECT_EQ(vbColor(vbBlue), QColor(0, 0, 255));
    // Red is the lowest byte of the colour value and blue the highest, so 12, 34, 56 reads 563412.
    EXPECT_EQ(vbColorValue(QColor(0x12, 0x34, 0x56)), 0x563412);
    // This is 0x8000000F: the high bit marks a system colour, taken from the palette instead of
    // being split into red, green and blue.
    EXPECT_EQ(vbColor(qint32(-2147483633)), QApplication::palette().color(QPalette::Button)); // button face
    EXPECT_EQ(vbColor(vbWindowBackground), QApplication::palette().color(QPalette::Base));
}

} // namespace
