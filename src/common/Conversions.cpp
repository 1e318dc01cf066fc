/*
 * Converts between texts, stored values and controls under Italian conventions: decimal comma,
 * thousands point, day before month. kindOf sorts a Value into a Kind, on which the other helpers
 * branch. Number texts become a decimal::Number first and are rounded only when the target type is
 * known. Database fields pass through fieldValue, which gives texts in numeric or date columns a
 * proper type, before the Fld functions, fNotNull or DispFlds use them. Failures differ by entry
 * point: a text that is no number gives 0 in the text conversions, while a field that cannot be
 * read raises a type mismatch.
 */
#include "common/Conversions.h"

#include "types/AppError.h"
#include "types/Decimal.h"
#include "platform/controls/Tag.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/Connection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace fer {

namespace {

// ---------------------------------------------------------------------------------------
// Kinds of values

enum class Kind { Empty, Null, Bool, Integer, Double, Money, Date, Text, Other };

// Empty and Null are settled first, so later branches can rely on a real value. Currency and
// DateValue are compared by their registered type because they have no built-in id to switch on. A
// type not listed becomes Other, which numberOfValue and dateOfValue refuse.
Kind kindOf(const Value& v) {
    if (isEmptyValue(v)) return Kind::Empty;
    if (isNullValue(v)) return Kind::Null;
    const QMetaType t = v.metaType();
    if (t == QMetaType::fromType<Currency>()) return Kind::Money;
    if (t == QMetaType::fromType<DateValue>()) return Kind::Date;
    switch (t.id()) {
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Double;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return Kind::Date;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return Kind::Text;
    default:
        return Kind::Other;
    }
}

// Meant for values that kindOf calls Date; others give a default DateValue. A time alone is placed
// on 30 December 1899, the day that dateText leaves out, so it shows again as a time only.
DateValue dateOf(const Value& v) {
    if (v.metaType() == QMetaType::fromType<DateValue>()) return v.value<DateValue>();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return DateValue(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return DateValue(dt.date(), dt.time());
    }
    case QMetaType::QTime:
        return DateValue(QDate(1899, 12, 30), v.toTime());
    default:
        return DateValue();
    }
}

bool isUnsignedInteger(const Value& v) {
    switch (v.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

decimal::Number numberOfSigned(std::int64_t n, int exponent) {
    // Subtracting in unsigned arithmetic also works for the lowest 64-bit value, whose negation
    // does not fit a signed integer.
    const unsigned long long mag = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    return decimal::Number::fromParts(n < 0, std::to_string(mag), {}, exponent);
}

decimal::Number numberOfInteger(const Value& v) {
    // Unsigned values keep their own path because one above the signed maximum would turn negative
    // in toLongLong.
    if (isUnsignedInteger(v)) return decimal::Number::fromParts(false, std::to_string(v.toULongLong()), {}, 0);
    return numberOfSigned(v.toLongLong(), 0);
}

// Ticks are ten-thousandths, so an exponent of -4 gives the exact amount without passing through a
// double: 12345 ticks are 1.2345.
decimal::Number numberOfMoney(Currency c) { return numberOfSigned(c.ticks(), -4); }

// ---------------------------------------------------------------------------------------
// Numeric texts under the Italian settings

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Reads a numeric text. Blanks around; one sign, before or after; thousands points only
// between two digits of the whole part; a decimal comma; an exponent E/e with an optional
// sign and at least one digit. The other forms that some number readers take (a currency
// symbol, a number in parentheses, an exponent with D, &H/&O whole numbers) are not numeric
// here.
bool readNumber(const QString& text, decimal::Number& out) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    qsizetype i = 0;
    qsizetype end = t.size();
    bool negative = false;
    bool signed_ = false;
    // A leading sign moves the start and a trailing one moves the end, so the digits between them
    // are read the same way. "1.234,56-" gives whole "1234", fraction "56" and a negative number.
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
        negative = t[0] == QLatin1Char('-');
        signed_ = true;
        ++i;
    }
    if (end > i && (t[end - 1] == QLatin1Char('+') || t[end - 1] == QLatin1Char('-'))) {
        // A sign at both ends, as in "-5-", makes the text not numeric.
        if (signed_) return false;
        negative = t[end - 1] == QLatin1Char('-');
        --end;
    }
    std::string whole;
    std::string fraction;
    while (i < end) {
        const QChar c = t[i];
        if (isAsciiDigit(c)) {
            whole += static_cast<char>(c.unicode());
            ++i;
        } else if (c == QLatin1Char('.') && !whole.empty() && i + 1 < end && isAsciiDigit(t[i + 1])) {
            ++i; // thousands point, ignored
        } else {
            break;
        }
    }
    if (i < end && t[i] == QLatin1Char(',')) {
        ++i;
        while (i < end && isAsciiDigit(t[i])) fraction += static_cast<char>(t[i++].unicode());
    }
    // Either part may be missing, so ",5" and "5," are numbers, but a lone comma or sign is not.
    if (whole.empty() && fraction.empty()) return false;
    long exponent = 0;
    if (i < end && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ++i;
        bool expNegative = false;
        if (i < end && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) expNegative = t[i++] == QLatin1Char('-');
        if (i >= end || !isAsciiDigit(t[i])) return false;
        while (i < end && isAsciiDigit(t[i])) {
            // The cap keeps a long run of exponent digits from overflowing: the largest
            // intermediate value is 1000000009, which fits even a 32-bit long.
            exponent = std::min(exponent * 10 + (t[i].unicode() - '0'), 100000000L);
            ++i;
        }
        if (expNegative) exponent = -exponent;
    }
    // Anything left over, such as a letter or a second comma, rejects the whole text; there is no
    // reading of a numeric beginning.
    if (i != end) return false;
    out = decimal::Number::fromParts(negative, whole, fraction, exponent);
    return true;
}

