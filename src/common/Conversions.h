#pragma once
// Conversions between texts, database fields, controls and values (Italian regional rules),
// and the Roman numerals of the CEE sub-titles.
#include "common/types/Currency.h"
#include "common/types/DateValue.h"
#include "common/types/Value.h"
#include "platform/db/Recordset.h"

#include <QList>
#include <QString>
#include <optional>

class QRadioButton;
class QWidget;

namespace fer {

qint16 CintText(const QString& text);
qint32 ClngText(const QString& text);
double CDblText(const QString& text);
Currency CCurText(const QString& text);
std::optional<DateValue> CDatText(const QString& text);

QString FldText(const db::Field& f);
Currency FldCurr(const db::Field& f);
double FldDble(const db::Field& f);
DateValue FldDate(const db::Field& f);
void fNotNull(const db::Field& f, QString& text);

void DispFlds(const Value& value, QWidget* control, const QList<QRadioButton*>& optionButtons = {});
void DispFlds(const db::Field& field, QWidget* control, const QList<QRadioButton*>& optionButtons = {});

QString NumToRom(qint16 number);
int RomToNum(const QString& text);
bool CntrNRom(const QString& text);

} // namespace fer
