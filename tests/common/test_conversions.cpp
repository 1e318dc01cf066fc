// Text, field and control conversions under the Italian rules, formats, Roman numerals.
#include "common/Conversions.h"
#include "types/AppError.h"
#include "platform/controls/Tag.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/Connection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace fer;

namespace {

// Runs fn and turns a thrown AppError into its number, 0 when nothing was thrown, so that a row
// expecting success and a row expecting a failure are checked by the same comparison. Another kind
// of exception is not caught here: it leaves the test body and gtest reports the test as failed.
long errorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.number();
    }
    return 0;
}

constexpr long kOverflow = ErrOverflow;

// ---- text to number -------------------------------------------------------------------

// CintText and ClngText: the routine, the text, the value or the error number.
struct WholeCase {
    bool lng; // ClngText, else CintText
    const char* text;
    // Looked at only when error is 0. It is 64 bits wide so that one column serves both routines
    // and a wrong result out of range would still show as it is.
    qint64 value;
    long error;
};

TEST(CintClngText, ReadItalianTextsAndRoundHalfEven) {
    // The dot groups thousands and the comma starts the decimals. Text that cannot be read gives 0
    // without an error; only a number out of range fails. The rounding comes before the range
    // check: 32767,5 goes to the even 32768 and overflows, while -32768,5 goes to the even -32768
    // and still fits. A sign may stand at either end but not at both, so "5-" is -5 and "-5-" is
    // 0.
    const WholeCase cases[] = {
        {false, "", 0, 0},           {false, "   ", 0, 0},           {false, "abc", 0, 0},
        {false, "32767", 32767, 0},  {false, "32768", 0, kOverflow}, {false, "40000", 0, kOverflow},
        {false, "-32768", -32768, 0}, {false, "-32769", 0, kOverflow},
        {false, "2,5", 2, 0},        {false, "3,5", 4, 0},           {false, "-2,5", -2, 0},
        {false, "2,51", 3, 0},       {false, "32767,5", 0, kOverflow}, {false, "-32768,5", -32768, 0},
        {false, " 1.234 ", 1234, 0}, {false, "5-", -5, 0},           {false, "+7", 7, 0},
        {false, "7+", 7, 0},         {false, "1,5E1", 15, 0},        {false, "25e-1", 2, 0},
        {false, "1E5", 0, kOverflow}, {false, ",5", 0, 0},           {false, "1,5,0", 0, 0},
        {false, "-5-", 0, 0},        {false, ".5", 0, 0},            {false, "1..2", 0, 0},
        {false, "1.", 0, 0},         {false, "1E", 0, 0},            {false, "€ 5", 0, 0},
        {false, "(5)", 0, 0},        {false, "&H10", 0, 0},          {false, "1 2", 0, 0},
        {false, "- 5", 0, 0},
        {true, "", 0, 0},            {true, "-1,5", -2, 0},          {true, "1.000.000", 1000000, 0},
        {true, "2147483647", 2147483647, 0}, {true, "2147483648", 0, kOverflow},
        {true, "-2147483648", -2147483648LL, 0}, {true, "20061231", 20061231, 0}, {true, "x1", 0, 0},
    };
    for (const WholeCase& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // No row expects -1, so a result that was never assigned cannot pass for a value.
        qint64 got = -1;
        // The assignment sits inside the lambda: when the routine throws, got keeps its -1, which
        // is why the value is compared only for the rows without an error.
        EXPECT_EQ(errorOf([&] { got = c.lng ? ClngText(text) : CintText(text); }), c.error) << c.text;
        if (!c.error) {
            EXPECT_EQ(got, c.value) << (c.lng ? "ClngText " : "CintText ") << c.text;
        }
    }
}

TEST(CDblText, ReadsTheNearestDouble) {
    EXPECT_DOUBLE_EQ(CDblText(QStringLiteral("1.234,5")), 1234.5);
    EXPECT_DOUBLE_EQ(CDblText(QStringLiteral("1,5E-3")), 0.0015);
    EXPECT_DOUBLE_EQ(CDblText(QStringLiteral("0,1")), 0.1);
    EXPECT_DOUBLE_EQ(CDblText(QStringLiteral("12,5-")), -12.5);
    EXPECT_EQ(CDblText(QString()), 0.0);
    EXPECT_EQ(CDblText(QStringLiteral("abc")), 0.0);
    // Too small for a double is not an error: the value sinks to 0. Too large, as 1E400 on the
    // next line, is an overflow.
    EXPECT_EQ(CDblText(QStringLiteral("1E-400")), 0.0);
    EXPECT_EQ(errorOf([] { CDblText(QStringLiteral("1E400")); }), kOverflow);
}