// A whole number of a numeric text within [lo, hi]; 0 for an empty or non-numeric text.
qint64 wholeOfText(const QString& text, qint64 lo, qint64 hi) {
    decimal::Number n;
    if (!readNumber(text, n)) return 0;
    std::int64_t v = 0;
    // Halves go to the even neighbour, so "2,5" gives 2 and "3,5" gives 4. The range is tested
    // after rounding, and a number outside it throws instead of being cut.
    if (!decimal::toScaled(n, 0, Rounding::HalfEven, v) || v < lo || v > hi) throw AppError::overflow();
    return v;
}

// The number a value stands for, for formatting; false when it stands for none.
bool numberOfValue(const Value& v, decimal::Number& out) {
    switch (kindOf(v)) {
    case Kind::Integer:
        out = numberOfInteger(v);
        return true;
    case Kind::Double: {
        const double d = v.toDouble();
        // Infinity and NaN have no decimal digits. Refusing them makes Format fall back to
        // ValueText.
        if (!std::isfinite(d)) return false;
        out = decimal::fromDouble(d);
        return true;
    }
    case Kind::Money:
        out = numberOfMoney(v.value<Currency>());
        return true;
    case Kind::Bool:
        // A true value counts as -1, as the platform's Booleans do.
        out = decimal::Number::fromParts(v.toBool(), v.toBool() ? "1" : "", {}, 0);
        return true;
    case Kind::Date:
        out = decimal::fromDouble(dateOf(v).serial());
        return true;
    case Kind::Text:
        return readNumber(v.toString(), out);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Dates

const QLocale& italian() {
    static const QLocale it(QLocale::Italian, QLocale::Italy);
    return it;
}

int twoDigitYear(int yy) { return yy < 30 ? 2000 + yy : 1900 + yy; }

std::optional<DateValue> makeDate(int y, int m, int d, const QString& hh, const QString& mi, const QString& ss) {
    // Years below 100 are refused here, so a two-digit year must be expanded before the call.
    // QDate then rejects days that do not exist, such as 31 February.
    if (y < 100 || y > 9999) return std::nullopt;
    const QDate date(y, m, d);
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    // Without an hour the time stays midnight. Seconds are optional, but an hour such as 25
    // rejects the whole date.
    if (!hh.isEmpty()) {
        time = QTime(hh.toInt(), mi.toInt(), ss.isEmpty() ? 0 : ss.toInt());
        if (!time.isValid()) return std::nullopt;
    }
    return DateValue(date, time);
}

// A date read from a text; also the ISO forms that the databases give ("yyyy-mm-ddThh:mm:ss").
std::optional<DateValue> dateOfText(const QString& text) {
    // The Italian reader comes first, so 05/03/2024 is 5 March. The ISO reader then takes what it
    // refused, such as a "T" between date and time or fractions of a second.
    if (auto d = CDatText(text)) return d;
    const QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (dt.isValid()) return DateValue(dt.date(), dt.time());
    return std::nullopt;
}

// The date a value stands for, for formatting; false when it stands for none.
bool dateOfValue(const Value& v, DateValue& out) {
    switch (kindOf(v)) {
    case Kind::Date:
        out = dateOf(v);
        return true;
    case Kind::Integer:
    case Kind::Double:
    case Kind::Money:
        // Numbers are read as date serials, with Currency converted by its own function. Booleans
        // are not accepted here although numberOfValue takes them, so a date format leaves them as
        // "Vero" or "Falso".
        out = DateValue::fromSerial(v.metaType() == QMetaType::fromType<Currency>() ? v.value<Currency>().toDouble()
                                                                                       : v.toDouble());
        return true;
    case Kind::Text:
        if (auto d = dateOfText(v.toString())) {
            out = *d;
            return true;
        }
        return false;
    default:
        return false;
    }
}

QString dateText(const DateValue& d) {
    const bool midnight = d.time() == QTime(0, 0);
    const QString day = italianDate(d.date());
    const QString time = d.time().toString(QStringLiteral("HH:mm:ss"));
    // Midnight is tested before the base day, so 30 December 1899 at 00:00 shows as a date and not
    // as an empty or zero time.
    if (midnight) return day;
    if (d.date() == QDate(1899, 12, 30)) return time;
    return day + QLatin1Char(' ') + time;
}

// ---------------------------------------------------------------------------------------
// Format patterns

struct Token {
    // Zero and Hash are digit places, the first padded with zeros and the second not. Only Literal
    // tokens carry text.
    enum Type { Zero, Hash, Point, Literal } type;
    QString text;
};

// Splits a pattern at the ";" that stand outside quotes and escapes.
QStringList sectionsOf(const QString& pattern) {
    QStringList out;
    QString cur;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            // Quotes and backslashes stay in the section because walkPattern interprets them
            // later. Both characters are copied at once so that an escaped ";" or quote is not
            // taken for a separator. The pattern 0;"a;b" has two sections, not three.
            cur += c;
            cur += pattern[++i];
            continue;
        } else if (!quoted && c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last piece is added even when empty, so the list has at least one section and
    // formatNumber can use the first without a test.
    out << cur;
    return out;
}

// Walks a pattern: literal runs (quoted, escaped) go to `literal`, other characters to `plain`.
template <typename Plain, typename Lit>
void walkPattern(const QString& pattern, Plain plain, Lit literal) {
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('"')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is not closed runs to the end of the pattern.
            const qsizetype stop = close < 0 ? pattern.size() : close;
            literal(pattern.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < pattern.size()) literal(QString(pattern[++i]));
        } else {
            // The callback returns the index of the last character it used, and the loop then
            // steps on by one. Returning the index after it would skip a character.
            i = plain(pattern, i);
        }
    }
}

