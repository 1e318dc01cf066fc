#pragma once
// The one-letter edit modes of data-entry windows and the enabling of their controls.
#include <QList>
#include <QString>

class QAbstractButton;
class QRadioButton;
class QWidget;

namespace fer {

// "" idle, "D" shown, "I" new, "M" change, "S" search criteria, "R" search.
void InitOper(const QString& newMode, QString& currentMode, QAbstractButton* b1 = nullptr,
              QAbstractButton* b2 = nullptr, QAbstractButton* b3 = nullptr, QAbstractButton* b4 = nullptr);
void EnblFlds(QWidget* control, bool enabled, const QList<QRadioButton*>& optionButtons = {});
void EnblButt(bool enabled, QAbstractButton* button);

} // namespace fer
