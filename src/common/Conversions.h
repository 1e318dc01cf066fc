#pragma once
// Conversions between texts, database fields, controls and values (Italian regional rules),
// and the Roman numerals of the CEE sub-titles. A text is cut to a width by characters
// (leftChars, charCount), a stored text is shown by shownText (types/Texts.h).
#include "types/Currency.h"
#include "types/DateValue.h"
#include "types/Texts.h"
#include "types/Value.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <optional>

class QRadioButton;
class QWidget;

namespace fer {

// Text to number: blanks around, a sign before or after, thousands points among the whole
// digits, a decimal comma, an exponent (E or e). The empty text and a non-numeric text
// give 0; whole numbers round half-even, amounts half-even at the fourth decimal; a value
// beyond the type raises AppError::overflow().
qint16 CintText(const QString& text);
qint32 ClngText(const QString& text);
double CDblText(const QString& text);
Currency CCurText(const QString& text);
// Text to date, day/month/year (separators "/", "-" or "."; years of two or four digits),
// or year-month-day with a four-digit year; an optional time h:mm or h:mm:ss after a blank.
// No value for the empty text, a text that is no date, or an impossible date.
std::optional<DateValue> CDatText(const QString& text);

// Whether a text reads, whole, as one number under the regional settings (see CintText).
bool IsNumericText(const QString& text);
// A value as text under the regional settings: numbers with a decimal comma and no
// thousands separators, dates dd/mm/yyyy (with hh:mm:ss when the time is not midnight);
// null and empty give the empty text, a text itself.
QString ValueText(const Value& value);
// A date kept as the text yyyymmdd (blanks around allowed) as dd/mm/yyyy; "" for the
// empty text and for "0" (no date).
QString YmdToDmy(const QString& yyyymmdd);

// Formats a value with a format pattern:
//  numbers: "0" a digit always shown, "#" a digit shown when significant, "," (among the
//    whole digits) thousands points, "." the decimal comma (written only when a decimal
//    follows), "%" a percentage, quoted "text" and \c literal, any other character as it
//    stands; up to three sections "positive;negative;zero". Rounds half away from zero.
//  dates: d dd ddd dddd, m mm mmm mmmm (Italian names), yy yyyy, h hh, n nn (or m/mm after
//    an hour), s ss, "/" and ":"; letters in any case.
// A text is formatted when it reads as a number (or, for a date pattern, as a date);
// any other text, null and empty come back as their text.
QString Format(const Value& value, const QString& pattern);
inline QString Format(Currency value, const QString& pattern) { return Format(Value::fromValue(value), pattern); }
inline QString Format(const DateValue& value, const QString& pattern) {
    return Format(Value::fromValue(value), pattern);
}

QString FldText(const db::Field& f);
Currency FldCurr(const db::Field& f);
double FldDble(const db::Field& f);
DateValue FldDate(const db::Field& f);
void fNotNull(const db::Field& f, QString& text);

// Shows a value in a control by the control's kind (edtCampo, check box, frame of option
// buttons (a QGroupBox whose Tag takes the value), label (Tag as format pattern), list box,
// combo box by item data (Qt::UserRole)); then lets the user interface process its events.
void DispFlds(const Value& value, QWidget* control, const QList<QRadioButton*>& optionButtons = {});
void DispFlds(const db::Field& field, QWidget* control, const QList<QRadioButton*>& optionButtons = {});

QString NumToRom(qint16 number);
// Reads a numeral of capital I V X L C D M; the reading stops at the first other character.
int RomToNum(const QString& text);
bool CntrNRom(const QString& text);

} // namespace fer