TEST(CCurText, ReadsTheDigitsExactlyAndRoundsHalfEvenAtTheFourthDecimal) {
    struct Case {
        const char* text;
        // Ten-thousandths of a unit, the smallest step a Currency holds: 1234,5 is 12345000 ticks.
        std::int64_t ticks;
    };
    // The halves are halves of a tick: 0,00015 is 1.5 ticks and goes to 2, 0,00025 is 2.5 and goes
    // to 2 as well. 0,000250000001 is just above 2.5 and must give 3, so the digits far to the
    // right still count. The last row is the largest 64-bit integer, which a double could not
    // carry exactly; reading through one would lose the final digits.
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"0,00089", 9},         // 9 after 8 rounds the fourth decimal up
        {"1,23456", 12346},
        {"0,00005", 0},         // exact halves go to the even last digit
        {"0,00015", 2},
        {"0,00025", 2},
        {"2,00035", 20004},
        {"-0,00025", -2},
        {"0,000250000001", 3},
        {"1.234,5", 12345000},
        {"1.234.567,8912", 12345678912},
        {"12,5-", -125000},
        {"1E3", 10000000},
        {"1,2345E2", 1234500},
        {"922.337.203.685.477,5807", std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CCurText(QString::fromUtf8(c.text)).ticks(), c.ticks) << c.text;
    }
    // One tick above the largest amount of the table: 9223372036854775808 does not fit in a signed
    // 64-bit integer.
    EXPECT_EQ(errorOf([] { CCurText(QStringLiteral("922337203685477,5808")); }), kOverflow);
    EXPECT_EQ(errorOf([] { CCurText(QStringLiteral("1E20")); }), kOverflow);
}

TEST(IsNumericText, OnlyWholeNumbers) {
    // Spaces around, a sign, grouping dots, a decimal comma and an exponent are all accepted
    // together. Empty text and blanks are refused, although the converting routines read them as
    // 0: this is the check that tells a written zero from nothing. In "1,2.3" the grouping dot
    // comes after the decimal comma, so the text is no number.
    EXPECT_TRUE(IsNumericText(QStringLiteral(" -1.234,5E+2 ")));
    EXPECT_FALSE(IsNumericText(QString()));
    EXPECT_FALSE(IsNumericText(QStringLiteral("   ")));
    EXPECT_FALSE(IsNumericText(QStringLiteral("1,2.3")));
}

// ---- text to date ---------------------------------------------------------------------

TEST(CDatText, ReadsDayMonthYear) {
    struct Case {
        const char* text;
        QDate date; // invalid: no value
        QTime time;
    };
    // The day comes first and is never swapped with the month, so 12/31/2006 is no date. Years of
    // two digits turn at 30: 29 is 2029 and 30 is 1930; three digits are refused. Both separators
    // must be the same, and a text that starts with a four-digit year is read as year, month, day.
    // The leap rule is the Gregorian one: 29 February exists in 2000 and not in 1900.
    const Case cases[] = {
        {"", QDate(), QTime()},
        {"abc", QDate(), QTime()},
        {"31/12/2006", QDate(2006, 12, 31), QTime(0, 0)},
        {" 1/2/2006 ", QDate(2006, 2, 1), QTime(0, 0)},
        {"31-12-2006", QDate(2006, 12, 31), QTime(0, 0)},
        {"31.12.2006", QDate(2006, 12, 31), QTime(0, 0)},
        {"31/12/06", QDate(2006, 12, 31), QTime(0, 0)},
        {"31/12/29", QDate(2029, 12, 31), QTime(0, 0)},
        {"31/12/30", QDate(1930, 12, 31), QTime(0, 0)},
        {"31/12/2006 10:30", QDate(2006, 12, 31), QTime(10, 30)},
        {"31/12/2006 9:05:07", QDate(2006, 12, 31), QTime(9, 5, 7)},
        {"2006-12-31", QDate(2006, 12, 31), QTime(0, 0)},
        {"29/02/2000", QDate(2000, 2, 29), QTime(0, 0)},
        {"31/02/2006", QDate(), QTime()},
        {"29/02/1900", QDate(), QTime()},
        {"12/31/2006", QDate(), QTime()},
        {"31/12-2006", QDate(), QTime()},
        {"31/12/2006 24:00", QDate(), QTime()},
        {"31/12/2006x", QDate(), QTime()},
        {"31/12", QDate(), QTime()},
        {"31/12/206", QDate(), QTime()},
        {"00/12/2006", QDate(), QTime()},
    };
    for (const Case& c : cases) {
        const auto got = CDatText(QString::fromUtf8(c.text));
        // Text that is no date gives an empty optional, not an error; the loop must go on to the
        // next row here, as there is nothing to dereference.
        if (!c.date.isValid()) {
            EXPECT_FALSE(got.has_value()) << c.text;
            continue;
        }
        // An ASSERT, because the next line dereferences got and an empty optional must not reach
        // it.
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, DateValue(c.date, c.time)) << c.text;
    }
}

