#pragma once
// The look the balance windows share: the boxed figures beside their grids and the help
// line of their bottom panels.
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace fer {

class grdComm;

// After the controller is bound: two centred heading rows (texts of columns 1 on), one
// empty data row, the marker column fixed, equal neighbouring headings of the two rows
// and of columns 1-3 merged. Raises what the controller raises.
void LayHeadings(grdComm* g, const QStringList& row0, const QStringList& row1);

// A figure: white, boxed, bold, right-aligned, 1575 x 255 twips.
QLabel* figureLabel(QWidget* parent, const QString& name);
// The help line: bold 12-point blue text on light yellow, word wrap.
void styleHelpLine(QLabel* label);
// The warning of an amount cell that does not hold a number.
void AvviImpoNonNumero(const QString& title);

} // namespace fer