// Any date letter makes a date pattern unless a digit place also occurs. Quoted and escaped text
// is ignored, so 0 "mesi" remains a number pattern in spite of its m and s.
bool isDatePattern(const QString& pattern) {
    bool date = false;
    bool digits = false;
    walkPattern(
        pattern,
        [&](const QString& p, qsizetype i) {
            const QChar c = p[i].toLower();
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) digits = true;
            if (QStringLiteral("dmyhns").contains(c)) date = true;
            return i;
        },
        [](const QString&) {});
    return date && !digits;
}

// Works in three steps: the section is split into tokens, the number is rounded to as many
// decimals as there are digit places after the point, and the digits are laid into the places.
// With ###,###,##0.0000 the number 1234.5 becomes "1.234,5000". The pattern is written with point
// and comma in English roles, while the result uses the Italian ones.
QString formatNumberSection(const decimal::Number& value, const QString& section, bool withSign) {
    QVector<Token> tokens;
    bool grouping = false;
    bool percent = false;
    bool afterPoint = false;
    bool seenPlaceholder = false;
    walkPattern(
        section,
        [&](const QString& p, qsizetype i) {
            const QChar c = p[i];
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                tokens.push_back({c == QLatin1Char('0') ? Token::Zero : Token::Hash, {}});
                seenPlaceholder = true;
            } else if (c == QLatin1Char('.') && !afterPoint) {
                tokens.push_back({Token::Point, {}});
                afterPoint = true;
            } else if (c == QLatin1Char(',') && !afterPoint) {
                // A comma is never printed. Wherever it stands after the first digit place and
                // before the point, it turns on grouping by three for the whole number.
                if (seenPlaceholder) grouping = true;
            } else {
                if (c == QLatin1Char('%')) percent = true;
                tokens.push_back({Token::Literal, QString(c)});
            }
            return i;
        },
        [&](const QString& lit) { tokens.push_back({Token::Literal, lit}); });

    // Whole part and decimal part of the pattern.
    qsizetype point = -1;
    // A second point in the pattern was stored as a literal, so at most one Point token is found.
    for (qsizetype i = 0; i < tokens.size(); ++i)
        if (tokens[i].type == Token::Point) point = i;
    QVector<Token> whole = point < 0 ? tokens : tokens.mid(0, point);
    const QVector<Token> fraction = point < 0 ? QVector<Token>() : tokens.mid(point + 1);
    auto isPlaceholder = [](const Token& t) { return t.type == Token::Zero || t.type == Token::Hash; };
    if (std::none_of(whole.begin(), whole.end(), isPlaceholder)) {
        // No whole digit in the pattern: the whole digits still stand before the decimals.
        whole.push_back({Token::Hash, {}});
    }
    int decimals = 0;
    int minDecimals = 0;
    for (const Token& t : fraction) {
        if (!isPlaceholder(t)) continue;
        ++decimals;
        // Remembers the position of the last "0", so "#" places before it are also filled: .#0 has
        // a minimum of two decimals.
        if (t.type == Token::Zero) minDecimals = decimals;
    }

    decimal::Number n = value;
    // Raising the exponent by two multiplies by 100 without rounding, so 0.5 with 0% gives "50%".
    // It must come before the rounding, since the decimals count for the percentage.
    if (percent && !n.isZero()) n.exponent += 2;
    const decimal::Rounded r = decimal::round(n, decimals, Rounding::HalfAwayFromZero);

    // Whole part, right to left: each placeholder takes a digit; the leftmost takes all
    // the remaining ones; placeholders from the leftmost "0" on show zeros when the digits
    // run out.
    qsizetype leftmost = -1;
    qsizetype leftmostZero = -1;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (!isPlaceholder(whole[i])) continue;
        if (leftmost < 0) leftmost = i;
        if (whole[i].type == Token::Zero && leftmostZero < 0) leftmostZero = i;
    }
    QString out; // built reversed
    qsizetype left = static_cast<qsizetype>(r.whole.size());
    int shown = 0;
    auto put = [&](char digit) {
        // The digits arrive from the right, so a point is due before the fourth, seventh and so
        // on. Literals do not count towards the groups.
        if (grouping && shown > 0 && shown % 3 == 0) out += QLatin1Char('.');
        out += QLatin1Char(digit);
        ++shown;
    };
    for (qsizetype i = whole.size() - 1; i >= 0; --i) {
        const Token& t = whole[i];
        if (!isPlaceholder(t)) {
            // The text is built backwards and reversed at the end, so a literal of several
            // characters has to be added backwards too.
            for (qsizetype k = t.text.size() - 1; k >= 0; --k) out += t.text[k];
            continue;
        }
        // Places to the right of the leftmost "0" pad with zeros even when they are "#".
        const bool pad = leftmostZero >= 0 && i >= leftmostZero;
        if (i == leftmost) {
            // The leftmost place takes every digit that remains, so a number longer than its
            // pattern is not cut: 12345 with 00-00 gives "123-45".
            if (left == 0 && pad) put('0');
            while (left > 0) put(r.whole[static_cast<std::size_t>(--left)]);
        } else if (left > 0) {
            put(r.whole[static_cast<std::size_t>(--left)]);
        } else if (pad) {
            put('0');
        }
    }
    std::reverse(out.begin(), out.end());

    // Decimal part: the digits down to the last significant one, at least those of "0".
    int keep = minDecimals;
    // Looks from the right for the last digit that is not 0, but not below the minimum. With 0.##
    // the number 2.50 keeps one decimal and shows "2,5".
    for (int i = decimals; i > keep; --i) {
        if (r.fraction[static_cast<std::size_t>(i - 1)] != '0') {
            keep = i;
            break;
        }
    }
    if (point >= 0) {
        // The comma appears only when a decimal follows, so 2 with 0.## is "2" and not "2,".
        if (keep > 0) out += QLatin1Char(',');
        int d = 0;
        for (const Token& t : fraction) {
            if (isPlaceholder(t)) {
                if (d < keep) out += QLatin1Char(r.fraction[static_cast<std::size_t>(d)]);
                ++d;
            } else {
                out += t.text;
            }
        }
    }
    if (withSign && r.negative) out.prepend(QLatin1Char('-'));
    return out;
}