// ---- values as text and formats -------------------------------------------------------

TEST(ValueText, ItalianRegionalText) {
    EXPECT_EQ(ValueText(nullValue()), QString());
    EXPECT_EQ(ValueText(emptyValue()), QString());
    // Numbers get the decimal comma but no grouping; the thousands dots come only from a pattern
    // given to Format.
    EXPECT_EQ(ValueText(QVariant(1234.5)), QStringLiteral("1234,5"));
    EXPECT_EQ(ValueText(QVariant(-0.25)), QStringLiteral("-0,25"));
    EXPECT_EQ(ValueText(QVariant(qlonglong(-42))), QStringLiteral("-42"));
    // 12345000 ticks are 1234.5000: the zeros at the end of the four decimals are not written.
    EXPECT_EQ(ValueText(Value::fromValue(Currency::fromTicks(12345000))), QStringLiteral("1234,5"));
    EXPECT_EQ(ValueText(Value::fromValue(Currency::fromUnits(7))), QStringLiteral("7"));
    EXPECT_EQ(ValueText(QVariant(QDate(2006, 12, 31))), QStringLiteral("31/12/2006"));
    // A moment is written with its seconds even when they are zero, while the plain QDate above
    // gives the date alone.
    EXPECT_EQ(ValueText(Value::fromValue(DateValue(QDate(2006, 12, 31), QTime(10, 30)))),
              QStringLiteral("31/12/2006 10:30:00"));
    EXPECT_EQ(ValueText(QStringLiteral(" as is ")), QStringLiteral(" as is "));
}

