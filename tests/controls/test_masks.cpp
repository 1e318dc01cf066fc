// The key filter of the in-cell editors and of the entry fields, the combo search and the
// search criteria of a field in query mode.
#include "common/ControlFormats.h"
#include "common/grdComm.h"
#include "types/Currency.h"
#include "platform/controls/edtCampo.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

using fer::grdComm;
using fer::controls::edtCampo;

namespace {

// One key typed under a mask and the key that must come out; an expected 0 means that the key is
// refused.
struct MaskCase {
    const char* mask;
    // A character code, not a Qt key constant; accented letters are given by their Latin-1 code.
    int key;
    int expected;
};

class MaskKeyTest : public ::testing::TestWithParam<MaskCase> {};

// MaskKey changes its argument in place, so the test hands it a copy and compares what is left
// there.
TEST_P(MaskKeyTest, FiltersTheFirstKeyByTheMasksFirstLetter) {
    const MaskCase c = GetParam();
    int key = c.key;
    grdComm::MaskKey(key, QString::fromUtf8(c.mask));
    EXPECT_EQ(key, c.expected) << c.mask << " " << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Letters, MaskKeyTest,
    ::testing::Values(MaskCase{"A", 'a', 'A'}, MaskCase{"A", '7', '7'}, MaskCase{"A", 0xE0 /* à */, 0xC0},
                      MaskCase{"A", 0xF9 /* ù */, 0xD9}, MaskCase{"A", 0xDF /* ß stays */, 0xDF},
                      MaskCase{"A", 0xF7 /* ÷ stays */, 0xF7}, MaskCase{"AAA", 'z', 'Z'},
                      MaskCase{"L", 'a', 'A'}, MaskCase{"L", 'Q', 'Q'}, MaskCase{"L", '7', 0},
                      MaskCase{"L", 0xE0, 0}, MaskCase{"N", '5', '5'}, MaskCase{"N", ',', ','},
                      MaskCase{"N", '-', '-'}, MaskCase{"N", '.', 0}, MaskCase{"N", 'a', 0},
                      MaskCase{"I", '0', '0'}, MaskCase{"I", '-', 0}, MaskCase{"D", '/', '/'},
                      MaskCase{"D", ':', 0}, MaskCase{"H", ':', ':'}, MaskCase{"H", '/', 0},
                      MaskCase{"", 'x', 'x'}, MaskCase{"X", '%', '%'}));

// The search goes by prefix in list order: "b" stops at "bilancio" before it reaches "Banca",
// while "BAN" passes over "bilancio".
TEST(SeleCombo, SelectsTheFirstItemStartingWithTheTextWhateverTheCase) {
    QComboBox combo;
    combo.addItems({QStringLiteral("Attivo"), QStringLiteral("bilancio"), QStringLiteral("Banca"), QStringLiteral("  Cassa")});
    grdComm::SeleCombo(&combo, QStringLiteral("b"));
    EXPECT_EQ(combo.currentIndex(), 1);
    grdComm::SeleCombo(&combo, QStringLiteral("BAN"));
    EXPECT_EQ(combo.currentIndex(), 2);
    grdComm::SeleCombo(&combo, QStringLiteral("x"));
    EXPECT_EQ(combo.currentIndex(), -1); // no such item: nothing stays selected
    // An item is selected first, otherwise the index would already be -1 and the next check would
    // prove nothing. An empty text, though a prefix of every item, selects none.
    grdComm::SeleCombo(&combo, QStringLiteral("Attivo"));
    grdComm::SeleCombo(&combo, QString());
    EXPECT_EQ(combo.currentIndex(), -1);
}

// Each typed character is checked against the mask letter of the place it would take, and a
// refused one takes no place.
TEST(edtCampoMask, TypedAndPastedCharactersPassTheMaskByPosition) {
    edtCampo box;
    // A letter, then digits: the last mask letter also rules the places after it, which is why "b"
    // is refused in the third place and "9" taken there.
    box.setInputMask_(QStringLiteral("LI"));
    QTest::keyClicks(&box, QStringLiteral("a7b9"));
    EXPECT_EQ(box.Text(), QStringLiteral("A79")); // "b" refused at a digit position
    box.setText_(QStringLiteral("x.y"));          // a text set by code is taken as it is
    EXPECT_EQ(box.Text(), QStringLiteral("x.y"));

    edtCampo amount;
    amount.setInputMask_(QStringLiteral("N"));
    // The point and the "a" are refused and do not count, so "-1234" fills the five places; the
    // comma, which the mask allows, then finds no room.
    amount.setMaxLength_(5);
    QTest::keyClicks(&amount, QStringLiteral("-1.2a34,5"));
    EXPECT_EQ(amount.Text(), QStringLiteral("-1234"));
}

// The handler gets the key by reference: 0 drops it, and another code is typed in its place.
// Without a mask the other letters keep their case.
TEST(edtCampoMask, KeyHandlersCanStopOrChangeAKey) {
    edtCampo box;
    QObject::connect(&box, &edtCampo::KeyPress, [](int& k) {
        if (k == 'x') k = 0;
        if (k == 'y') k = 'Z';
    });
    QTest::keyClicks(&box, QStringLiteral("axyb"));
    EXPECT_EQ(box.Text(), QStringLiteral("aZb"));
}

// A criterion as the user types it, the kind of its field, and the condition it must give.
struct QueryCase {
    const char* criterion;
    // With both this and the date flag false, the field is a text.
    bool number;
    bool date;
    const char* condition;
    const char* bound; // the bound values, joined by "|"
    // Tells a refused criterion from an empty one: both give no condition, but an empty criterion
    // is valid and simply does not filter.
    bool valid;
};

class QueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(QueryTest, BuildsTheConditionOnTheDataField) {
    const QueryCase c = GetParam();
    const fer::controls::QueryCondition q =
        fer::controls::queryCondition(QStringLiteral("desni.quadro"), QString::fromUtf8(c.criterion), c.number, c.date);
    EXPECT_EQ(q.sql, QString::fromUtf8(c.condition)) << c.criterion;
    QStringList bound;
    // The order counts, since each value belongs to the question mark in the same position:
    // "a'b:c`d" must give "a'b" and then "c'd".
    for (const QVariant& v : q.bound) bound << v.toString();
    EXPECT_EQ(bound.join(u'|'), QString::fromUtf8(c.bound)) << c.criterion;
    EXPECT_EQ(q.valid, c.valid) << c.criterion;
}

// A stored text as the user reads it: without its outer blanks, a backtick an apostrophe.
#define SHOWN "REPLACE(TRIM(desni.quadro), '`', '''')"

// Numbers and dates are parsed and written into the condition in SQL form ("1.234,5" becomes
// 1234.5), so what does not parse, such as 31 February, is refused. Texts are always bound, so
// quotes in them stay data. A star becomes % and a question mark _, which turns the comparison
// into LIKE; a typed %, _ or ! gets a ! before it, so "10%_!?" becomes "10!%!_!!_". With ! as the
// escape, a backslash is an ordinary character. A colon makes a range, and a number range may lack
// either end.
INSTANTIATE_TEST_SUITE_P(
    Criteria, QueryTest,
    ::testing::Values(QueryCase{"", true, false, "", "", true}, QueryCase{"  ", false, false, "", "", true},
                      QueryCase{"12", true, false, "desni.quadro = 12", "", true},
                      QueryCase{">=3", true, false, "desni.quadro >= 3", "", true},
                      QueryCase{"<> 3", true, false, "desni.quadro <> 3", "", true},
                      QueryCase{"1:5", true, false, "desni.quadro BETWEEN 1 AND 5", "", true},
                      QueryCase{"4:", true, false, "desni.quadro >= 4", "", true},
                      QueryCase{":4", true, false, "desni.quadro <= 4", "", true},
                      QueryCase{"1.234,5", true, false, "desni.quadro = 1234.5", "", true},
                      QueryCase{"1; DROP TABLE x", true, false, "", "", false},
                      QueryCase{">", true, false, "", "", false},
                      QueryCase{"ROSSI", false, false, SHOWN " = ?", "ROSSI", true},
                      QueryCase{" dell'anno ", false, false, SHOWN " = ?", "dell'anno", true},
                      QueryCase{"dell`anno", false, false, SHOWN " = ?", "dell'anno", true},
                      QueryCase{"x' OR '1'='1", false, false, SHOWN " = ?", "x' OR '1'='1", true},
                      QueryCase{"<>l'a", false, false, SHOWN " <> ?", "l'a", true},
                      QueryCase{"a'b:c`d", false, false, SHOWN " BETWEEN ? AND ?", "a'b|c'd", true},
                      QueryCase{"ROS*", false, false, SHOWN " LIKE ? ESCAPE '!'", "ROS%", true},
                      QueryCase{"*'*", false, false, SHOWN " LIKE ? ESCAPE '!'", "%'%", true},
                      QueryCase{"*`*", false, false, SHOWN " LIKE ? ESCAPE '!'", "%'%", true},
                      QueryCase{"*\\", false, false, SHOWN " LIKE ? ESCAPE '!'", "%\\", true},
                      QueryCase{"a\\*", false, false, SHOWN " LIKE ? ESCAPE '!'", "a\\%", true},
                      QueryCase{"10%_!?", false, false, SHOWN " LIKE ? ESCAPE '!'", "10!%!_!!_", true},
                      QueryCase{"31/12/2006", false, true, "desni.quadro = '2006-12-31'", "", true},
                      QueryCase{"01012006:31122006", false, true,
                                "desni.quadro BETWEEN '2006-01-01' AND '2006-12-31'", "", true},
                      QueryCase{"31/02/2006", false, true, "", "", false}));

// Query mode replaces the entry mask and length with its own rules, and leaving it puts the length
// limit back.
TEST(edtCampoQuery, QueryModeTakesOperatorsAndYieldsTheCondition) {
    edtCampo box;
    box.setInputMask_(QStringLiteral("II"));
    box.setMaxLength_(2);
    box.setQueryMask(QStringLiteral("I"));
    box.setdatafield(QStringLiteral("desni.quadro"));
    box.setQueryStatus(1);
    // The colon passes although the query mask asks for digits, while "x" is refused. The five
    // characters left exceed the entry length of 2.
    QTest::keyClicks(&box, QStringLiteral("10:2x0"));
    EXPECT_EQ(box.Text(), QStringLiteral("10:20"));
    EXPECT_EQ(box.QueryString(), QStringLiteral("desni.quadro BETWEEN 10 AND 20"));
    // The two numbers stand in the condition itself, so there is nothing to bind.
    EXPECT_TRUE(box.QueryBound().isEmpty());
    // Besides checking that no text gives no condition, this empties the box for the typing below.
    box.setText_(QString());
    EXPECT_EQ(box.QueryString(), QString());
    box.setQueryStatus(0);
    QTest::keyClicks(&box, QStringLiteral("123"));
    EXPECT_EQ(box.Text(), QStringLiteral("12")); // the maximum length is back
}

// A column name cannot be bound and goes into the SQL as text, so it must have the form of a name.
// The criterion "1" is good by itself: the refusal comes from the field name alone.
TEST(edtCampoQuery, AFieldNameThatIsNoColumnGivesNoCondition) {
    const fer::controls::QueryCondition q =
        fer::controls::queryCondition(QStringLiteral("x; DELETE FROM y"), QStringLiteral("1"), true, false);
    EXPECT_EQ(q.sql, QString());
    EXPECT_FALSE(q.valid);
}

} // namespace