// Sections stand for positive, negative and zero, in that order. An empty or missing one falls
// back to the first.
QString formatNumber(const decimal::Number& value, const QString& pattern) {
    const QStringList sections = sectionsOf(pattern);
    // The negative section supplies its own marking, so the sign is removed: -5 with 0;(0) gives
    // "(5)". In the first section the minus is put in front instead.
    if (value.negative && sections.size() >= 2 && !sections[1].isEmpty()) {
        decimal::Number magnitude = value;
        magnitude.negative = false;
        return formatNumberSection(magnitude, sections[1], false);
    }
    // Zero is tested on the value before rounding, so 0.004 shown with two decimals still uses the
    // first section.
    if (value.isZero() && sections.size() >= 3 && !sections[2].isEmpty())
        return formatNumberSection(value, sections[2], false);
    return formatNumberSection(value, sections[0], true);
}

// Each run of the same letter is one element, and its length picks the form: d, dd, ddd and dddd
// give day number, two digits, short name and full name. Case is ignored, and names come from the
// Italian locale whatever the system uses.
QString formatDate(const DateValue& value, const QString& pattern) {
    const QDate d = value.date();
    const QTime t = value.time();
    const QLocale& it = italian();
    QString out;
    bool lastWasHour = false;
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    walkPattern(
        pattern,
        [&](const QString& p, qsizetype i) {
            const QChar c = p[i].toLower();
            qsizetype run = 1;
            while (i + run < p.size() && p[i + run].toLower() == c) ++run;
            if (!QStringLiteral("dmyhns").contains(c)) {
                if (c == QLatin1Char('/')) out += QLatin1Char('/');
                else if (c == QLatin1Char(':')) out += QLatin1Char(':');
                else out += p[i];
                // Returns before lastWasHour is changed, so the colon in hh:mm does not hide the
                // hour from the m that follows.
                return i;
            }
            bool minutes = c == QLatin1Char('n');
            if (c == QLatin1Char('m') && run <= 2) {
                // m after an hour, or before seconds, stands for minutes.
                qsizetype j = i + run;
                while (j < p.size() && !QStringLiteral("dmyhns").contains(p[j].toLower())) ++j;
                // In dd/mm/yyyy hh:mm the first mm has a y after it and is the month, while the
                // second follows the hour and is minutes. In mm:ss the seconds ahead decide. Three
                // or more letters name a month in either place.
                minutes = lastWasHour || (j < p.size() && p[j].toLower() == QLatin1Char('s'));
            }
            if (c == QLatin1Char('d')) {
                if (run == 1) out += QString::number(d.day());
                else if (run == 2) out += two(d.day());
                else if (run == 3) out += it.dayName(d.dayOfWeek(), QLocale::ShortFormat);
                else if (run == 4) out += it.dayName(d.dayOfWeek(), QLocale::LongFormat);
                else out += italianDate(d);
            } else if (minutes) {
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            } else if (c == QLatin1Char('m')) {
                if (run == 1) out += QString::number(d.month());
                else if (run == 2) out += two(d.month());
                else if (run == 3) out += it.monthName(d.month(), QLocale::ShortFormat);
                else out += it.monthName(d.month(), QLocale::LongFormat);
            } else if (c == QLatin1Char('y')) {
                // A single y is the day of the year; two or three give the last two digits, and
                // longer runs the year padded to four.
                if (run == 1) out += QString::number(d.dayOfYear());
                else if (run <= 3) out += two(d.year() % 100);
                else out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            } else if (c == QLatin1Char('h')) {
                out += run == 1 ? QString::number(t.hour()) : two(t.hour());
            } else if (c == QLatin1Char('s')) {
                out += run == 1 ? QString::number(t.second()) : two(t.second());
            }
            lastWasHour = c == QLatin1Char('h');
            // Points at the last letter of the run, as walkPattern expects, so the run is not
            // printed once for each letter.
            return i + run - 1;
        },
        [&](const QString& lit) { out += lit; });
    return out;
}

