/*
 * Gives the grid windows their common behaviour: a grid with an input box laid over the current
 * cell, a change flag and one path for saving. A key or double click goes to EditRicl; leaving the
 * cell, scrolling or losing the focus commits through AggiRicl, and a real change of the grid's
 * texts marks the window as changed. runSave checks, closes the inputs, writes and decides from
 * the outcome whether changes stay pending. The account windows add an array of records that runs
 * in step with the grid's rows.
 */
#include "reclass/frmRiclGrid.h"

#include "chart/spDeNi.h"
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/ListSources.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/OnScreen.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "shell/CmdPanel.h"
#include "shell/frmMain.h"
#include "shell/frmProg.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

namespace fer {

using controls::DoEvents;
using controls::moveWidget;
using controls::twipsToPx;

namespace {
constexpr double kStripTwips = 975;
} // namespace

// Shrinks by half a point at a time until the text fits, stopping at about 7 points, where a long
// text may still be cut. The width must be set before, as the text is measured against it.
void FitFont(QLabel* l) {
    QFont f = l->font();
    while (QFontMetrics(f).horizontalAdvance(l->text()) > l->width() && f.pointSizeF() > 7.0)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    l->setFont(f);
}

frmRiclGrid::frmRiclGrid(const QString& name, const QString& literal, const QString& menu, QWidget* parent)
    : QWidget(parent), m_name(name), m_menu(menu) {
    setObjectName(name);
    setProperty("x_Form", x_Form);
    m_caption = msgTitle(literal);
    setWindowTitle(m_caption);
    setDesignSize(8880, 6225);

    GRDNota = new controls::FlexGrid(this);
    GRDNota->setObjectName(QStringLiteral("GRDNota"));
    GRDNota->setEnabled(false);

    txtNota = new controls::edtCampo(this);
    txtNota->setObjectName(QStringLiteral("txtNota(0)"));
    txtNota->setInputMask_(QStringLiteral("N"));
    txtNota->setinformat(QStringLiteral("##############0"));
    txtNota->setoutformat(QStringLiteral("###,###,###,##0"));
    txtNota->setMaxLength_(15);
    txtNota->setdatatype(controls::edtCampo::TypeAmount);
    txtNota->hide();
    txtNota->installEventFilter(this);

    CmdPanel p = makeCmdPanel(this);
    m_picCntr = p.picCntr;
    cmdConf = p.cmdConf;
    cmdAnnu = p.cmdAnnu;
    cmdEsci = p.cmdEsci;
    lblHelp = p.lblHelp;
    QPalette pal = lblHelp->palette();
    pal.setColor(QPalette::WindowText, controls::vbColor(controls::vbBlue));
    lblHelp->setPalette(pal);
    // Both lines of the help (the move hint and the edit hint) stay in sight.
    lblHelp->setFixedHeight(2 * lblHelp->fontMetrics().lineSpacing() + 6);
    connect(cmdConf, &QPushButton::clicked, this, [this] { guarded(m_name, QStringLiteral("cmdConf_Click"), [this] { cmdConf_Click(); }); });
    connect(cmdAnnu, &QPushButton::clicked, this, [this] { guarded(m_name, QStringLiteral("cmdAnnu_Click"), [this] { cmdAnnu_Click(); }); });
    connect(cmdEsci, &QPushButton::clicked, this, [this] { closeWindow(); });

    clsGrid = new grdComm(this);
    // Typing into a cell, or a cell, a row or a key really changed: the buttons come on and
    // closing asks.
    m_pending = new PendingChanges(this, Oper, cmdConf, cmdAnnu);
    OpenForm(this, x_Form, menuItem());
}

frmRiclGrid::~frmRiclGrid() { unload(); }

void frmRiclGrid::unload() {
    // Closing and destruction both come here; the flag keeps CloseForm to one call for the
    // OpenForm of the constructor.
    if (m_unloaded) return;
    m_unloaded = true;
    CloseForm(this, x_Form, menuItem());
}

QAction* frmRiclGrid::menuItem() const { return MainForm() ? MainForm()->item(m_menu) : nullptr; }

bool frmRiclGrid::readOnly() const { return g_fDefn == QLatin1String("S"); }

// To be called once for a window, since each call would connect the signals again. aEdit gets one
// place for each column, and a column left null has no editor. Keys and double clicks are ignored
// while a save runs.
void frmRiclGrid::initGrid(const QString& format, int fixedRows, int cols) {
    clsGrid->InitGrid(GRDNota, 0, m_caption, format, 1, 0, 0, 0);
    GRDNota->setCols(cols);
    GRDNota->setRows(fixedRows + 1);
    GRDNota->setFixedRows(fixedRows);
    GRDNota->setFixedCols(1);
    clsGrid->InitBkmk();
    aEdit = QVector<QWidget*>(cols, nullptr);
    connect(clsGrid, &grdComm::KeyPress, this, [this](int& key) {
        if (!m_writing) EditRicl(key);
    });
    connect(clsGrid, &grdComm::DblClick, this, [this] {
        int key = 32;
        if (!m_writing) EditRicl(key);
    });
    // GotFocus is in both lists: the commit is connected first and so runs before the panel is
    // shown again.
    for (auto sig : {&grdComm::LeaveCell, &grdComm::Scroll, &grdComm::GotFocus})
        connect(clsGrid, sig, this, [this] { commitCell(); });
    for (auto sig : {&grdComm::EnterCell, &grdComm::GotFocus, &grdComm::RowColChange})
        connect(clsGrid, sig, this, [this] { DispPanel(); });
}

void frmRiclGrid::setDesignSize(double width, double height) {
    m_designSize = QSize(twipsToPx(width), twipsToPx(height));
    resize(m_designSize);
}

void frmRiclGrid::fixRows() {
    clsGrid->setCanDeleteRow(false);
    clsGrid->setCanInsertRow(false);
    connect(clsGrid, &grdComm::BeforeAppendRow, this, [this] { clsGrid->setCanAppendRow(false); });
    connect(clsGrid, &grdComm::BeforeDeleteRow, this, [this] { clsGrid->setCanDeleteRow(false); });
    connect(clsGrid, &grdComm::BeforeInsertRow, this, [this] { clsGrid->setCanInsertRow(false); });
}

int frmRiclGrid::textWidth(const char* sample) const {
    return int(controls::pxToTwips(QFontMetrics(font()).horizontalAdvance(QString::fromLatin1(sample))));
}

QLabel* frmRiclGrid::descriptionBox(QWidget* parent, int index, double left, double top, double width, double height) {
    QLabel* l = valueLabel(parent, QStringLiteral("lblFlds(%1)").arg(index), left, top);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    // The boxes hold up to five lines (the levels of a CEE item) in their place.
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() - 1);
    l->setFont(f);
    moveWidget(l, left, top, width, height);
    return l;
}