namespace {

// The amount has two formats, one while it is being edited and one once the focus has left. A
// refused Validate must stop the leaving.
TEST(edtCampoFocus, ARefusedValidationKeepsTheFocusAndLeavingShowsTheDisplayFormat) {
    fer::InstallControlFormats();
    QWidget host;
    auto* amount = new edtCampo(&host);
    amount->setInputMask_(QStringLiteral("N"));
    amount->setdatatype(edtCampo::TypeAmount);
    amount->setinformat(QStringLiteral("##########0"));
    amount->setoutformat(QStringLiteral("###,###,##0"));
    auto* other = new edtCampo(&host);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // The focus is put elsewhere first, so that Display below finds the amount unfocused and shows
    // it in the output format.
    other->setFocus();

    // Whole units: 1234567 is shown with points between the thousands, although the format string
    // writes them as commas.
    amount->Display(QVariant::fromValue(fer::Currency::fromUnits(1234567)));
    EXPECT_EQ(amount->Text(), QStringLiteral("1.234.567"));
    amount->setFocus();
    EXPECT_EQ(amount->Text(), QStringLiteral("1234567")); // entry format while focused
    bool refuse = true;
    QObject::connect(amount, &edtCampo::Validate, [&](bool& cancel) { cancel = refuse; });
    other->setFocus();
    // Lets any pending focus event run before checking who has the focus.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), amount);
    refuse = false;
    other->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(amount->Text(), QStringLiteral("1.234.567"));

    auto* date = new edtCampo(&host);
    date->setInputMask_(QStringLiteral("D"));
    date->setdatatype(edtCampo::TypeDate);
    date->setoutformat(QStringLiteral("dd/mm/yyyy"));
    // A child added to a window already on screen stays hidden until it is shown, and a hidden
    // field cannot take the focus.
    date->show();
    date->setFocus();
    // Eight digits without separators are read as day, month and year; the slashes appear on
    // leaving, from the output format.
    QTest::keyClicks(date, QStringLiteral("31122006"));
    other->setFocus();
    EXPECT_EQ(date->Text(), QStringLiteral("31/12/2006"));
}

// Only the display is masked: Text still yields the real characters, and an empty password
// character brings the normal display back.
TEST(edtCampoFocus, APasswordCharacterHidesTheText) {
    edtCampo box;
    box.setPasswordChar(QStringLiteral("*"));
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    box.setText_(QStringLiteral("segreto"));
    EXPECT_EQ(box.Text(), QStringLiteral("segreto"));
    EXPECT_NE(box.displayText(), QStringLiteral("segreto"));
    box.setPasswordChar(QString());
    EXPECT_EQ(box.echoMode(), QLineEdit::Normal);
}

} // namespace