// ---------------------------------------------------------------------------------------
// Database fields: texts that stand for numbers and dates (the way SQLite keeps dates,
// PostgreSQL's exact numerics) become the field's own kind of value.

bool isDateType(int type) {
    return type == db::adDate || type == db::adDBDate || type == db::adDBTimeStamp;
}

bool isNumericType(int type) {
    switch (type) {
    case db::adSmallInt:
    case db::adInteger:
    case db::adBigInt:
    case db::adDouble:
    case db::adCurrency:
    case db::adNumeric:
        return true;
    default:
        return false;
    }
}

// A number read from a stored text: the databases write a point; an Italian text is read
// as such.
bool numberOfStoredText(const QString& text, decimal::Number& n) {
    const QByteArray ascii = text.trimmed().toLatin1();
    // The order matters for a text such as "1.234": as a stored number its point is a decimal
    // mark, whereas readNumber would skip the point and give 1234.
    return decimal::parsePlain(std::string_view(ascii.constData(), static_cast<std::size_t>(ascii.size())), n, true) ||
           readNumber(text, n);
}

// Only texts are converted; a value that already has a type is returned as it is. A text that does
// not fit its column's type also comes back unchanged, which leaves the Fld functions to raise the
// error.
Value fieldValue(const db::Field& f) {
    Value v = f.value();
    if (kindOf(v) != Kind::Text) return v;
    const int type = f.type();
    if (isDateType(type)) {
        if (auto d = dateOfText(v.toString())) return Value::fromValue(*d);
        return v;
    }
    decimal::Number n;
    if (!isNumericType(type) || !numberOfStoredText(v.toString(), n)) return v;
    std::int64_t scaled = 0;
    double d = 0.0;
    switch (type) {
    case db::adSmallInt:
    case db::adInteger:
    case db::adBigInt:
        // A whole number too large for 64 bits leaves the switch and is tried as a double below.
        if (decimal::toScaled(n, 0, Rounding::HalfEven, scaled)) return Value(static_cast<qlonglong>(scaled));
        break;
    case db::adCurrency:
    case db::adNumeric:
        // Exact numerics become Currency, so digits after the fourth decimal are rounded, halves
        // to even. Amounts beyond its range go on to the double.
        if (decimal::toScaled(n, 4, Rounding::HalfEven, scaled)) return Value::fromValue(Currency::fromTicks(scaled));
        break;
    default:
        break;
    }
    if (decimal::toDouble(n, d)) return Value(d);
    return v;
}

// The number that a field's value stands for; false for a value that stands for none.
bool numberOfFieldValue(const Value& v, decimal::Number& n) {
    return kindOf(v) == Kind::Text ? numberOfStoredText(v.toString(), n) : numberOfValue(v, n);
}

// ---------------------------------------------------------------------------------------
// Controls

// Clears an option button, also when it is the checked one of an exclusive set.
void clearOption(QAbstractButton* b) {
    if (!b->isChecked()) return;
    QButtonGroup* group = b->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = b->autoExclusive();
    // Qt does not let the checked button of an exclusive set be unchecked. Both kinds of
    // exclusivity are lifted for the change and then put back as they were, so a set that was not
    // exclusive does not become so.
    if (groupExclusive) group->setExclusive(false);
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(autoExclusive);
    if (groupExclusive) group->setExclusive(true);
}

// Whether a combo item's data (a whole number) equals the value; a value given as text
// never does.
bool itemDataEquals(const QVariant& data, const Value& v) {
    if (kindOf(data) != Kind::Integer) return false;
    const qlonglong item = data.toLongLong();
    switch (kindOf(v)) {
    case Kind::Integer:
        // A negative item is excluded before the cast, because as an unsigned number it would turn
        // into a huge value that could match.
        return isUnsignedInteger(v) ? item >= 0 && static_cast<qulonglong>(item) == v.toULongLong()
                                    : item == v.toLongLong();
    case Kind::Double:
        return static_cast<double>(item) == v.toDouble();
    case Kind::Money: {
        const Currency c = v.value<Currency>();
        // Only an amount without decimals can equal an item: 3.0000 matches 3, while 3.5000
        // matches nothing.
        return c.ticks() % Currency::Scale == 0 && c.ticks() / Currency::Scale == item;
    }
    case Kind::Bool:
        return item == (v.toBool() ? -1 : 0);
    default:
        return false;
    }
}