// Finds the value labels by object name, so a label must be named in this pattern to be emptied
// with the panel; labels made by caption() have no name and stay.
void frmRiclGrid::clearPanel() {
    static const QRegularExpression names(QStringLiteral("^lbl(Flds|Tota|Quad|TotP|TotF)\\("));
    for (QLabel* l : findChildren<QLabel*>(names))
        l->clear();
}

// Caption i goes to column i + 1, and captions beyond the last column are dropped. The alignment
// applies to the current cell, so the cursor has to visit each heading.
void frmRiclGrid::setHeaders(int row, const QStringList& captions) {
    grdComm::DrawGuard guard(clsGrid);
    for (int c = 1; c <= captions.size() && c < GRDNota->Cols(); ++c) {
        GRDNota->setTextMatrix(row, c, captions[c - 1]);
        GRDNota->setRow(row);
        GRDNota->setCol(c);
        GRDNota->setCellAlignment(controls::flexAlignCenterCenter);
    }
    // The cursor leaves the headings for the first data cell.
    GRDNota->setRow(GRDNota->FixedRows());
    GRDNota->setCol(1);
}

void frmRiclGrid::mergeHeaders(std::initializer_list<int> columns) {
    GRDNota->setMergeCells(controls::flexMergeFree);
    for (int r = 0; r < clsGrid->FixedRows(); ++r)
        GRDNota->setMergeRow(r, true);
    for (int c : columns)
        GRDNota->setMergeCol(c, true);
}