// A date kept as yyyymmdd (the due dates of the shareholder loans) as the notes show it.
TEST(YmdToDmy, DayMonthYearOrNothing) {
    // Spaces around the digits are dropped, and a lone 0 means no date just as an empty text does,
    // so all of these show nothing.
    const struct {
        const char* kept;
        const char* shown;
    } cases[] = {{"20261231", "31/12/2026"}, {" 20050101 ", "01/01/2005"}, {"0", ""}, {" 0 ", ""}, {"", ""}, {"   ", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(YmdToDmy(QString::fromLatin1(c.kept)), QString::fromLatin1(c.shown));
    }
}

TEST(Format, NumberAndDatePatterns) {
    const Value money = Value::fromValue(Currency::fromTicks(12345000));
    const Value date = QVariant(QDate(2006, 12, 31));
    // Day, month and time all have one digit, so the rows show whether a pattern pads them; day
    // and month differ, so that a swap cannot go unseen.
    const Value moment = Value::fromValue(DateValue(QDate(2006, 2, 1), QTime(9, 5, 7)));
    struct Case {
        Value value;
        const char* pattern;
        const char* text;
    };
    // Patterns use the comma for grouping and the dot for decimals; the result has them the
    // Italian way. Halves go away from zero, unlike in CintText: 2.5 gives 3 here and 2 there. A #
    // writes nothing for a zero, so a pattern of # alone turns 0 into an empty text. Sections
    // after semicolons serve negatives and zero, and % multiplies by 100. Text that reads as a
    // number or a date is formatted as one, other text comes back unchanged. mm is the month, but
    // the minutes when it follows hh.
    const Case cases[] = {
        {money, "###,###,##0.0000", "1.234,5000"},
        {QVariant(1234.5), "###,###,##0.0000", "1.234,5000"},
        {QVariant(1234567), "##########0", "1234567"},
        {QVariant(1234567.891), "###,###,###,##0.00", "1.234.567,89"},
        {QVariant(0), "#,###,###,###,##0", "0"},
        {QVariant(0), "#,###,###,###,###", ""},
        {QVariant(2.5), "0", "3"},
        {QVariant(-2.5), "0", "-3"},
        {QVariant(-0.4), "0", "0"},
        {QVariant(0.125), "0.00", "0,13"},
        {QVariant(5), "0000", "0005"},
        {QVariant(12345), "0000", "12345"},
        {QStringLiteral("12"), "0000", "0012"},
        {QStringLiteral("1.234,5"), "#,##0.00", "1.234,50"},
        {QStringLiteral("abc"), "0000", "abc"},
        {QVariant(12.5), "##.###", "12,5"},
        {QVariant(50), "##.###", "50"},
        {QVariant(1234), "-#,##0", "-1.234"},
        {QVariant(-1234), "-#,##0", "--1.234"},
        {QVariant(-5), "#,##0;(#,##0)", "(5)"},
        {QVariant(0), "#,##0;(#,##0);\"zero\"", "zero"},
        {QVariant(0.256), "0.0%", "25,6%"},
        {QVariant(7), "\"N. \"0", "N. 7"},
        {QVariant(3), "##", "3"},
        {date, "dd/mm/yyyy", "31/12/2006"},
        {date, "DD/MM/YYYY", "31/12/2006"},
        {date, "yyyy-mm-dd", "2006-12-31"},
        {date, "dd/mm/yy", "31/12/06"},
        {date, "ddmmyyyy", "31122006"},
        {date, "dd-mm-yyyy", "31-12-2006"},
        {date, "dd mmmm yyyy", "31 dicembre 2006"},
        {date, "yyyy", "2006"},
        {moment, "d/m/yyyy hh:mm:ss", "1/2/2006 09:05:07"},
        {moment, "hh:nn", "09:05"},
        {QStringLiteral("31/12/2006"), "yyyy-mm-dd", "2006-12-31"},
        {nullValue(), "0000", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.text))
            << ValueText(c.value).toStdString() << " with " << c.pattern;
    }
}

// ---- Roman numerals -------------------------------------------------------------------