bool isTicked(const Value& v) {
    switch (kindOf(v)) {
    case Kind::Bool:
        return v.toBool();
    case Kind::Integer:
    case Kind::Double:
    case Kind::Money: {
        // Compared as numbers with "1" and with true (-1).
        decimal::Number n;
        numberOfValue(v, n);
        // Digits and exponent are compared but not the sign, so 1 and -1 both tick the box and 2
        // does not.
        return n.digits == "1" && n.exponent == 0;
    }
    default: {
        const QString t = ValueText(v);
        // The match is exact: a lower-case "s" or a text with blanks around it leaves the box
        // clear.
        return t == QLatin1String("S") || t == QLatin1String("1");
    }
    }
}

void processPendingEvents() {
    // Without an application object there is no event loop to serve, so the conversions also work
    // in a program without windows.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

} // namespace

// =======================================================================================
// Text to number and date

bool IsNumericText(const QString& text) {
    decimal::Number n;
    return readNumber(text, n);
}

// The limits passed on make the cast exact: "32767" is accepted and "32768" throws an overflow. An
// empty or non-numeric text gives 0, so a caller that must tell it from a typed 0 asks
// IsNumericText first.
qint16 CintText(const QString& text) {
    return static_cast<qint16>(
        wholeOfText(text, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

qint32 ClngText(const QString& text) {
    return static_cast<qint32>(
        wholeOfText(text, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Text that is no number gives 0. Only a number too large for a double throws.
double CDblText(const QString& text) {
    decimal::Number n;
    if (!readNumber(text, n)) return 0.0;
    double d = 0.0;
    if (!decimal::toDouble(n, d)) throw AppError::overflow();
    return d;
}

Currency CCurText(const QString& text) {
    decimal::Number n;
    if (!readNumber(text, n)) return Currency();
    std::int64_t ticks = 0;
    // Four decimals are kept and halves go to the even tick: "1,00005" becomes 1.0000 and
    // "1,00015" becomes 1.0002.
    if (!decimal::toScaled(n, 4, Rounding::HalfEven, ticks)) throw AppError::overflow();
    return Currency::fromTicks(ticks);
}

std::optional<DateValue> CDatText(const QString& text) {
    // Two-digit years: 00-29 are 2000-2029, 30-99 are 1930-1999.
    static const QRegularExpression dmy(QStringLiteral(
        R"(^\s*([0-9]{1,2})([/.\-])([0-9]{1,2})\2([0-9]{4}|[0-9]{2})(?:\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?\s*$)"));
    static const QRegularExpression ymd(QStringLiteral(
        R"(^\s*([0-9]{4})([/\-])([0-9]{1,2})\2([0-9]{1,2})(?:\s+([0-9]{1,2}):([0-9]{2})(?::([0-9]{2}))?)?\s*$)"));
    if (text.isEmpty()) return std::nullopt;
    // Both separators must be the same, so 5/3-2024 is refused. Once this form matches, an
    // impossible date ends the search and is not tried year first.
    if (const auto m = dmy.match(text); m.hasMatch()) {
        const QString y = m.captured(4);
        // The number of digits decides, not the value: "24" becomes 2024, while "0024" stays 24
        // and is refused by makeDate.
        const int year = y.size() == 2 ? twoDigitYear(y.toInt()) : y.toInt();
        return makeDate(year, m.captured(3).toInt(), m.captured(1).toInt(), m.captured(5), m.captured(6),
                        m.captured(7));
    }
    // Year first needs four digits and accepts "/" or "-", but no points.
    if (const auto m = ymd.match(text); m.hasMatch()) {
        return makeDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5),
                        m.captured(6), m.captured(7));
    }
    return std::nullopt;
}

// =======================================================================================
// Values as text, formats

QString YmdToDmy(const QString& yyyymmdd) {
    const QString d = yyyymmdd.trimmed();
    if (d.isEmpty() || d == u"0") return QString();
    // Cuts by position, so the text must hold eight digits: 20240305 becomes 05/03/2024. The text
    // is not checked as a date.
    return d.mid(6, 2) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.left(4);
}

QString ValueText(const Value& v) {
    switch (kindOf(v)) {
    case Kind::Empty:
    case Kind::Null:
        return QString();
    case Kind::Bool:
        return v.toBool() ? QStringLiteral("Vero") : QStringLiteral("Falso");
    case Kind::Integer:
        return v.toString();
    case Kind::Double: {
        const double d = v.toDouble();
        // Negative zero compares equal to 0.0, so it is shown as "0" without a minus.
        if (d == 0.0) return QStringLiteral("0");
        // Fifteen significant digits hide binary noise, so the sum of 0.1 and 0.2 shows as "0,3".
        // Large numbers take an exponent, as in "1E+20".
        QString s = QString::number(d, 'g', 15);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        s.replace(QLatin1Char('e'), QLatin1Char('E'));
        return s;
    }
    case Kind::Money: {
        QString s = v.value<Currency>().toSqlString();
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        // Relies on toSqlString writing decimals after a point, which stops the removal of zeros:
        // 12.5000 becomes "12,5" and 120.0000 becomes "120".
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
        s.replace(QLatin1Char('.'), QLatin1Char(','));
        return s;
    }
    case Kind::Date:
        return dateText(dateOf(v));
    default:
        return v.toString();
    }
}

// The pattern's kind decides how the value is read, not the value's own type. The text "1234,5"
// with 0.00 therefore shows as "1234,50", and a number with a date pattern is read as a serial. A
// value that the pattern cannot use is shown by ValueText and raises no error.
QString Format(const Value& value, const QString& pattern) {
    const Kind kind = kindOf(value);
    if (kind == Kind::Empty || kind == Kind::Null) return QString();
    if (pattern.isEmpty()) return ValueText(value);
    if (isDatePattern(pattern)) {
        DateValue d;
        if (dateOfValue(value, d)) return formatDate(d, pattern);
        return ValueText(value);
    }
    decimal::Number n;
    if (numberOfValue(value, n)) return formatNumber(n, pattern);
    return ValueText(value);
}

// =======================================================================================
// Database fields

QString FldText(const db::Field& f) {
    if (f.isNull()) return QString();
    return ValueText(fieldValue(f));
}

// NULL counts as zero. Currency is returned untouched, while other values go through a decimal and
// are rounded to four places; a value that is no number and one out of range raise different
// errors.
Currency FldCurr(const db::Field& f) {
    if (f.isNull()) return Currency();
    const Value v = fieldValue(f);
    if (kindOf(v) == Kind::Money) return v.value<Currency>();
    decimal::Number n;
    if (!numberOfFieldValue(v, n)) throw AppError::typeMismatch();
    std::int64_t ticks = 0;
    if (!decimal::toScaled(n, 4, Rounding::HalfEven, ticks)) throw AppError::overflow();
    return Currency::fromTicks(ticks);
}

double FldDble(const db::Field& f) {
    if (f.isNull()) return 0.0;
    const Value v = fieldValue(f);
    // A double is handed back directly, which spares it the way through decimal digits and back.
    if (kindOf(v) == Kind::Double) return v.toDouble();
    decimal::Number n;
    if (!numberOfFieldValue(v, n)) throw AppError::typeMismatch();
    double d = 0.0;
    if (!decimal::toDouble(n, d)) throw AppError::overflow();
    return d;
}

DateValue FldDate(const db::Field& f) {
    if (f.isNull()) return DateValue();
    DateValue d;
    // A number is accepted as a serial date, so only values with no date reading at all raise the
    // mismatch. NULL gives a default DateValue.
    if (!dateOfValue(fieldValue(f), d)) throw AppError::typeMismatch();
    return d;
}

// Chooses the display form by the column's declared type: whole numbers without grouping, amounts
// as "1.234,5000", dates as year-month-day. NULL clears the text.
void fNotNull(const db::Field& f, QString& text) {
    if (f.isNull()) {
        text.clear();
        return;
    }
    switch (f.type()) {
    case db::adSmallInt:
    case db::adInteger:
        text = Format(fieldValue(f), QStringLiteral("##########0"));
        break;
    case db::adDouble:
    case db::adCurrency:
    case db::adNumeric:
        text = Format(fieldValue(f), QStringLiteral("###,###,##0.0000"));
        break;
    case db::adChar:
    case db::adVarChar:
    case db::adVarWChar:
        text = FldText(f);
        break;
    case db::adDate:
    case db::adDBDate:
    case db::adDBTimeStamp:
        text = Format(Value::fromValue(FldDate(f)), QStringLiteral("yyyy-mm-dd"));
        break;
    // A type not listed leaves the text as the caller passed it, so it may still hold an earlier
    // value.
    default:
        break;
    }
}

// =======================================================================================
// Values into controls

void DispFlds(const db::Field& field, QWidget* control, const QList<QRadioButton*>& optionButtons) {
    // Converts by the column's type first. This matters for combos, whose items never match a
    // number that is still a text.
    DispFlds(fieldValue(field), control, optionButtons);
}

// The kind of control decides how the value is shown, and NULL and Empty are treated alike. Errors
// are raised before the events are processed at the end, and an unknown kind of control is left
// unchanged.
void DispFlds(const Value& stored, QWidget* control, const QList<QRadioButton*>& optionButtons) {
    if (!control) return;
    const bool null = isNullValue(stored) || isEmptyValue(stored);
    // A text is shown as the user wrote it: the backtick it is stored with is an apostrophe.
    const Value value = !null && stored.metaType() == QMetaType::fromType<QString>() ? Value(shownText(stored.toString()))
                                                                                     : stored;
    if (auto* box = qobject_cast<controls::edtCampo*>(control)) {
        if (null) box->setText(QString());
        else box->Display(value);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(!null && isTicked(value));
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        if (optionButtons.isEmpty()) throw AppError::objectNotSet();
        const QString tag = ValueText(value).trimmed();
        // The frame keeps the value as its tag even when no option carries it.
        controls::setTag(frame, tag);
        for (QRadioButton* option : optionButtons) {
            if (!option) throw AppError::subscript();
            // The list may hold buttons of several frames; those of other parents are passed over
            // untouched.
            if (option->parentWidget() != frame) continue;
            if (controls::tagOf(option) == tag) {
                // The loop can stop here when the buttons exclude one another, since checking one
                // releases the rest. Without a match every button of the frame ends up cleared.
                option->setChecked(true);
                break;
            }
            clearOption(option);
        }
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // A label's tag holds its display pattern. NULL is replaced by an empty text, which has no
        // number or date reading and so shows nothing.
        const QString pattern = controls::tagOf(label);
        const Value shown = null ? Value(QString()) : value;
        label->setText(pattern.trimmed().isEmpty() ? ValueText(shown) : Format(shown, pattern));
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        const qint32 index = ClngText(ValueText(value));
        // -1 selects no row and the last valid index is count - 1. NULL is read as 0 and selects
        // the first row, so an empty list raises the error even then.
        if (index < -1 || index >= list->count()) throw AppError::invalidPropertyValue();
        list->setCurrentRow(index);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The old choice is dropped first, so a value that matches no item leaves the combo empty
        // rather than on the previous record's item.
        combo->setCurrentIndex(-1);
        const QString text = ValueText(value);
        // 0 stands for no choice, even if an item carries that number. This return also skips the
        // event processing below.
        if (text.isEmpty() || text == QLatin1String("0")) return;
        for (int i = 0; i < combo->count(); ++i) {
            if (itemDataEquals(combo->itemData(i, Qt::UserRole), value)) {
                combo->setCurrentIndex(i);
                break;
            }
        }
        combo->update();
    }
    // Events run before the function returns, so slots and repaints can happen between two fields
    // while a caller is still filling a window.
    processPendingEvents();
}

// =======================================================================================
// Roman numerals

QString NumToRom(qint16 number) {
    int n = number;
    QString r;
    while (n >= 1000) { r += QLatin1Char('M'); n -= 1000; }
    // At most one of these three applies, and what remains is then below 500, so the next loop
    // adds no more than three C. 1994 goes M, CM, XC, IV. Zero and negative numbers pass every
    // test and give an empty text.
    if (n >= 900) { r += QLatin1String("CM"); n -= 900; }
    else if (n >= 500) { r += QLatin1Char('D'); n -= 500; }
    else if (n >= 400) { r += QLatin1String("CD"); n -= 400; }
    while (n >= 100) { r += QLatin1Char('C'); n -= 100; }
    if (n >= 90) { r += QLatin1String("XC"); n -= 90; }
    else if (n >= 50) { r += QLatin1Char('L'); n -= 50; }
    else if (n >= 40) { r += QLatin1String("XL"); n -= 40; }
    while (n >= 10) { r += QLatin1Char('X'); n -= 10; }
    if (n >= 9) { r += QLatin1String("IX"); n -= 9; }
    else if (n >= 5) { r += QLatin1Char('V'); n -= 5; }
    else if (n >= 4) { r += QLatin1String("IV"); n -= 4; }
    while (n >= 1) { r += QLatin1Char('I'); n -= 1; }
    return r;
}

// Adds values from left to right without checking that the numeral is well formed: "XIV" is 10 + 4
// = 14, and "IC" is read as 1 + 100 = 101.
int RomToNum(const QString& text) {
    // Pairs first, in this order, then the single letters. Trailing blanks end the reading;
    // any other character that is not a numeral letter (a lower-case letter, a digit, a
    // blank before or inside the numeral) stops it too, and the sum read so far is the result.
    static const struct { const char* letters; int value; } pairs[] = {
        {"CM", 900}, {"CD", 400}, {"XC", 90}, {"XL", 40}, {"IX", 9}, {"IV", 4}};
    static const struct { char letter; int value; } singles[] = {
        {'M', 1000}, {'D', 500}, {'C', 100}, {'L', 50}, {'X', 10}, {'V', 5}, {'I', 1}};
    auto onlyBlanksFrom = [&](qsizetype i) {
        for (; i < text.size(); ++i)
            if (text[i] != QLatin1Char(' ')) return false;
        return true;
    };
    int sum = 0;
    qsizetype i = 0;
    while (!onlyBlanksFrom(i)) {
        int add = 0;
        qsizetype used = 0;
        // A pair needs a second letter, so the last character is tried only as a single one. Pairs
        // must come first, or "IV" would give 6.
        if (i + 1 < text.size()) {
            for (const auto& p : pairs) {
                if (text[i] == QLatin1Char(p.letters[0]) && text[i + 1] == QLatin1Char(p.letters[1])) {
                    add = p.value;
                    used = 2;
                    break;
                }
            }
        }
        if (used == 0) {
            for (const auto& s : singles) {
                if (text[i] == QLatin1Char(s.letter)) {
                    add = s.value;
                    used = 1;
                    break;
                }
            }
        }
        if (used == 0) break;
        // The length of the text is not limited, so the sum is checked at each step and throws
        // instead of wrapping round.
        if (__builtin_add_overflow(sum, add, &sum)) throw AppError::overflow();
        i += used;
    }
    return sum;
}

bool CntrNRom(const QString& text) {
    static const QStringList numerals = {QStringLiteral("I"),   QStringLiteral("II"),   QStringLiteral("III"),
                                         QStringLiteral("IV"),  QStringLiteral("V"),    QStringLiteral("VI"),
                                         QStringLiteral("VII"), QStringLiteral("VIII"), QStringLiteral("IX"),
                                         QStringLiteral("X"),   QStringLiteral("XI"),   QStringLiteral("XII")};
    return numerals.contains(text);
}

} // namespace fer
