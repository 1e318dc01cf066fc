// The navigation bar: its arming, its layout arithmetic, its colours and its clicks.
#include "navbar/ctlVarco.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <stdexcept>

namespace trellar {
namespace {

// Four square buttons of side H stand two on each side of the label, with a gap of 10 at each of
// the four joins. The label therefore starts at 2H + 20 and takes width - 4H - 40, which in the
// first case is 7575 - 1500 - 40 = 6035.
TEST(NavBarLayout, PartsOfTheBar) {
    struct Case {
        int width, height, barWidth, labelLeft, labelWidth;
        int lefts[4];
    } cases[] = {
        {7575, 375, 7575, 770, 6035, {0, 385, 6815, 7200}},
        {3975, 495, 3975, 1010, 1955, {0, 505, 2975, 3480}},
        // narrower than 4H + 40: widened to exactly that, with a label of no width
        {1000, 375, 1540, 770, 0, {0, 385, 780, 1165}},
        {1540, 375, 1540, 770, 0, {0, 385, 780, 1165}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const BarLayout l = layoutBar(c.width, c.height);
        EXPECT_EQ(l.width, c.barWidth);
        EXPECT_EQ(l.label, QRect(c.labelLeft, 0, c.labelWidth, c.height));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(l.buttons[i], QRect(c.lefts[i], 0, c.height, c.height)) << i;
        // QRect::right() is left + width - 1, hence the 1 added: 7200 + 375 = 7575.
        EXPECT_EQ(l.buttons[3].right() + 1, l.width); // the last button ends at the bar's edge
    }
}

// One arming lets one click through. click() emits before it returns, so the spy can be read at
// once; each of its entries holds the signal's arguments, the button's index first.
TEST(NavBar, OneClickUntilEnabledAgain) {
    ctlVarco bar;
    QSignalSpy clicks(&bar, &ctlVarco::Click);
    EXPECT_TRUE(bar.armed());
    bar.button(2)->click();
    bar.button(3)->click(); // dropped: nothing enabled in between
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(bar.armed());
    bar.enable(0); // any button re-arms the whole bar
    bar.button(1)->click();
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toInt(), 1);
}

// Arming belongs to the bar, the enabled state to each button. disable() touches only the button,
// while enable() sets both, so a used bar with its buttons all disabled comes back with just the
// one enabled.
TEST(NavBar, DisableKeepsTheArming) {
    ctlVarco bar;
    for (int i = 0; i < 4; ++i) bar.disable(i);
    EXPECT_TRUE(bar.armed());
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(bar.button(i)->isEnabled());
    bar.button(0)->click(); // a disabled button does nothing
    EXPECT_TRUE(bar.armed());

    ctlVarco used;
    QSignalSpy clicks(&used, &ctlVarco::Click);
    used.button(0)->click();
    for (int i = 0; i < 4; ++i) used.disable(i);
    EXPECT_FALSE(used.armed()); // disarmed and inert
    used.enable(3);
    EXPECT_TRUE(used.armed());
    EXPECT_TRUE(used.button(3)->isEnabled());
    EXPECT_FALSE(used.button(2)->isEnabled());
    EXPECT_EQ(clicks.size(), 1);
}

TEST(NavBar, IndexOutsideTheButtonsIsRefused) {
    ctlVarco bar;
    // A new bar is already armed, so it is used up first; otherwise the last check would hold even
    // if enable() armed nothing.
    bar.button(0)->click();
    EXPECT_FALSE(bar.armed());
    for (int bad : {-1, 4, 32767}) {
        EXPECT_THROW(bar.disable(bad), std::out_of_range) << bad;
        EXPECT_THROW(bar.enable(bad), std::out_of_range) << bad;
    }
    EXPECT_TRUE(bar.armed()); // enable armed the bar before refusing the index
}

TEST(NavBar, CaptionAndColours) {
    ctlVarco bar;
    auto* label = bar.findChild<QLabel*>(QStringLiteral("lblBarc"));
    ASSERT_NE(label, nullptr);
    bar.Caption(57);
    EXPECT_EQ(label->text(), QStringLiteral("57"));
    bar.Caption(QStringLiteral("Record 3 di 57"));
    EXPECT_EQ(label->text(), QStringLiteral("Record 3 di 57"));

    // a host that stored no colours: black text on a white label
    bar.readProperties({});
    EXPECT_EQ(bar.ForeColor(), 0);
    EXPECT_EQ(bar.BackColor(), 0xFFFFFF);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
    // Default colours are left out of the stored map, and reading an empty map gives them back.
    EXPECT_TRUE(bar.writeProperties().isEmpty());

    // The low byte is red and the high byte blue, so 0x0000FF must become QColor(255, 0, 0).
    bar.setForeColor(0x0000FF); // red, as Windows writes it
    bar.setBackColor(0xFF0000); // blue
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 0, 255));
    const QVariantMap stored = bar.writeProperties();
    EXPECT_EQ(stored.value(QStringLiteral("ForeColor")).toInt(), 0x0000FF);

    ctlVarco other;
    // Each colour is read by itself: the unreadable ForeColor does not stop BackColor from being
    // taken.
    other.readProperties({{QStringLiteral("ForeColor"), QStringLiteral("non è un colore")},
                          {QStringLiteral("BackColor"), 0x00FF00}});
    EXPECT_EQ(other.ForeColor(), 0); // unreadable: left as it was
    EXPECT_EQ(other.BackColor(), 0x00FF00);
}

TEST(NavBar, ToolTipsAndResize) {
    ctlVarco bar;
    const char* tips[4] = {"Primo Record", "Record Precedente", "Record Successivo", "Ultimo Record"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bar.button(i)->toolTip(), QString::fromLatin1(tips[i]));
    bar.resize(505, 25); // 7575 x 375 twips
    // A hidden widget gets its resize event only when it is shown, so the geometry is read after
    // show().
    bar.show();
    EXPECT_EQ(bar.button(0)->geometry(), QRect(0, 0, 25, 25));
    EXPECT_EQ(bar.button(3)->geometry().right() + 1, 505);
    // 770 twips at 15 to the pixel are 51.33, placed at pixel 51.
    EXPECT_EQ(bar.findChild<QLabel*>(QStringLiteral("lblBarc"))->geometry().left(), 51);
    bar.resize(50, 25); // too narrow: widened to 4H + 40
    // 4 * 375 + 40 = 1540 twips are 102.67 pixels, which gives 103.
    EXPECT_EQ(bar.width(), 103);
    EXPECT_EQ(bar.button(3)->geometry().right() + 1, bar.width());
}

TEST(NavBar, MouseClicksOnTheButtons) {
    ctlVarco bar;
    bar.resize(505, 25);
    bar.show();
    QSignalSpy clicks(&bar, &ctlVarco::Click);
    QTest::mouseClick(bar.button(3), Qt::LeftButton);
    // Dropped, as the bar is disarmed. Enabling button 3 later lets button 0 through, since the
    // arming is not tied to the button enabled.
    QTest::mouseClick(bar.button(0), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 3);
    bar.enable(3);
    QTest::mouseClick(bar.button(0), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toInt(), 0);
}

} // namespace
} // namespace trellar
