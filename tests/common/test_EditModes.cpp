/*
 * Checks how an edit-mode change and an enable flag reach Qt widgets, by building real widgets,
 * calling the helpers and reading back the mode string, enabled state and focus policy. Each test
 * makes its own widgets, so no state passes between tests, but a QApplication must exist before
 * any is constructed.
 */
#include "common/EditModes.h"
#include "platform/controls/edtCampo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace fer;

namespace {

TEST(InitOper, ModesAndButtons) {
    struct Case {
        const char* from;
        const char* to;
        const char* mode;     // the mode afterwards
        int buttons;          // 1 enabled, 0 disabled, -1 left as they were
    };
    // "M" is taken only from the empty mode: "" to "M" gives "M" with buttons on, while "D" to "M"
    // keeps "D" and leaves the buttons alone. The other targets replace the mode; "D" and ""
    // switch the buttons off, "I", "S" and "R" on.
    const Case cases[] = {
        {"", "M", "M", 1},  {"D", "M", "D", -1}, {"I", "M", "I", -1}, {"R", "M", "R", -1},
        {"S", "M", "S", -1}, {"M", "M", "M", -1}, {"", "D", "D", 0},  {"D", "I", "I", 1},
        {"I", "", "", 0},   {"D", "S", "S", 1},  {"S", "R", "R", 1},  {"R", "D", "D", 0},
    };
    for (const Case& c : cases) {
        QPushButton conf, annu;
        conf.setEnabled(true); // a mixed state shows whether the buttons were touched
        annu.setEnabled(false);
        QString mode = c.from;
        InitOper(c.to, mode, &conf, &annu);
        EXPECT_EQ(mode, c.mode) << c.from << "->" << c.to;
        // For -1 the expected values repeat the mixed start, conf on and annu off, so setting both
        // buttons alike would fail one check.
        const bool e1 = c.buttons == -1 ? true : c.buttons == 1;
        const bool e2 = c.buttons == -1 ? false : c.buttons == 1;
        EXPECT_EQ(conf.isEnabled(), e1) << c.from << "->" << c.to;
        EXPECT_EQ(annu.isEnabled(), e2) << c.from << "->" << c.to;
    }
}

TEST(InitOper, AbsentButtonsAreSkipped) {
    QPushButton b2, b4;
    b2.setEnabled(false);
    b4.setEnabled(false);
    QString mode;
    // The null first slot must not stop b2 being enabled; b4 is never passed, so it stays off.
    InitOper("I", mode, nullptr, &b2, nullptr, nullptr);
    EXPECT_EQ(mode, "I");
    EXPECT_TRUE(b2.isEnabled());
    EXPECT_FALSE(b4.isEnabled());
    InitOper("", mode);
    EXPECT_EQ(mode, "");
}

TEST(EnblFlds, FrameTouchesOnlyItsOwnOptionButtons) {
    QWidget form;
    auto* fme1 = new QGroupBox(&form);
    auto* fme2 = new QGroupBox(&form);
    auto* a = new QRadioButton(fme1);
    auto* b = new QRadioButton(fme1);
    auto* c = new QRadioButton(fme2);
    auto* loose = new QRadioButton(fme1); // not in the window's collection
    const Qt::FocusPolicy policy = a->focusPolicy();
    // c is listed but sits in fme2, and loose sits in fme1 but is not listed: a button changes
    // only when both conditions hold.
    EnblFlds(fme1, false, {a, b, c});
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(c->isEnabled());
    EXPECT_TRUE(loose->isEnabled());
    EXPECT_TRUE(fme1->isEnabled());
    EXPECT_EQ(a->focusPolicy(), policy);
    EnblFlds(fme1, true, {a, b, c});
    EXPECT_TRUE(a->isEnabled());
}

TEST(EnblFlds, FieldThatIsNotUpdatableStaysOffAndOthersFollowTheFlag) {
    controls::edtCampo locked, field;
    locked.setUpdatable(false);
    // A field marked not updatable overrides the true flag.
    EnblFlds(&locked, true);
    EXPECT_FALSE(locked.isEnabled());
    EXPECT_FALSE(locked.focusPolicy() & Qt::TabFocus);

    EnblFlds(&field, false);
    EXPECT_FALSE(field.isEnabled());
    EXPECT_FALSE(field.focusPolicy() & Qt::TabFocus);
    EnblFlds(&field, true);
    EXPECT_TRUE(field.isEnabled());
    EXPECT_TRUE(field.focusPolicy() & Qt::TabFocus);

    QCheckBox check;
    // Saved so that re-enabling can be checked to restore the exact policy, not merely some tab
    // focus.
    const Qt::FocusPolicy own = check.focusPolicy();
    EnblFlds(&check, false);
    EXPECT_FALSE(check.isEnabled());
    EXPECT_FALSE(check.focusPolicy() & Qt::TabFocus);
    EnblFlds(&check, true);
    EXPECT_TRUE(check.isEnabled());
    EXPECT_EQ(check.focusPolicy(), own);

    QLabel label;
    // Labels ignore the disable request.
    EnblFlds(&label, false);
    EXPECT_TRUE(label.isEnabled());
    // Null widgets must be tolerated; the test passes by not crashing.
    EnblFlds(nullptr, false);
    EnblButt(true, nullptr);
}

} // namespace
