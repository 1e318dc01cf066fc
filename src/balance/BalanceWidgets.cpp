/*
 * Gives the balance windows a shared look: a warning box, two label styles and the two heading
 * rows of their grids. LayHeadings needs a controller that already has its grid, since it sets the
 * cells through it.
 */
#include "balance/BalanceWidgets.h"

#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"

#include <QLabel>

namespace fer {

void AvviImpoNonNumero(const QString& title) {
    MsgBox(QStringLiteral("Attenzione! L'importo indicato non è un numero."), MsgButtons::OKOnly, MsgIcon::Exclamation,
           title);
}

QLabel* figureLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->resize(controls::twipsToPx(1575), controls::twipsToPx(255) + 4);
    return l;
}

void styleHelpLine(QLabel* label) {
    label->setTextFormat(Qt::PlainText); // the defining user's name, as stored
    label->setAutoFillBackground(true);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 192));
    p.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(p);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSize(12);
    label->setFont(f);
}

void LayHeadings(grdComm* g, const QStringList& row0, const QStringList& row1) {
    g->setRows(3);
    g->setFixedRows(2);
    g->setFixedCols(1);
    g->InitBkmk();
    grdComm::DrawGuard quiet(g);
    for (int row = 0; row < 2; ++row)
        for (int col = 1; col < g->Cols(); ++col) {
            // value() gives an empty text where the list is shorter than the columns, so a missing
            // heading stays blank.
            g->setTextMatrix(row, col, (row == 0 ? row0 : row1).value(col - 1));
            g->grid()->setRow(row);
            g->grid()->setCol(col);
            g->grid()->setCellAlignment(controls::flexAlignCenterCenter);
        }
    // Merging joins neighbours with equal text: a caption given twice in row0 spans two columns,
    // and one given in both rows, as in columns 1 to 3, becomes a single tall cell.
    g->setMergeCells(controls::flexMergeFree);
    g->setMergeRow(0, true);
    g->setMergeRow(1, true);
    for (int c = 1; c <= 3; ++c)
        g->setMergeCol(c, true);
}

} // namespace fer