TEST(NumToRom, WritesGreedily) {
    // Zero and negative numbers have no numeral and give an empty text. There is no upper limit at
    // 3999: a further M is simply added, so 4000 is MMMM. 944 is built as CM, XL, IV.
    const std::pair<qint16, const char*> cases[] = {
        {0, ""},      {-5, ""},       {1, "I"},          {4, "IV"},          {8, "VIII"},
        {9, "IX"},    {12, "XII"},    {14, "XIV"},       {40, "XL"},         {90, "XC"},
        {400, "CD"},  {944, "CMXLIV"}, {1999, "MCMXCIX"}, {3999, "MMMCMXCIX"}, {4000, "MMMM"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(NumToRom(n), QString::fromLatin1(text)) << n;
    // Every number up to 4999 must come back from RomToNum. An ASSERT, so that a broken rule stops
    // at the first number instead of printing thousands of failures.
    for (qint16 n = 1; n <= 4999; ++n) ASSERT_EQ(RomToNum(NumToRom(n)), n);
}

TEST(RomToNum, ReadsWithoutCheckingTheForm) {
    // Reading stops at the first character that is not a capital numeral: "X II" gives 10, and "
    // XII" or "xii" give 0. IV in XIV counts as 4, but IC and VX are not among the subtracting
    // pairs and are simply summed, 1 + 100 and 5 + 10. A result above 0 therefore does not prove
    // that the text was well formed.
    const std::pair<const char*, int> cases[] = {
        {"XIV", 14}, {"XII  ", 12}, {"", 0},    {"   ", 0}, {"IIII", 4}, {"VX", 15},
        {"IC", 101}, {"xii", 0},    {" XII", 0}, {"X II", 10}, {"XIIa", 12}, {"XI2", 11},
    };
    for (const auto& [text, n] : cases) EXPECT_EQ(RomToNum(QString::fromLatin1(text)), n) << text;
}

TEST(CntrNRom, TrueExactlyForOneToTwelve) {
    for (qint16 n = 1; n <= 12; ++n) EXPECT_TRUE(CntrNRom(NumToRom(n))) << n;
    // "IIII" and "XII " are read by RomToNum as 4 and 12, within the range, and still refused: the
    // text must be exactly what NumToRom writes.
    for (const char* text : {"XIII", "xii", " XII", "XII ", "", "IIII", "0"})
        EXPECT_FALSE(CntrNRom(QString::fromLatin1(text))) << text;
}

// ---- values into controls ---------------------------------------------------------------

TEST(DispFlds, CheckBox) {
    QCheckBox box;
    // Only a capital S, a 1 or a true value ticks the box; null clears it like any other value.
    const std::pair<Value, bool> cases[] = {
        {QStringLiteral("S"), true}, {nullValue(), false}, {QStringLiteral("1"), true},
        {QStringLiteral("N"), false}, {QVariant(true), true}, {QVariant(false), false},
        {QVariant(1), true},         {QStringLiteral("s"), false},
    };
    for (const auto& [value, ticked] : cases) {
        // Starts from the opposite state, so the box can only be right if DispFlds has set it, the
        // clearing cases included.
        box.setChecked(!ticked);
        DispFlds(value, &box);
        EXPECT_EQ(box.isChecked(), ticked) << ValueText(value).toStdString();
    }
}

TEST(DispFlds, FrameSelectsItsOwnOptionByTag) {
    // Owns both frames and, through them, the buttons: the raw pointers below need no delete.
    QWidget form;
    auto* frame = new QGroupBox(&form);
    auto* other = new QGroupBox(&form);
    auto option = [](QGroupBox* parent, const char* tag) {
        auto* b = new QRadioButton(parent);
        controls::setTag(b, QString::fromLatin1(tag));
        return b;
    };
    QRadioButton* a0 = option(frame, "B");
    QRadioButton* b0 = option(other, "A");
    QRadioButton* a1 = option(frame, "A");
    QRadioButton* a2 = option(frame, "C");
    // The buttons of both frames in one list, as the scan meets them. b0 carries the wanted tag A
    // and comes before a1, so a scan that did not look at the frame would stop at the wrong
    // button.
    const QList<QRadioButton*> options = {a0, b0, a1, a2};

    // Without mutual exclusion the scan itself shows: cleared before the match, left after it.
    for (QRadioButton* b : options) {
        // Must come before the ticking: with exclusion still on, each button ticked would clear
        // the others of its frame.
        b->setAutoExclusive(false);
        b->setChecked(true);
    }
    a1->setChecked(false);
    // The value is trimmed before it is compared, and the trimmed text becomes the frame's own
    // tag.
    DispFlds(QStringLiteral(" A "), frame, options);
    EXPECT_EQ(controls::tagOf(frame), QStringLiteral("A"));
    EXPECT_FALSE(a0->isChecked());
    EXPECT_TRUE(a1->isChecked());
    EXPECT_TRUE(a2->isChecked());
    EXPECT_TRUE(b0->isChecked()); // another frame's button is not touched

    // Ordinary exclusive option buttons: a null value clears the checked one of the frame.
    for (QRadioButton* b : options) {
        // Cleared while the exclusion is still off, because Qt does not let setChecked(false)
        // clear the checked button of an exclusive group.
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
    a2->setChecked(true);
    DispFlds(QStringLiteral("B"), frame, options);
    EXPECT_TRUE(a0->isChecked());
    EXPECT_FALSE(a2->isChecked());
    // For the same Qt rule a plain setChecked(false) on a0 would leave it ticked; with null no
    // button of the frame may remain so, and the frame's tag becomes empty.
    DispFlds(nullValue(), frame, options);
    EXPECT_EQ(controls::tagOf(frame), QString());
    EXPECT_FALSE(a0->isChecked() || a1->isChecked() || a2->isChecked());

    // A frame without any option buttons to search is an error, not a silent miss.
    EXPECT_EQ(errorOf([&] { DispFlds(QStringLiteral("A"), frame, {}); }), ErrObjectNotSet);
}

TEST(DispFlds, ComboSelectsByItemData) {
    QComboBox combo;
    combo.addItem(QStringLiteral("uno"), 1);
    combo.addItem(QStringLiteral("due"), 2);
    combo.addItem(QStringLiteral("tre"), 3);
    // Numbers are matched by value whatever their type: an int, a 64-bit integer, a Currency or a
    // double of 2.0 all find the int kept with the item. A value found in no item leaves the combo
    // without a selection, index -1.
    const std::pair<Value, int> cases[] = {
        {QVariant(2), 1},
        {QVariant(qlonglong(3)), 2},
        {Value::fromValue(Currency::fromUnits(1)), 0},
        {QVariant(2.0), 1},
        {QStringLiteral("2"), -1}, // a text never equals an item's data
        {QStringLiteral("0"), -1},
        {QVariant(0), -1},
        {QString(), -1},
        {nullValue(), -1},
        {QVariant(7), -1},
    };
    for (const auto& [value, index] : cases) {
        // Starts on an item, so that the rows expecting -1 show that a miss clears the old
        // selection.
        combo.setCurrentIndex(2);
        DispFlds(value, &combo);
        EXPECT_EQ(combo.currentIndex(), index) << ValueText(value).toStdString();
    }
}

TEST(DispFlds, LabelFormatsByItsTag) {
    QLabel label;
    // The label's tag is the pattern handed to Format; it stays in force until it is set again, so
    // the null below is formatted with it too and gives an empty text.
    controls::setTag(&label, QStringLiteral("###,###,##0.0000"));
    DispFlds(Value::fromValue(Currency::fromTicks(12345000)), &label);
    EXPECT_EQ(label.text(), QStringLiteral("1.234,5000"));
    DispFlds(nullValue(), &label);
    EXPECT_EQ(label.text(), QString());
    controls::setTag(&label, QStringLiteral("dd/mm/yyyy"));
    DispFlds(QVariant(QDate(2006, 12, 31)), &label);
    EXPECT_EQ(label.text(), QStringLiteral("31/12/2006"));
    // A tag of blanks counts as no pattern: the text is then the one of ValueText, without
    // grouping.
    controls::setTag(&label, QStringLiteral("  "));
    DispFlds(QVariant(1234.5), &label);
    EXPECT_EQ(label.text(), QStringLiteral("1234,5"));
}

TEST(DispFlds, ListBoxIndexFromTheValue) {
    QListWidget list;
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // The value is itself the row, counted from 0, and here a text is read as a number, unlike in
    // the combo. Text that is no number, empty and null select row 0, while -1 selects nothing.
    const std::pair<Value, int> cases[] = {
        {QStringLiteral("2"), 2}, {QString(), 0}, {QStringLiteral("abc"), 0},
        {QVariant(1), 1},         {nullValue(), 0}, {QStringLiteral("-1"), -1},
    };
    for (const auto& [value, row] : cases) {
        list.setCurrentRow(1);
        DispFlds(value, &list);
        EXPECT_EQ(list.currentRow(), row) << ValueText(value).toStdString();
    }
    // The rows run from 0 to 2, so 3 is the first one past the end; it raises an error instead of
    // being ignored.
    EXPECT_EQ(errorOf([&] { DispFlds(QVariant(3), &list); }), ErrInvalidPropertyValue);
}

TEST(DispFlds, FormattedBoxAndNoControl) {
    controls::edtCampo box;
    box.setText(QStringLiteral("old"));
    DispFlds(nullValue(), &box);
    EXPECT_EQ(box.text(), QString());
    DispFlds(QStringLiteral("abc"), &box);
    EXPECT_EQ(box.text(), QStringLiteral("abc"));
    EXPECT_NO_THROW(DispFlds(QStringLiteral("x"), nullptr));
}

// ---- database fields (a real SQLite file) -----------------------------------------------

class FieldConversions : public ::testing::Test {
protected:
    // Runs anew for each test, so every test has a database file of its own in its own temporary
    // folder.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db::ConnectionParams p;
        p.sqliteFile = dir.filePath(QStringLiteral("conv.db"));
        p.create = true;
        cn = db::Connection::open(p);
        // SQLite would store these values under almost any declared type; the declared names are
        // what sets one column apart from another, such as s from n, or m from d2. A type to be
        // covered by fNotNull needs its column here and its row in the tables below.
        cn->execute(QStringLiteral("CREATE TABLE t (id INTEGER, s SMALLINT, n INTEGER, m NUMERIC(18,4), "
                                   "d2 DECIMAL(14,2), dt DATE, txt VARCHAR(20), b BOOLEAN, r REAL)"));
        // Row 1 has only its id: every other column is null.
        cn->execute(QStringLiteral("INSERT INTO t (id) VALUES (1)"));
        // The values go by position, so a column added or moved in the CREATE TABLE must be
        // followed here. The spaces around abc are there to show that they are kept.
        cn->execute(QStringLiteral("INSERT INTO t VALUES (2, 12, 1234567, 1234.5, 1234.5, '2006-12-31', "
                                   "'  abc ', 1, 0.1)"));
    }
    db::Recordset row(int id) {
        return cn->openRecordset(QStringLiteral("SELECT * FROM t WHERE id = ?"), {id});
    }
    // Declared before cn on purpose of order: members are destroyed in reverse, so the connection
    // closes its file before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> cn;
};

TEST_F(FieldConversions, NullFieldsGiveEmptyValues) {
    db::Recordset rs = row(1);
    EXPECT_EQ(FldText(rs.field(QStringLiteral("txt"))), QString());
    EXPECT_EQ(FldCurr(rs.field(QStringLiteral("m"))), Currency());
    EXPECT_EQ(FldDble(rs.field(QStringLiteral("r"))), 0.0);
    // A null date is not an invalid one: it reads as 30 December 1899, the day zero of OLE
    // Automation dates.
    EXPECT_EQ(FldDate(rs.field(QStringLiteral("dt"))), DateValue(QDate(1899, 12, 30)));
    for (const char* name : {"s", "n", "m", "d2", "dt", "txt", "b"}) {
        // Filled beforehand to show that a null empties the text. This holds for b too, whose type
        // leaves the text alone when the field has a value.
        QString text = QStringLiteral("before");
        fNotNull(rs.field(QString::fromLatin1(name)), text);
        EXPECT_EQ(text, QString()) << name;
    }
}

TEST_F(FieldConversions, ValuesByTheFieldType) {
    db::Recordset rs = row(2);
    EXPECT_EQ(FldText(rs.field(QStringLiteral("txt"))), QStringLiteral("  abc "));
    EXPECT_EQ(FldText(rs.field(QStringLiteral("m"))), QStringLiteral("1234,5"));
    EXPECT_EQ(FldText(rs.field(QStringLiteral("dt"))), QStringLiteral("31/12/2006"));
    EXPECT_EQ(FldCurr(rs.field(QStringLiteral("m"))).ticks(), 12345000);
    EXPECT_EQ(FldCurr(rs.field(QStringLiteral("n"))), Currency::fromUnits(1234567));
    EXPECT_DOUBLE_EQ(FldDble(rs.field(QStringLiteral("r"))), 0.1);
    EXPECT_DOUBLE_EQ(FldDble(rs.field(QStringLiteral("m"))), 1234.5);
    EXPECT_EQ(FldDate(rs.field(QStringLiteral("dt"))), DateValue(QDate(2006, 12, 31)));
    // A text field that holds no number is a type mismatch here, whereas CCurText reads the same
    // abc as 0.
    EXPECT_EQ(errorOf([&] { FldCurr(rs.field(QStringLiteral("txt"))); }), ErrTypeMismatch);

    // fNotNull writes another form than FldText: both decimal columns come out grouped and with
    // four decimals, even d2, declared with two, and the date comes out as yyyy-mm-dd where
    // FldText gives 31/12/2006.
    const std::pair<const char*, const char*> written[] = {
        {"s", "12"},         {"n", "1234567"},    {"m", "1.234,5000"},
        {"d2", "1.234,5000"}, {"dt", "2006-12-31"}, {"txt", "  abc "},
        {"b", "before"}, // a type without a rule leaves the text as it was
    };
    for (const auto& [name, text] : written) {
        QString got = QStringLiteral("before");
        fNotNull(rs.field(QString::fromLatin1(name)), got);
        EXPECT_EQ(got, QString::fromLatin1(text)) << name;
    }

    // No tag is set on this label, so the field is shown in its plain Italian form.
    QLabel label;
    DispFlds(rs.field(QStringLiteral("dt")), &label);
    EXPECT_EQ(label.text(), QStringLiteral("31/12/2006"));
}

} // namespace
