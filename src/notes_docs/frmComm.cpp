/*
 * Shows the stored comment lines of one section and year in a grid, numbered from 1. The
 * constructor only builds the widgets; the first show registers the form, prepares the grid and
 * reads the lines, and each later activation reads them again. Nothing changed in the grid is
 * written back, so a new reading discards it. m_loaded and m_unloaded see to it that CloseForm is
 * called once, from closeEvent or from the destructor.
 */
#include "notes_docs/frmComm.h"

#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "notes_docs/Activation.h"
#include "platform/controls/FlexGrid.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {
namespace {
const QString kCommModule = QStringLiteral("frmComm");
}

frmComm::frmComm(int section, QWidget* parent) : QWidget(parent), p_Comm(section) {
    setObjectName(kCommModule);
    setWindowTitle(productName() + QStringLiteral(": Nota Integrativa - Commento Quadro ") + QString::number(p_Comm));
    auto* v = new QVBoxLayout(this);
    GRDNota = new controls::FlexGrid(this);
    GRDNota->setObjectName(QStringLiteral("GRDNota"));
    v->addWidget(GRDNota, 1);
    auto* picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    auto* h = new QHBoxLayout(picCntr);
    lblHelp = new QLabel(picCntr);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    cmdConf = new QPushButton(QStringLiteral("Con&ferma"), picCntr);
    cmdConf->setObjectName(QStringLiteral("cmdConf"));
    cmdAnnu = new QPushButton(QStringLiteral("Ann&ulla"), picCntr);
    cmdAnnu->setObjectName(QStringLiteral("cmdAnnu"));
    cmdEsci = new QPushButton(QStringLiteral("&Esci"), picCntr);
    cmdEsci->setObjectName(QStringLiteral("cmdEsci"));
    // It stores nothing: its confirmation and cancel never act.
    cmdConf->setEnabled(false);
    cmdAnnu->setEnabled(false);
    h->addWidget(lblHelp, 1);
    for (QPushButton* b : {cmdConf, cmdAnnu, cmdEsci}) {
        // A click leaves the focus where it was; Tab still reaches the buttons.
        b->setFocusPolicy(Qt::TabFocus);
        h->addWidget(b);
    }
    v->addWidget(picCntr);
    connect(cmdEsci, &QPushButton::clicked, this, [this] {
        // Inside an MDI area the frame is what must close: it passes the close on to this widget,
        // so closeEvent still asks and can refuse.
        if (QWidget* p = parentWidget(); p && p->inherits("QMdiSubWindow"))
            p->close();
        else
            close();
    });
}

frmComm::~frmComm() {
    // Covers a window destroyed without an accepted close.
    if (m_loaded && !m_unloaded) CloseForm(this, x_Form, nullptr);
}

void frmComm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_loaded) return;
    // Set before the load runs: a load that fails is not tried again at the next show, and the
    // form still gets its CloseForm.
    m_loaded = true;
    guarded(kCommModule, QStringLiteral("Form_Load"), [this] {
        x_Form = QStringLiteral("0");
        setProperty("x_Form", x_Form);
        OpenForm(this, x_Form, nullptr);
        clsGrid = new grdComm(this);
        clsGrid->InitGrid(GRDNota, 0, windowTitle(), QStringLiteral("    |>|<"), 1, 120, 120, 0);
        clsGrid->setColWidth(1, float(fontMetrics().horizontalAdvance(QStringLiteral(" 0000 ")) * 15));
        clsGrid->setColWidth(2, 6000);
        const bool open = g_fDefn != QLatin1String("S");
        clsGrid->setCanInsertRow(open);
        clsGrid->setCanDeleteRow(open);
        // The year may become defined while the window is open, so g_fDefn is looked at again just
        // before each insertion or deletion.
        connect(clsGrid, &grdComm::BeforeInsertRow, this, [this] { clsGrid->setCanInsertRow(g_fDefn != QLatin1String("S")); });
        connect(clsGrid, &grdComm::BeforeDeleteRow, this, [this] { clsGrid->setCanDeleteRow(g_fDefn != QLatin1String("S")); });
        LeggComm();
        // Each time the window becomes active: its lines read again, the cursor on the first
        // cell, insert and delete of grid rows only while the year is not defined.
        OnActivation(this, [this] {
            // This runs later from the event loop, outside the guard of Form_Load: the window may
            // be closed by then, and failures need a guard of their own.
            if (m_unloaded || !clsGrid) return;
            guarded(kCommModule, QStringLiteral("Form_Activate"), [this] {
                const bool open = g_fDefn != QLatin1String("S");
                clsGrid->setCanInsertRow(open);
                clsGrid->setCanDeleteRow(open);
                LeggComm();
                GRDNota->show();
                clsGrid->setRow(clsGrid->FixedRows());
                clsGrid->setCol(clsGrid->FixedCols());
                clsGrid->SetFocus();
            });
        });
    });
}

void frmComm::LeggComm() {
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = ? ORDER BY riga"),
        {g_Annc.trimmed().toInt(), p_Comm});
    grdComm::DrawGuard guard(clsGrid);
    clsGrid->InitBkmk();
    // One body row stays even when the query gives no lines, blanked so that nothing of an earlier
    // reading shows.
    clsGrid->setRows(clsGrid->FixedRows() + 1);
    clsGrid->setTextMatrix(1, 1, QString());
    clsGrid->setTextMatrix(1, 2, QString());
    int n = 0;
    for (; !rs.eof(); rs.moveNext()) {
        // The first line fills the blank row already there and later ones add theirs: three lines
        // make three rows, not four.
        if (n > 0) clsGrid->AddNewRw();
        ++n;
        const int r = clsGrid->Rows() - 1;
        // The number is the position, not riga: lines stored as 10, 20 and 30 show 1, 2 and 3.
        clsGrid->setTextMatrix(r, 1, QString::number(n));
        clsGrid->setTextMatrix(r, 2, rs.field(0).isNull() ? QString() : rs.value(0).toString());
    }
}

void frmComm::closeEvent(QCloseEvent* e) {
    // A window never shown, or already closed once, closes without the question.
    if (m_loaded && !m_unloaded) {
        // Asked on every close, whatever was done in it: Yes and No close it (it stores
        // nothing), Cancel keeps it open.
        const MsgAnswer a = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel,
                                   MsgIcon::Question, msgTitle(QStringLiteral("Nota integrativa.")));
        if (a == AnsCancel) {
            e->ignore();
            return;
        }
        // Set only once the close is certain: after Cancel it is still false, so the next close
        // asks again.
        m_unloaded = true;
        CloseForm(this, x_Form, nullptr);
    }
    e->accept();
}

} // namespace fer