QGroupBox* frmRiclGrid::totalsFrame(const QString& title, int index, double left, double top, double width,
                                    double height) {
    auto* f = new QGroupBox(title, this);
    f->setObjectName(QStringLiteral("fmeTota(%1)").arg(index));
    QFont bold = f->font();
    bold.setBold(true);
    f->setFont(bold);
    moveWidget(f, left, top, width, height);
    f->hide();
    return f;
}

void frmRiclGrid::placeGrid(double left, double top, double margin) {
    m_gridLeft = left;
    m_gridTop = top;
    m_gridMargin = margin;
    resizeEvent(nullptr);
}

void frmRiclGrid::resizeEvent(QResizeEvent*) {
    // An open editor is dropped, as on closing; the layout's failures leave things as they were.
    dropEditor();
    const double w = controls::pxToTwips(width());
    const double h = controls::pxToTwips(height());
    const double strip = std::max(kStripTwips, controls::pxToTwips(m_picCntr->sizeHint().height()));
    moveWidget(m_picCntr, 0, h - strip, w, strip);
    // For a window 6225 twips high with the grid at 1200, a margin of 100 and the strip at its
    // least 975, the grid gets 6225 - 1200 - 975 - 100 = 3950. When nothing is left for it, it
    // keeps its last place.
    const double gh = h - m_gridTop - strip - m_gridMargin;
    const double gw = w - 2 * m_gridLeft;
    if (gh > 0 && gw > 0) moveWidget(GRDNota, m_gridLeft, m_gridTop, gw, gh);
}

void frmRiclGrid::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Done at the first show and not in the constructor, because choosers() is virtual and the
    // derived window's combos do not exist yet while the base is built.
    if (!m_choosersHooked) {
        m_choosersHooked = true;
        // A chosen entry shows its beginning (its number), not the end of its title.
        for (QWidget* w : choosers())
            if (auto* c = qobject_cast<controls::TDBCombo*>(w))
                connect(c, &controls::TDBCombo::ItemChange, this, [c] {
                    if (c->lineEdit()) c->lineEdit()->setCursorPosition(0);
                });
    }
    // Inside the main window each activation of the child window counts, not only its show.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (sub && !m_activationHooked) {
        m_activationHooked = true;
        connect(sub, &QMdiSubWindow::aboutToActivate, this,
                [this] { guarded(m_name, QStringLiteral("Form_Activate"), [this] { Activate(); }); });
    }
    // Shows that come from the window system, such as a restore after minimising, do not count.
    if (!e->spontaneous()) guarded(m_name, QStringLiteral("Form_Activate"), [this] { Activate(); });
}

// Null means the cell cannot be edited: the data is closed, the cursor is on a heading or past
// lastRow, or the column has no editor; a column outside aEdit gives null as well.
QWidget* frmRiclGrid::cellEditor(int lastRow) const {
    if (readOnly()) return nullptr;
    const int r = clsGrid->Row();
    if (r < clsGrid->FixedRows() || r > lastRow) return nullptr;
    return aEdit.value(clsGrid->Col());
}

QWidget* frmRiclGrid::openedEditor() const {
    QWidget* ed = currentEditor();
    return ed && !ed->isHidden() ? ed : nullptr;
}

// An editor left open outside the data rows is hidden and its text is not taken, because no record
// belongs to that row.
QWidget* frmRiclGrid::editorToCommit(int lastRow) {
    QWidget* ed = openedEditor();
    if (!ed) return nullptr;
    const int r = clsGrid->Row();
    if (r >= clsGrid->FixedRows() && r <= lastRow) return ed;
    ed->hide();
    return nullptr;
}

// With a text to restore, the refused entry is replaced; with null it stays in the combo for the
// user to correct.
void frmRiclGrid::refuseText(controls::TDBCombo* combo, const QString& message, const QString* restore) {
    say(message, int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
    if (restore) combo->setText_(*restore);
    combo->show();
    DoEvents();
    combo->setFocus();
}

// Clearing the pending state comes last, so nothing that the cursor moves or the served events
// flagged counts as the user's change.
void frmRiclGrid::showFirstRow(bool found, int col) {
    if (found) {
        clsGrid->setRow(clsGrid->FixedRows());
        clsGrid->setCol(col);
        clsGrid->SetFocus();
        DispPanel();
    }
    DoEvents();
    setIdle();
}

QWidget* frmRiclGrid::currentEditor() const {
    const int c = clsGrid->Col();
    return c >= 0 && c < aEdit.size() ? aEdit[c] : nullptr;
}

// Hiding comes before the focus moves, so the commit started by the grid's GotFocus finds no open
// editor.
void frmRiclGrid::dropEditor() {
    QWidget* ed = currentEditor();
    if (!ed || ed->isHidden()) return;
    ed->hide();
    GRDNota->setFocus();
    DoEvents();
}

// Watching starts before the edit opens, so the key that opens it can already count as typing. The
// cell's text is kept for commitAmount, to tell a confirmed amount from a changed one.
void frmRiclGrid::openEditor(QWidget* editor, int& key) {
    DoEvents();
    if (!readOnly()) m_pending->watch(editor);
    clsGrid->GridEdit(editor, key);
    m_startText = GRDNota->TextMatrix(clsGrid->Row(), clsGrid->Col());
}

// The grid's texts, row by row.
QStringList frmRiclGrid::gridTexts() const {
    QStringList out;
    for (int r = clsGrid->FixedRows(); r < clsGrid->Rows(); ++r)
        for (int c = 0; c < clsGrid->Cols(); ++c) out << GRDNota->TextMatrix(r, c);
    return out;
}

// The commit of the open cell: an edit that leaves every cell as it read is no change.
void frmRiclGrid::commitCell() {
    // AggiRicl returns nothing, so a change is found by comparing all the grid's texts before and
    // after; a refused text that was put back counts as no change.
    const QStringList before = gridTexts();
    AggiRicl();
    if (gridTexts() != before) setChanged();
}

// value is the stored amount and is replaced only by a readable, different one. 1234.56 shows as
// 1,235 in a format without decimals; confirming it gives 1235 on both sides, so 1234.56 stays,
// while typing 1300 stores 1300. An unreadable text brings the old amount back into the cell and
// returns false.
bool frmRiclGrid::commitAmount(Currency& value) {
    const QString text = txtNota->Text();
    clsGrid->AggiGrid(txtNota);
    Currency typed;
    bool ok = true;
    try {
        typed = CCurText(text);
    } catch (const AppError&) {
        ok = false;
    }
    const int r = clsGrid->Row(), c = clsGrid->Col();
    if (!ok) {
        say(QStringLiteral("Importo Errato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        GRDNota->setTextMatrix(r, c, amount(value));
        return false;
    }
    // Confirmed unchanged: the stored amount keeps its decimals.
    bool same = false;
    // A starting text that cannot be read leaves same false, and the typed amount is taken.
    try {
        same = CCurText(m_startText) == typed;
    } catch (const AppError&) {
    }
    if (!same) value = typed;
    GRDNota->setTextMatrix(r, c, amount(value));
    return true;
}

void frmRiclGrid::setIdle() { m_pending->cleared(); }

// During a save the change is noted, but Conferma, which it turns on, is closed again until the
// save ends.
void frmRiclGrid::setChanged() {
    if (readOnly()) return;
    m_pending->changed();
    if (m_writing) cmdConf->setEnabled(false);
}

// saved is about the write alone: it stays true when nothing was pending or the user said No, and
// turns false only when WritRicl failed after a Yes. With nothing pending no question is asked and
// the answer is Yes.
int frmRiclGrid::ConfRicl(bool* saved) {
    if (saved) *saved = true;
    if (Oper.isEmpty()) return AnsYes;
    const int answer = MsgBox(QStringLiteral("Confermi le Modifiche?"), MsgButtons::YesNoCancel, MsgIcon::Question,
                              msgTitle(QStringLiteral("Nota integrativa.")));
    if (answer == AnsYes) {
        const bool ok = WritRicl();
        if (saved) *saved = ok;
    }
    return answer;
}

// No leaves and gives up the changes, Cancel stays, and Yes leaves only if the save went through.
bool frmRiclGrid::mayLeave() {
    bool saved = true;
    const int answer = ConfRicl(&saved);
    return answer != AnsCancel && (answer != AnsYes || saved);
}

void frmRiclGrid::cmdConf_Click() {
    if (m_writing) return;
    WritRicl();
}

void frmRiclGrid::cmdAnnu_Click() {
    fAnnu = true;
    DoEvents();
    // A running save stops at its next row; its own end brings the window back.
    if (m_writing) return;
    Reload();
}

void frmRiclGrid::closeWindow() {
    CloseWindow(this);
}

// While a save runs the window cannot go, since the save still calls back into it. The form is
// unloaded only after the close is accepted, so a Cancel leaves it registered.
void frmRiclGrid::closeEvent(QCloseEvent* e) {
    if (m_writing) {
        e->ignore();
        return;
    }
    dropEditor();
    if (!mayLeave()) {
        e->ignore();
        return;
    }
    e->accept();
    unload();
}

bool frmRiclGrid::eventFilter(QObject* watched, QEvent* event) {
    // An editor that loses the focus to another control commits (not to its own list).
    if (event->type() == QEvent::FocusOut) {
        auto* fe = static_cast<QFocusEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (fe->reason() != Qt::PopupFocusReason && w && w->isVisible() && w == currentEditor() && !m_writing)
            commitCell();
    }
    return QWidget::eventFilter(watched, event);
}

// dataRow counts from 0 below the headings: with 2 fixed rows, data row 3 is grid row 5. The mark
// in column 0 is taken off the row left behind; a row past the end only gets the grid the focus.
void frmRiclGrid::bringForward(int dataRow) {
    const int r = clsGrid->FixedRows() + dataRow;
    const int old = clsGrid->Row();
    if (old >= clsGrid->FixedRows() && old < clsGrid->Rows()) clsGrid->setTextMatrix(old, 0, QString());
    if (r < clsGrid->Rows()) {
        clsGrid->setRow(r);
        clsGrid->setTextMatrix(r, 0, QStringLiteral(">>"));
    }
    clsGrid->SetFocus();
}

// The order matters: refusal, then the turn, which lasts until the function returns, then the
// check, then the write with the inputs closed. The check only warns: OK goes on to the next
// issue, Cancel stops at that row before anything is written. An empty check is skipped. The
// result is true only for Written.
bool frmRiclGrid::runSave(const std::function<QList<QuadIssue>()>& check, int rowCount, RiclSave& save,
                          const QString& progressText) {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    if (SaveRefused(cn, m_caption)) return false;
    // From the check on, another window's save waits.
    const SaveTurn turn(cn);
    if (check) {
        // The window comes on screen with the check's first message, if any.
        progressStart(QStringLiteral("Controllo quadrature in corso ..."), rowCount, false);
        const QList<QuadIssue> issues = check();
        for (const QuadIssue& i : issues) {
            progressStep(i.row + 1);
            if (say(i.text, int(MsgButtons::OKCancel), int(MsgIcon::Information)) == AnsCancel) {
                progressEnd();
                bringForward(i.row);
                return false;
            }
        }
        progressStep(rowCount);
        progressEnd();
    }

    fAnnu = false; // cleared first: an Annulla served while the window settles counts
    m_writing = true;
    cmdConf->setEnabled(false);
    cmdEsci->setEnabled(false);
    GRDNota->setEnabled(false);
    const QList<QWidget*> inputs = choosers();
    for (QWidget* w : inputs)
        w->setEnabled(false);
    const SaveOutcome outcome = WritRicl_(save, progressText);
    // Cleared before any message or reload, because cmdConf_Click, closeEvent and the commit on
    // lost focus do nothing while it is set.
    m_writing = false;
    cmdEsci->setEnabled(true);
    for (QWidget* w : inputs)
        w->setEnabled(true);
    GRDNota->setEnabled(true);
    // Conferma was switched off above, so an outcome that keeps the changes has to switch it on
    // again; Written goes to idle, and Changed reloads.
    switch (outcome) {
    case SaveOutcome::Written:
        setIdle();
        return true;
    case SaveOutcome::Changed:
        // Nothing was written: the window shows the rows as they are stored now.
        say(StoredChangedText(), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        Reload();
        return false;
    case SaveOutcome::Busy:
        say(SaveBusyText(), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
        cmdConf->setEnabled(true); // the changes stay pending
        return false;
    case SaveOutcome::Told:
        // The routine's box told what the archive holds: the changes stay shown, to be
        // confirmed again (a save of what is stored already finds it changed, and says so).
        cmdConf->setEnabled(true);
        return false;
    case SaveOutcome::Cancelled:
    case SaveOutcome::Failed:
        break;
    }
    say(QStringLiteral("Aggiornamento annullato!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
    if (fAnnu) Reload(); // Annulla during the save: the window's load, after the rollback
    else cmdConf->setEnabled(true); // a failed save: the changes stay pending
    return false;
}

SaveOutcome frmRiclGrid::WritRicl_(RiclSave& save, const QString& progressText) {
    // The save shows its progress and takes "Annulla" between its rows inside its
    // transaction: the window's turn, in which nothing else of the program starts (what
    // was asked meanwhile goes on after the save).
    const Progress shown = progressOf(progressText);
    const Progress progress = [this, shown](int position, int count) {
        const controls::OwnTurn turn({this});
        shown(position, count);
    };
    // Named with fer:: because the member WritRicl hides the free function. The callback serves
    // waiting events and returns false once Annulla has been pressed, which is how the save learns
    // to stop.
    const SaveOutcome outcome = fer::WritRicl(
        m_name, save,
        [this] {
            controls::OwnTurn({this}).run();
            return !fAnnu;
        },
        progress);
    progressEnd();
    // m_writing is still set here, so a click served now can neither start a second save nor close
    // the window.
    DoEvents();
    return outcome;
}

void frmRiclGrid::showHelp(const QString& editHint) {
    lblHelp->setText(QStringLiteral("   Usa i tasti cursore per cambiare riga/colonna.") + QStringLiteral("\r\n") +
                     (readOnly() ? QStringLiteral("   Riclassificazione non modificabile: il Bilancio e la Nota "
                                                  "Integrativa sono definiti.")
                                 : editHint));
    lblHelp->repaint();
}

int frmRiclGrid::say(const QString& text, int buttons, int icon) const {
    return MsgBox(text, MsgButtons(buttons), MsgIcon(icon), m_caption);
}

// With a count of 0 or less the window is made but not shown, and progressStep then does nothing.
void frmRiclGrid::progressStart(const QString& text, int count, bool waitOnScreen) {
    if (!m_prog) m_prog = std::make_unique<frmProg>();
    m_prog->lblProg()->setText(text);
    m_prog->prbProg()->setMinimum(0);
    if (count <= 0) return;
    m_prog->prbProg()->setMaximum(count);
    m_prog->prbProg()->setValue(0);
    // A load does not yield: the window is brought on screen before it goes on (what the
    // user types meanwhile waits).
    if (waitOnScreen) {
        controls::ShowPainted(m_prog.get());
        return;
    }
    m_prog->show();
    m_prog->raise();
    m_prog->repaint();
}

void frmRiclGrid::progressStep(int position) {
    if (!m_prog || !m_prog->isVisible()) return;
    QProgressBar* bar = m_prog->prbProg();
    const int value = std::min(position, bar->maximum());
    // Drawn at once (a load does not yield), about a hundred times over the run.
    const bool draw = bar->maximum() <= 100 || value * 100 / bar->maximum() != bar->value() * 100 / bar->maximum();
    bar->setValue(value);
    if (draw) bar->repaint();
}

void frmRiclGrid::progressEnd() { m_prog.reset(); }

Progress frmRiclGrid::progressOf(const QString& text) {
    // The caller must report position 0 first: that call opens the window, and without it later
    // ones have nothing to draw on. The function holds this, so it must not outlive the window.
    return [this, text](int position, int count) {
        if (position == 0) progressStart(text, count);
        else progressStep(position);
    };
}

void frmRiclGrid::fillCombo(controls::TDBCombo* combo, std::unique_ptr<TDBUbnd_Array>& source,
                            const ListEntries& entries, int columns) {
    const QString keep = combo->Text();
    auto fresh = std::make_unique<TDBUbnd_Array>();
    fresh->SetDims(qint32(entries.size()), qint16(columns));
    for (int r = 0; r < entries.size(); ++r)
        for (int c = 0; c < columns; ++c)
            fresh->setValue(r, qint16(c), entries[r].value(c));
    fresh->Attach(combo);
    // The old source is freed here, after the combo has been attached to the new one, so the combo
    // is not left on a destroyed list.
    source = std::move(fresh);
    combo->ReBind();
    // Every row read now: a combo that receives its first rows later would pick the first.
    if (UnboundListModel* m = source->model()) {
        m->fetchAll();
        // The headings are shown, without captions.
        for (int c = 0; c < columns; ++c)
            m->setHeaderData(c, Qt::Horizontal, QString());
    }
    // No entry is chosen after a refill, even when the old text matches one; the text itself is
    // put back as it stood.
    combo->setCurrentIndex(-1);
    combo->setEditText(keep);
}

controls::TDBCombo* frmRiclGrid::makeCombo(QWidget* parent, const QString& name, double widthTwips, int columns) {
    auto* c = new controls::TDBCombo(parent);
    c->setObjectName(name);
    c->setDropdownWidth(6000);
    c->setColumnHeaders(true);
    c->setLimitToList(false);
    c->resize(twipsToPx(widthTwips), c->sizeHint().height());
    Q_UNUSED(columns);
    return c;
}

QLabel* frmRiclGrid::valueLabel(QWidget* parent, const QString& name, double left, double top) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAutoFillBackground(true);
    l->setFrameShape(QFrame::Box);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setBold(false);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, controls::vbColor(controls::vbWhite));
    pal.setColor(QPalette::WindowText, controls::vbColor(controls::vbBlue));
    l->setPalette(pal);
    moveWidget(l, left, top, 1215, 255);
    return l;
}

QLabel* frmRiclGrid::caption(QWidget* parent, const QString& text, double left, double top, double width, bool bold,
                             bool right) {
    auto* l = new QLabel(text, parent);
    // A caption has its own weight, not the bold one of a totals frame's title.
    QFont f = l->font();
    f.setBold(bold);
    l->setFont(f);
    if (right) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    moveWidget(l, left, top, width, 255);
    FitFont(l);
    return l;
}

QString frmRiclGrid::amountFormat() {
    return g_FmtImpo.trimmed().isEmpty() ? QStringLiteral("#,###,###,###,##0") : g_FmtImpo;
}

QString frmRiclGrid::amount(Currency c) { return Format(c, amountFormat()); }

void frmRiclGrid::showRemainder(QLabel* label, Currency c) {
    label->setText(amount(c));
    // A remainder of one unit either way, ends included, still counts as small and is blue;
    // anything beyond is red.
    const bool small = c <= Currency::fromUnits(1) && c >= Currency::fromUnits(-1);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, controls::vbColor(small ? controls::vbBlue : controls::vbRed));
    label->setPalette(pal);
}

// ---- account rows ------------------------------------------------------------------------

QVector<RigaRicl> frmRiclAccounts::dataRows() const {
    // aRicl uses the grid's row numbers, so its first fixed() places hold no data. With fixed() =
    // 2 and nRicl = 4 the result is rows 2, 3 and 4; nRicl below fixed() means no rows.
    return nRicl >= fixed() ? aRicl.mid(fixed(), nRicl - fixed() + 1) : QVector<RigaRicl>();
}

// Leaves one blank data row with a matching blank record; nRicl = 0 is what says there is no data.
// The loaded keys and the set go too, so nothing of the earlier table is carried into a later
// save.
void frmRiclAccounts::clearRows() {
    grdComm::DrawGuard guard(clsGrid);
    clsGrid->setRows(fixed() + 1);
    clsGrid->InitBkmk();
    aRicl = QVector<RigaRicl>(fixed() + 1);
    for (int c = 1; c < GRDNota->Cols(); ++c)
        clsGrid->setTextMatrix(fixed(), c, QString());
    nRicl = 0;
    m_loaded.clear();
    m_set = RiclSet();
    GRDNota->setEnabled(false);
}

void frmRiclAccounts::fillRows(const QVector<RigaRicl>& rows, const RiclSet& set) {
    grdComm::DrawGuard guard(clsGrid);
    clearRows();
    m_set = set;
    // Drops the blank record so the appended ones land on their grid rows: with 2 fixed rows the
    // first goes to index 2, in the blank grid row that clearRows left, and only later ones add a
    // row. A rowid of 0 is not listed among the loaded keys.
    aRicl.resize(fixed());
    nRicl = fixed() - 1;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) clsGrid->AddNewRw();
        if (rows[i].rowid) m_loaded << rows[i].rowid;
        aRicl << rows[i];
        nRicl = fixed() + i;
        writeRow(nRicl);
    }
    if (rows.isEmpty()) aRicl.resize(fixed() + 1);
    GRDNota->setEnabled(!rows.isEmpty());
}

// The loaded keys and the set go along with the values. After a successful write the set, the
// written keys and each row's rowid are taken over, matched by position, so the next save starts
// from what is now stored; otherwise this method leaves them alone.
bool frmRiclAccounts::saveRows(RiclCheck kind, const QString& progressText) {
    const QVector<RigaRicl> rows = dataRows();
    RiclSave save;
    save.set = m_set;
    save.loaded = m_loaded;
    for (const RigaRicl& r : rows)
        save.rows << StoredValues(r);
    if (!runSave([&] { return QuadIssues(rows, kind); }, int(rows.size()), save, progressText)) return false;
    m_set = save.set;
    m_loaded = save.written;
    for (int i = 0; i < rows.size() && i < save.written.size(); ++i)
        aRicl[fixed() + i].rowid = save.written[i];
    return true;
}

// -1 means the cursor is not on a data row, and rows and boxes are then left as they were.
// Otherwise the result is an index into rows, not a grid row. boxes may be null; if given it needs
// the five labels of rowTexts.
int frmRiclAccounts::currentAccount(QVector<RigaRicl>& rows, QLabel* const* boxes) const {
    const int r = clsGrid->Row();
    if (r < fixed() || r > nRicl) return -1;
    if (boxes) {
        const QStringList texts = rowTexts(aRicl[r]);
        for (int i = 0; i < texts.size(); ++i)
            boxes[i]->setText(texts[i]);
    }
    rows = dataRows();
    return AccountStart(rows, r - fixed());
}

// Ends either with a number and its description, or with 0 and the account's own text or none. A
// "3" that DescRiga can describe stays 3; a number without description gives the message and falls
// through to 0, and a text that is no number becomes 0 without a message.
void frmRiclAccounts::commitRiga(int r, int col, const QString& text, bool accountText) {
    RigaRicl& rec = aRicl[r];
    qint16 n = 0;
    rec.riga = KeyNumber(text, n) ? n : qint16(0);
    if (rec.riga >= 1) {
        DescRiga(rec.quadro, rec.prospetto, rec.riga, rec.des_riga);
        clsGrid->setTextMatrix(r, col, QString::number(rec.riga));
        if (!rec.des_riga.isEmpty()) return;
        say(QStringLiteral("Riga Errata!"), int(MsgButtons::OKOnly), int(MsgIcon::Exclamation));
    }
    rec.riga = 0;
    rec.des_riga = accountText ? rec.des_conto : QString();
    clsGrid->setTextMatrix(r, col, QStringLiteral("0"));
}

// Five texts in the order of the boxes. A quadro or prospetto of 0 gives an empty text; a riga
// below 1 shows its description alone, the text commitRiga keeps for row 0.
QStringList frmRiclAccounts::rowTexts(const RigaRicl& r) {
    return {r.conto + QStringLiteral(" - ") + r.des_conto, r.des_cee,
            r.quadro > 0 ? QString::number(r.quadro) + QStringLiteral(" - ") + r.des_quadro : QString(),
            r.prospetto > 0 ? QString::number(r.prospetto) + QStringLiteral(" - ") + r.des_prospetto : QString(),
            r.riga < 1 ? r.des_riga : QString::number(r.riga) + QStringLiteral(" - ") + r.des_riga};
}

} // namespace fer
