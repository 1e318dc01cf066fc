#include "chart/RecordForm.h"

#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/WaitCursor.h"
#include "common/WaitWindow.h"
#include "common/prompt/Prompt.h"
#include "common/spStampa.h"
#include "navbar/ctlVarco.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Tag.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "platform/os/RunFolder.h"
#include "types/Product.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace fer {

using controls::edtCampo;
using controls::moveWidget;

namespace {

// The answer matters in criteria: when a numeric box searches one of these columns its condition
// is rebuilt as text, while a column type not listed here keeps the condition the box made.
bool isTextColumn(int type) {
    return type == db::adChar || type == db::adVarChar || type == db::adVarWChar || type == 130 || type == 201 ||
           type == 203;
}

// The parent owns the button. The 855 by 315 size is repeated in eventFilter, which places the
// right-aligned buttons again on each resize, so the two must change together.
QPushButton* button(QWidget* parent, const char* name, const char* caption, double left, double top) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    moveWidget(b, left, top, 855, 315);
    return b;
}

// The palette colour shows only because the label is told to fill its own background; a QLabel is
// otherwise transparent.
QLabel* helpLabel(QWidget* parent, int index) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("lblHelp(%1)").arg(index));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, controls::vbColor(controls::vbInfoBackground));
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

// Either pointer may be null, since a slot can be registered without a caption.
void showWith(QWidget* control, QLabel* caption, bool on) {
    if (control) control->setVisible(on);
    if (caption) caption->setVisible(on);
}

} // namespace

// The label starts hidden, the same state clearLevel brings it back to; whoever gives it a text
// must also show it.
QLabel* titleLabel(QWidget* parent, const QString& name, double left, double top, double width, double height) {
    auto* lbl = new QLabel(parent);
    lbl->setObjectName(name);
    lbl->setAutoFillBackground(true);
    QPalette p = lbl->palette();
    p.setColor(QPalette::Window, Qt::white);
    lbl->setPalette(p);
    lbl->setFrameShape(QFrame::Panel);
    lbl->setFrameShadow(QFrame::Sunken);
    moveWidget(lbl, left, top, width, height);
    lbl->hide();
    return lbl;
}

// Emptying a box that held text emits textChanged, so a box registered through setField as an edit
// control also reports a change to the form.
void clearLevel(QLineEdit* box, QLabel* title) {
    box->setText(QString());
    title->clear();
    title->hide();
}

// A control that is neither an option frame nor a group box gives an empty list. For a group box
// the search is recursive, so buttons inside nested containers are included.
QList<QRadioButton*> optionsOf(QWidget* control) {
    if (auto* frame = qobject_cast<controls::OptionFrame*>(control)) return frame->options();
    if (auto* box = qobject_cast<QGroupBox*>(control)) return box->findChildren<QRadioButton*>();
    return {};
}

// The window is the QObject parent, so the form is destroyed with it. The number of slots is fixed
// here from the configuration, and setField refuses positions beyond it.
RecordForm::RecordForm(QWidget* window, RecordFormHost* host, RecordFormConfig config)
    : QObject(window), m_window(window), m_host(host), m_cfg(std::move(config)) {
    m_fields.resize(m_cfg.positions);
    buildPanels();
    // Close and show events of the window reach eventFilter this way and drive QueryUnload, Unload
    // and Activate.
    m_window->installEventFilter(this);
}

RecordForm::~RecordForm() = default;

// Both panels are built whatever the use of the window; Load later shows the editing one or the
// printing one and hides the other.
void RecordForm::buildPanels() {
    m_picCntr = new QWidget(m_window);
    m_picCntr->setObjectName(QStringLiteral("picCntr"));
    m_picCntr->setMinimumHeight(controls::twipsToPx(1380));
    m_cmdInse = button(m_picCntr, "cmdInse", "&Nuovo", 0, 0);
    m_cmdCerc = button(m_picCntr, "cmdCerc", "Ce&rca", 960, 0);
    m_cmdCanc = button(m_picCntr, "cmdCanc", "&Cancella", 1920, 0);
    m_cmdConf = button(m_picCntr, "cmdConf", "Con&ferma", 3000, 0);
    m_cmdAnnu = button(m_picCntr, "cmdAnnu", "Ann&ulla", 4080, 0);
    m_cmdEsci[0] = button(m_picCntr, "cmdEsci(0)", "&Esci", 5280, 0);
    // With no record shown yet there is nothing to delete, confirm or cancel. DispArch enables the
    // delete when a record is current; the other two are handed to InitOper at each change of
    // mode.
    m_cmdCanc->setEnabled(false);
    m_cmdConf->setEnabled(false);
    m_cmdAnnu->setEnabled(false);
    m_bar = new trellar::ctlVarco(m_picCntr);
    moveWidget(m_bar, 0, 360, 7575, 375);
    m_lblHelp[0] = helpLabel(m_picCntr, 0);
    moveWidget(m_lblHelp[0], 0, 840, 7575, 555);

    m_picStam = new QWidget(m_window);
    m_picStam->setObjectName(QStringLiteral("PicStam"));
    m_picStam->setMinimumHeight(controls::twipsToPx(1305));
    m_cmdStam = button(m_picStam, "cmdStam", "&Stampa", 5880, 120);
    m_cmdStam->setEnabled(false);
    m_cmdEsci[1] = button(m_picStam, "cmdEsci(1)", "&Esci", 6840, 120);
    m_lblHelp[1] = helpLabel(m_picStam, 1);
    moveWidget(m_lblHelp[1], 0, 600, 7695, 555);
    m_picStam->hide();

    // The panels are watched for resizing, the two buttons for the pointer entering, when their
    // tooltip is chosen.
    for (QWidget* w : {static_cast<QWidget*>(m_picCntr), m_picStam, static_cast<QWidget*>(m_cmdConf),
                       static_cast<QWidget*>(m_cmdAnnu)})
        w->installEventFilter(this);

    // Each click passes through command, so that none runs in the middle of a display. The handler
    // name is kept as a bare pointer and must therefore be a string literal.
    const auto onClick = [this](QPushButton* b, const char* handler, std::function<void()> fn) {
        connect(b, &QPushButton::clicked, this, [this, b, handler, fn] { command(b, handler, fn); });
    };
    onClick(m_cmdInse, "cmdInse_Click", [this] { cmdInse_Click(); });
    onClick(m_cmdCerc, "cmdCerc_Click", [this] { cmdCerc_Click(); });
    onClick(m_cmdCanc, "cmdCanc_Click", [this] { cmdCanc_Click(); });
    onClick(m_cmdConf, "cmdConf_Click", [this] { cmdConf_Click(); });
    onClick(m_cmdAnnu, "cmdAnnu_Click", [this] { cmdAnnu_Click(); });
    for (QPushButton* esci : m_cmdEsci) onClick(esci, "cmdEsci_Click", [this] { CloseWindow(m_window); });
    onClick(m_cmdStam, "cmdStam_Click", [this] { m_host->print(); });
    connect(m_bar, &trellar::ctlVarco::Click, this, [this](int index) {
        command(m_bar, "ctlVarco_Click", [this, index] { ctlVarco_Click(index); });
    });
}

// Both panels join the layout, where a hidden one takes no room, and the fields get all the spare
// height. To be called once per window, as Qt does not install a second layout on a widget that
// has one.
void RecordForm::layOut(QWidget* fields) {
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fields, 1);
    layout->addWidget(m_picCntr);
    layout->addWidget(m_picStam);
}

void RecordForm::guard(const char* handler, const std::function<void()>& fn) {
    guarded(m_cfg.module, QString::fromLatin1(handler), fn);
}

void RecordForm::command(QWidget* control, const char* handler, const std::function<void()>& fn) {
    if (m_mode == QLatin1String("D")) {
        // The display lets the user's pending clicks run while it shows the fields: a command
        // clicked meanwhile runs once the record is shown, if its control still takes it.
        QTimer::singleShot(0, this, [this, control = QPointer<QWidget>(control), handler, fn] {
            // Going back through command queues the click again if a display is still running. The
            // QPointer turns null if the control was destroyed in the meantime.
            if (control && control->isEnabled()) command(control, handler, fn);
        });
        return;
    }
    guard(handler, fn);
}

db::Connection& RecordForm::connection() const { return connByFlag(m_cfg.connFlag); }

void RecordForm::setField(int pos, QWidget* edit, QWidget* search, QLabel* caption, const QString& def) {
    // A wrong position raises an error here, while editControl and searchControl answer null for
    // it.
    if (pos < 0 || pos >= m_fields.size()) throw AppError::subscript();
    m_fields[pos] = FieldSlot{edit, search, caption, def};
    // Only the edit control is connected, not a separate search control. The unique connection
    // keeps a box registered twice from reporting each change twice.
    if (auto* box = qobject_cast<edtCampo*>(edit))
        connect(box, &QLineEdit::textChanged, this, &RecordForm::fieldChanged, Qt::UniqueConnection);
}

QWidget* RecordForm::editControl(int pos) const { return pos >= 0 && pos < m_fields.size() ? m_fields[pos].edit : nullptr; }
QWidget* RecordForm::searchControl(int pos) const {
    return pos >= 0 && pos < m_fields.size() ? m_fields[pos].search : nullptr;
}

void RecordForm::initOper(const QString& mode) { InitOper(mode, m_mode, m_cmdConf, m_cmdAnnu, m_cmdStam); }

// textChanged does not tell typing from a text set by the program, so this also runs while
// DispArch fills the boxes; the idle mode is set there after the last field.
void RecordForm::fieldChanged() { initOper(QStringLiteral("M")); }

// Counted from 1 for the user, with 0 for no record, while the record set counts from 0: its row 0
// is position 1. toPosition makes the opposite conversion.
int RecordForm::position() const { return hasRecord() ? m_rs.absolutePosition() + 1 : 0; }

// ---- record set --------------------------------------------------------------------------

void RecordForm::openSelection(const QString& sql, const QVariantList& bound) {
    // If the new selection fails to open, the record set stays closed while m_sql and m_bound keep
    // the previous selection.
    m_rs.close();
    takeSelection(connection().openRecordset(sql, bound), sql, bound);
}

// Adopts a record set that is already open, so a save or a delete can hand over the one it read
// inside its own unit. The statement and its values are kept for requery and for later rereads.
void RecordForm::takeSelection(db::Recordset rs, const QString& sql, const QVariantList& bound) {
    m_rs.close();
    m_rs = std::move(rs);
    m_sql = sql;
    m_bound = bound;
    if (m_rs.recordCount() > 0) {
        // The moves need at least one row and leave the first one current, so a caller that wants
        // another record must position afterwards with toPosition or findKey.
        m_rs.moveLast();
        m_rs.moveFirst();
    }
}

void RecordForm::requery() { openSelection(m_sql, m_bound); }

// Walks the rows from the start, because the host reads the key from the current row. When the key
// is not among them, as for a saved record that no longer meets the search, the first row becomes
// current; an empty set is left as it is.
void RecordForm::findKey(qint64 key) {
    const int n = m_rs.recordCount();
    for (int i = 0; i < n; ++i) {
        m_rs.setAbsolutePosition(i);
        if (m_host->recordKey(m_rs) == key) return;
    }
    if (n > 0) m_rs.moveFirst();
}

// ---- load, activation, closing ------------------------------------------------------------

void RecordForm::Load(const QString& xForm, const QString& caption, QAction* menuItem) {
    // The selection is opened for the printing use too, since criteria takes column names and
    // types from it. With an xForm other than 1 or 2 nothing else happens and m_loaded stays
    // false.
    m_xForm = xForm;
    openSelection(m_cfg.baseSelection + m_cfg.order, m_cfg.baseBound);
    if (xForm != QLatin1String("1") && xForm != QLatin1String("2")) return;
    m_caption = caption;
    m_menuItem = menuItem;
    m_window->setWindowTitle(caption);
    OpenForm(m_window, xForm, menuItem);
    // Remembers that OpenForm was called, so that Unload calls CloseForm once and only in that
    // case.
    m_loaded = true;
    if (xForm == QLatin1String("1")) {
        m_picStam->hide();
        m_picCntr->show();
        m_lblHelp[0]->clear();
        initOper(QString());
        return;
    }
    m_picCntr->hide();
    m_picStam->show();
    m_lblHelp[1]->setText(QStringLiteral("Inserisci i criteri di ricerca: \r\n=, >, <, DA:A ecc."));
    initOper(QStringLiteral("S"));
    PrepStam();
}

void RecordForm::Activate() {
    // Only an idle form is refreshed: coming back to a window with pending changes, a new record
    // or a search under way must not overwrite what was typed. The host can also decline.
    if (m_xForm == QLatin1String("1") && m_mode.isEmpty() && m_host->activating()) DispArch();
}

// A form with nothing pending answers Yes and closes. The answer No closes without saving, and a
// save that was refused counts as Cancel and keeps the window open.
bool RecordForm::QueryUnload() { return ConfArch() != AnsCancel; }

// May be called again: the second call finds m_loaded false and does no more than close the record
// set.
void RecordForm::Unload() {
    m_rs.close();
    if (!m_loaded) return;
    m_loaded = false;
    CloseForm(m_window, m_xForm, m_menuItem);
}

bool RecordForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_window) {
        if (e->type() == QEvent::Close) {
            // QueryUnload: the pending-changes prompt may keep the window open; else Unload.
            bool keep = false;
            guard("Form_QueryUnload", [&] { keep = !QueryUnload(); });
            if (keep) {
                e->ignore();
                return true;
            }
            Unload();
            return false;
        }
        if (e->type() == QEvent::Show) {
            // The window shows its record when it is shown; inside the main window each
            // activation of the child window shows it again.
            auto* sub = qobject_cast<QMdiSubWindow*>(m_window->parentWidget());
            // The property marks the child window as already connected. A unique connection cannot
            // be used with a lambda, and without the mark each show would add one more activation.
            if (sub && !sub->property("ferRecordForm").toBool()) {
                sub->setProperty("ferRecordForm", true);
                connect(sub, &QMdiSubWindow::aboutToActivate, this,
                        [this] { guard("Form_Activate", [this] { Activate(); }); });
            }
            // Spontaneous show events come from the window system, for instance on restoring a
            // minimized window, and are not taken as an activation.
            if (!e->spontaneous()) guard("Form_Activate", [this] { Activate(); });
        }
        return false;
    }
    if (e->type() == QEvent::Resize && (watched == m_picCntr || watched == m_picStam)) {
        // The bar and the help text follow the panel's width and the buttons keep to its right
        // edge. With a width of 7695 the exit button starts at 6840 and the print button at 5910,
        // ending at 6765, 75 before the exit.
        const double w = controls::widgetWidth(static_cast<QWidget*>(watched));
        if (watched == m_picCntr) {
            moveWidget(m_bar, 0, 360, w, 375);
            moveWidget(m_lblHelp[0], 0, 840, w, 555);
            moveWidget(m_cmdEsci[0], w - 855, 0, 855, 315);
        } else {
            moveWidget(m_lblHelp[1], 0, 600, w, 555);
            moveWidget(m_cmdEsci[1], w - 855, 120, 855, 315);
            moveWidget(m_cmdStam, w - 855 - 855 - 75, 120, 855, 315);
        }
        return false;
    }
    if ((e->type() == QEvent::Enter || e->type() == QEvent::MouseMove) &&
        (watched == m_cmdConf || watched == m_cmdAnnu))
        setTooltip(static_cast<QPushButton*>(watched));
    return false;
}

// The text is chosen when the pointer arrives because the same two buttons mean different things
// in each mode. In a mode not listed the last tooltip stays.
void RecordForm::setTooltip(QPushButton* b) {
    if (!b->isEnabled()) return;
    const bool conf = b == m_cmdConf;
    if (m_mode == QLatin1String("M"))
        b->setToolTip(conf ? QStringLiteral("Conferma le modifiche") : QStringLiteral("Annulla le modifiche"));
    else if (m_mode == QLatin1String("I"))
        b->setToolTip(conf ? QStringLiteral("Conferma l'inserimento") : QStringLiteral("Annulla l'inserimento"));
    else if (m_mode == QLatin1String("R"))
        b->setToolTip(conf ? QStringLiteral("Avvia la ricerca") : QStringLiteral("Annulla la la ricerca"));
}

// ---- display --------------------------------------------------------------------------------

void RecordForm::toEditControls() {
    // A slot with two different controls swaps them and leaves its caption alone, since that
    // serves both. A slot with a single control for one use is shown or hidden together with its
    // caption, and one control used for both stays as it is.
    for (const FieldSlot& f : std::as_const(m_fields)) {
        if (f.edit && f.search && f.edit != f.search) {
            f.search->hide();
            f.edit->show();
        } else if (!f.edit && f.search) {
            showWith(f.search, f.caption, false);
        } else if (f.edit && !f.search) {
            showWith(f.edit, f.caption, true);
        }
    }
}

void RecordForm::toSearchControls() {
    const int n = m_fields.size();
    // The reverse of toEditControls, which also empties each search control so that a criterion
    // from an earlier search is not applied again.
    for (int pos = 0; pos < n; ++pos) {
        const FieldSlot& f = m_fields[pos];
        if (f.edit && !f.search) {
            showWith(f.edit, f.caption, false);
            continue;
        }
        if (!f.search) continue;
        if (f.edit && f.edit != f.search) {
            f.edit->hide();
            f.search->show();
        } else if (!f.edit) {
            showWith(f.search, f.caption, true);
        }
        const QList<QRadioButton*> options = optionsOf(f.search);
        if (auto* box = qobject_cast<edtCampo*>(f.search)) {
            // The query status set here lasts until DispArch puts it back to 0 for the edit boxes.
            box->setQueryStatus(1);
            box->setQueryString(QString());
            box->setText(QString());
        } else if (auto* frame = qobject_cast<controls::OptionFrame*>(f.search)) {
            frame->setValue(QString());
        } else if (qobject_cast<QGroupBox*>(f.search)) {
            // criteria reads a group box through its tag, and an empty tag adds no condition.
            controls::setTag(f.search, QString());
        } else if (auto* check = qobject_cast<QCheckBox*>(f.search)) {
            controls::setCheckValue(check, 2);
        }
        // A control used for both purposes may have been disabled by DispArch as part of the key;
        // it has to accept input here, since keys can be searched too.
        EnblFlds(f.search, true, options);
    }
}

void RecordForm::setNavigation() {
    const int count = recordCount();
    const int pos = position();
    // Buttons 0 and 1 go back, 2 and 3 go forward. Of three records, the first disables 0 and 1
    // and the third disables 2 and 3; a single record or an empty selection disables all four.
    const bool atStart = pos == 1 || m_rs.bof() || count == 0;
    const bool atEnd = count == 0 || m_rs.eof() || pos == count;
    for (int i : {0, 1}) atStart ? m_bar->disable(i) : m_bar->enable(i);
    for (int i : {2, 3}) atEnd ? m_bar->disable(i) : m_bar->enable(i);
}

void RecordForm::DispArch() {
    // The search controls are put away while the mode still says R; after the next line nothing
    // would tell that they were showing.
    if (m_mode == QLatin1String("R")) toEditControls();
    initOper(QStringLiteral("D"));
    // What the window reads to show the record (descriptions, links) may fail (after a save,
    // a read that follows it): the record's own fields are shown all the same, the form ends
    // idle on it, and the first failure goes on to the routine.
    KeepShowing reading;
    reading.step([this] { m_host->dispPrepare(); });
    const bool record = hasRecord();
    // Columns without a slot and slots beyond the last column are both skipped, and a closed
    // record set leaves every field untouched.
    const int fieldCount = m_rs.isOpen() ? std::min(m_rs.fieldCount(), int(m_fields.size())) : 0;
    for (int pos = 0; pos < fieldCount; ++pos) {
        QWidget* edit = m_fields[pos].edit;
        if (!edit) continue;
        const QList<QRadioButton*> options = optionsOf(edit);
        // The key of a shown record cannot be edited; cmdInse_Click enables the fields again for a
        // new one.
        if (m_keyPositions.contains(pos)) EnblFlds(edit, false, options);
        if (auto* box = qobject_cast<edtCampo*>(edit)) box->setQueryStatus(0);
        // Without a record the fields are emptied and the host is not asked, as there is no row
        // for it to read.
        if (!record) {
            DispFlds(Value(QString()), edit, options);
            continue;
        }
        // Becomes true when the host has shown the field itself. If the host fails it stays false,
        // and the plain column value is shown instead.
        bool own = false;
        reading.step([&] { own = m_host->dispField(pos, m_rs); });
        if (!own) DispFlds(m_rs.field(pos), edit, options);
    }
    m_rowKey = record ? m_host->recordKey(m_rs) : 0;
    // The row as shown, for the save and the delete to compare with the row stored then.
    m_shown = ReadSet();
    if (record) {
        // The key value goes last because keyedSelection puts its condition after those of the
        // base selection.
        m_shown = ReadSet(keyedSelection(), m_cfg.baseBound + QVariantList{m_rowKey});
        m_shown.add(m_rs);
    }
    m_cmdCanc->setEnabled(record);
    // Where the user is in the selection, on every record form.
    m_bar->Caption(record ? QStringLiteral("Record %1 di %2").arg(position()).arg(recordCount())
                          : QStringLiteral("Nessun record corrente"));
    reading.step([&] { m_host->dispDone(record); });
    m_cmdInse->setEnabled(true);
    m_cmdCerc->setEnabled(true);
    setNavigation();
    // With the print panel in use the bar is hidden and the focus stays where it is.
    if (m_bar->isVisible()) m_bar->setFocus();
    initOper(QString());
    // Must stay last: a failure kept by the steps leaves the method here, with the buttons and the
    // idle mode already set.
    reading.end();
}

// ---- new record, search --------------------------------------------------------------------

void RecordForm::cmdInse_Click() {
    // Pending changes are settled first. After the answer No they are lost, as the defaults below
    // overwrite the fields.
    if (ConfArch() == AnsCancel) return;
    initOper(QStringLiteral("I"));
    m_host->newPrepare();
    QList<int> positions = m_newPositions;
    // With no positions set for a new record, every slot that has an edit control takes part.
    if (positions.isEmpty())
        for (int pos = 0; pos < m_fields.size(); ++pos)
            if (m_fields[pos].edit) positions << pos;
    for (int pos : std::as_const(positions)) {
        // A position out of range gives an empty slot here, skipped by the next line, rather than
        // an error.
        QWidget* edit = m_fields.value(pos).edit;
        if (!edit) continue;
        const QList<QRadioButton*> options = optionsOf(edit);
        DispFlds(Value(m_fields[pos].def), edit, options);
        EnblFlds(edit, true, options);
    }
    // A new record has no key until writeRecord returns one. The record set does not move, so
    // cancelling shows the previous record again.
    m_rowKey = 0;
    m_cmdInse->setEnabled(false);
    m_cmdCanc->setEnabled(false);
    m_cmdCerc->setEnabled(false);
    for (int i = 0; i < 4; ++i) m_bar->disable(i);
    m_host->newDone();
}

void RecordForm::cmdCerc_Click() {
    // The open record set is kept during the search: criteria needs its columns, and cancelling
    // goes back to its current row.
    initOper(QStringLiteral("R"));
    m_cmdInse->setEnabled(false);
    m_cmdCanc->setEnabled(false);
    m_cmdCerc->setEnabled(false);
    for (int i = 0; i < 4; ++i) m_bar->disable(i);
    m_host->searchPrepare();
    toSearchControls();
    m_host->searchDone();
}

void RecordForm::PrepStam() {
    // The same preparation as a search, but in mode S and with the host's printing hooks.
    initOper(QStringLiteral("S"));
    m_host->printPrepare();
    toSearchControls();
    m_host->printDone();
}

bool RecordForm::criteria(QString& where, QVariantList& bound) const {
    where.clear();
    // Each condition is appended with a leading AND and its values are added in the same order, so
    // placeholders and values stay matched. After a false return both may hold only the part built
    // so far.
    bound.clear();
    const int fieldCount = m_rs.isOpen() ? m_rs.fieldCount() : 0;
    for (int pos = 0; pos < m_fields.size(); ++pos) {
        QWidget* search = m_fields[pos].search;
        if (!search) continue;
        if (auto* box = qobject_cast<edtCampo*>(search)) {
            const QString typed = box->Text().trimmed();
            if (typed.isEmpty()) continue;
            controls::QueryCondition condition{box->QueryString(), box->QueryBound(), box->QueryValid()};
            // a number typed for a text column is compared as a text
            if (condition.valid && pos < fieldCount && isTextColumn(m_rs.info(pos).type) && box->isNumberField())
                condition = controls::queryCondition(box->datafield(), typed, false, false);
            if (!condition.valid || condition.sql.trimmed().isEmpty()) {
                MsgBox(QStringLiteral("Il criterio di ricerca \"%1\" non è valido.\r\n"
                                      "Criteri ammessi: =, >, <, DA:A ecc.")
                           .arg(typed),
                       MsgButtons::OKOnly, MsgIcon::Exclamation, m_caption);
                // The user is taken back to the rejected box, with the criteria already typed
                // still in place.
                box->setFocus();
                return false;
            }
            where += QStringLiteral(" AND ") + condition.sql.trimmed();
            bound << condition.bound;
        } else if (qobject_cast<QGroupBox*>(search)) {
            const QString tag = controls::tagOf(search).trimmed();
            if (tag.isEmpty() || pos >= fieldCount) continue;
            where += QStringLiteral(" AND ") + m_rs.info(pos).name + QStringLiteral(" = ?");
            // A tag made of digits is bound as a number and anything else as text: 2 becomes the
            // integer 2, A stays a string.
            bool number = false;
            const qlonglong n = tag.toLongLong(&number);
            bound << (number ? QVariant(n) : QVariant(tag));
        }
    }
    return true;
}

QString RecordForm::withCriteria(const QString& where) const {
    // The criteria start with a five-character " AND ". For " AND anno = ?" a base that already
    // has a WHERE gets " AND anno = ?" added, and one without gets " WHERE anno = ?".
    if (where.isEmpty()) return m_cfg.baseSelection;
    // The word is looked for with a space on each side, so the configured selection must be
    // written that way; a line break next to it would hide it.
    const bool hasWhere = m_cfg.baseSelection.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive);
    return m_cfg.baseSelection +
           (hasWhere ? QStringLiteral(" ") + where.trimmed() : QStringLiteral(" WHERE ") + where.mid(5).trimmed());
}

bool RecordForm::matching(ArchiveSelection& selection) const {
    QString where;
    QVariantList bound;
    if (!criteria(where, bound)) return false;
    selection.sql = withCriteria(where);
    // The values of the base selection come first, as its placeholders do. The order clause is
    // handed over separately and is not part of the statement.
    selection.bound = m_cfg.baseBound + bound;
    selection.order = m_cfg.order;
    // What was typed, under the captions the user reads.
    QStringList said;
    // A box captioned "Anno:" holding ">2000" gives "Anno: >2000", and the pieces are joined with
    // semicolons. An option contributes its own text without the ampersand that marks its
    // shortcut.
    for (const FieldSlot& f : m_fields) {
        if (!f.search) continue;
        QString typed;
        if (auto* box = qobject_cast<edtCampo*>(f.search)) {
            typed = box->Text().trimmed();
        } else {
            for (QRadioButton* o : optionsOf(f.search))
                if (o->isChecked()) typed = o->text().remove(u'&');
        }
        if (typed.isEmpty()) continue;
        QString caption = f.caption ? f.caption->text().trimmed() : QString();
        if (caption.endsWith(u':')) caption.chop(1);
        said << (caption.isEmpty() ? typed : caption + QStringLiteral(": ") + typed);
    }
    selection.criteria = said.join(QStringLiteral("; "));
    return true;
}

// Gives false for an invalid criterion, for a selection without records, and for whatever
// StampaDocumento reports as false.
bool RecordForm::printMatching(const std::function<ArchivePrint(const ArchiveSelection&, const QString&)>& make) {
    ArchiveSelection selection;
    if (!matching(selection)) return false;
    // The print panel waits for the print (whatever way it ends).
    QPushButton* panel[2] = {m_cmdStam, m_cmdEsci[1]};
    for (QPushButton* b : panel) b->setEnabled(false);
    // Runs on every way out, exceptions included, so the panel cannot stay disabled.
    const auto back = qScopeGuard([&panel] {
        for (QPushButton* b : panel) b->setEnabled(true);
    });
    // The folder and its content are deleted when this method returns, so the document has to be
    // finished with before then.
    const QTemporaryDir folder(os::workTemplate());
    ArchivePrint made;
    {
        // The inner block ends the wait cursor before a message box can appear.
        const WaitCursor busy;
        made = make(selection, folder.path());
    }
    if (made.records == 0) {
        MsgBox(QStringLiteral("I valori cercati non hanno riscontro."), MsgButtons::OKOnly, MsgIcon::Information,
               m_caption);
        return false;
    }
    std::unique_ptr<WaitWindow> wait;
    PrintWait steps;
    // The wait window opens with the first text and not before; a text arriving after it was
    // closed opens a new one.
    steps.step = [&wait](const QString& text) {
        if (!wait) wait = OpenWaitWindow();
        wait->setText(text);
    };
    // Lets the windows repaint while user input is held back, so no click can start another
    // command during the print.
    steps.tick = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    steps.over = [&wait] { wait.reset(); };
    return StampaDocumento(made.document, m_caption, m_cfg.module, QStringLiteral("cmdStam_Click"), steps);
}

// An invalid criterion leaves the form in search mode. No criteria at all bring back the whole
// base selection, and a search without matches is announced and then shown as an empty form.
void RecordForm::CercArch() {
    QString where;
    QVariantList bound;
    if (!criteria(where, bound)) return;
    if (!where.isEmpty()) {
        openSelection(withCriteria(where) + m_cfg.order, m_cfg.baseBound + bound);
        if (m_rs.recordCount() == 0)
            MsgBox(QStringLiteral("I valori cercati non hanno riscontro."), MsgButtons::OKOnly, MsgIcon::Information,
                   m_caption);
    } else {
        openSelection(m_cfg.baseSelection + m_cfg.order, m_cfg.baseBound);
    }
    DispArch();
}

// ---- save, prompt, delete, navigation ----------------------------------------------------

QString RecordForm::keyedSelection() const {
    // The result ends with the key placeholder and has no order clause, so the bound values must
    // be those of the base followed by the key.
    const bool hasWhere = m_cfg.baseSelection.contains(QLatin1String(" WHERE "), Qt::CaseInsensitive);
    return m_cfg.baseSelection + (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + m_cfg.keyColumn +
           QStringLiteral(" = ?");
}

// Common path of insert, change and delete; true only when the write was stored. A change or
// delete compares the row as shown and what the host read beside it, an insert compares the set
// proving that its key is free.
bool RecordForm::saveShown(bool compare, int p, const std::function<void()>& write, const ReadSet& newKey) {
    QList<ReadSet> read;
    if (compare) {
        if (m_shown.isDefined()) read << m_shown;
        read << m_host->shownBeside();
    }
    if (newKey.isDefined()) read << newKey;
    // These pointers refer to the elements of read, which must not grow or shrink from here on.
    QList<ReadSet*> sets;
    for (ReadSet& s : read) sets << &s;
    SaveLock lock = m_host->saveLock();
    // The host may leave any part of the lock empty; the table and the two texts are then filled
    // in here.
    if (lock.table.isEmpty()) lock.table = m_cfg.table;
    // Another station's save of the archive is named by the window's caption while this one
    // waits for it.
    QString archive = m_caption;
    // Strips the product name with the colon and space after it, hence the 2, and then a final
    // full stop, so that the bare archive name fits into the sentence below.
    if (archive.startsWith(productName() + QStringLiteral(": "))) archive.remove(0, productName().size() + 2);
    if (archive.endsWith(u'.')) archive.chop(1);
    const QString saving = QStringLiteral("L'archivio «%1» è in registrazione su un'altra postazione").arg(archive);
    if (lock.waitText.isEmpty()) lock.waitText = saving + u'.';
    if (lock.busyText.isEmpty()) lock.busyText = saving + QStringLiteral(": riprovare tra qualche istante.");
    switch (SaveIfUnchanged(connection(), lock, sets, write)) {
    case SaveOutcome::Written:
        return true;
    case SaveOutcome::Changed:
        // A defined key set means an insert, so the change found is that somebody else has stored
        // the same key.
        if (newKey.isDefined()) {
            m_host->keyStored(); // stored meanwhile elsewhere: refused as when it was found
            return false;
        }
        MsgBox(StoredChangedText(), MsgButtons::OKOnly, MsgIcon::Exclamation, m_caption);
        // The form shows the record as it is stored now, at the same position, which replaces what
        // the user had typed.
        requery();
        toPosition(p);
        DispArch();
        return false;
    case SaveOutcome::Busy:
    case SaveOutcome::Cancelled:
    case SaveOutcome::Failed:
    case SaveOutcome::Told:
        break;
    }
    MsgBox(SaveBusyText(), MsgButtons::OKOnly, MsgIcon::Exclamation, m_caption);
    return false;
}

bool RecordForm::WritArch() {
    if (!m_host->checkRecord(m_mode)) return false;
    const QString mode = m_mode;
    if (mode != QLatin1String("I") && mode != QLatin1String("M")) return true;
    // What the archive holds after a save that did not end as asked (a wait given up or past
    // its limit, a lost link) is told by the routine's one box; the save's own refusals and
    // failures by the form. The record stored is then shown: what its display reads follows
    // the save, and a failure of it is told as one after a stored save.
    bool saved = false;
    Routine r(m_cfg.module, QStringLiteral("WritArch"));
    r.step([&] { saved = writeShown(mode); });
    // Shown only after a stored save, so that a failed one leaves the typed values in the fields.
    // The result stays true even if this display fails.
    if (saved) r.step([this] { DispArch(); });
    return saved;
}

bool RecordForm::writeShown(const QString& mode) {
    // A new record's key: free now, and still free under the lock (a set read with no row).
    const ReadSet newKey = mode == QLatin1String("I") ? m_host->storedKey() : ReadSet();
    if (newKey.isDefined() && !newKey.stored(connection(), false).isEmpty()) {
        m_host->keyStored();
        return false;
    }
    if (SaveRefused(connection(), m_caption)) return false;
    // Taken before the write, because adopting the new selection moves to its first row.
    const int p = position();
    try {
        qint64 key = 0;
        // The selection as it stands once the record is stored, read in the save's own unit:
        // nothing is read after its commit, so that a save stored is shown as stored whatever
        // the archive does afterwards.
        db::Recordset fresh;
        QString freshSql = m_sql;
        QVariantList freshBound = m_bound;
        // When the host wants it, the new record becomes the whole selection and the bar reads
        // "Record 1 di 1".
        const bool alone = mode == QLatin1String("I") && m_host->showInsertedAlone();
        if (!saveShown(mode == QLatin1String("M"), p,
                       [&] {
                           // The key must be known before the reread, since the selection of a
                           // record shown alone is built on it.
                           key = m_host->writeRecord(mode);
                           if (alone) {
                               freshSql = keyedSelection() + m_cfg.order;
                               freshBound = m_cfg.baseBound + QVariantList{key};
                           }
                           fresh = connection().openRecordset(freshSql, freshBound);
                       },
                       newKey))
            return false;
        // Reached only once the save is stored; until then the form keeps its old record set and
        // position.
        takeSelection(fresh, freshSql, freshBound);
        // A record shown alone is already current. Otherwise the form stays at the same number or
        // follows the key, which may have moved in the order.
        if (!alone) {
            if (m_host->keepPositionAfterSave()) toPosition(p);
            else findKey(key);
        }
    } catch (const AppError& e) {
        // An error carrying the outcome of the unit cannot be reported as nothing written, so it
        // does not get the message below.
        if (db::unitOutcome(e)) throw; // told by the routine, as the archive holds it
        MsgBox(QStringLiteral("Il salvataggio non è riuscito: nulla è stato scritto.\r\n") + e.description(),
               MsgButtons::OKOnly, MsgIcon::Exclamation, m_caption);
        return false;
    }
    return true;
}

// Settles pending input before another command goes on. With neither a change nor a new record
// pending it answers Yes without asking.
int RecordForm::ConfArch() {
    QString question;
    if (m_mode == QLatin1String("M")) question = QStringLiteral("Confermi le modifiche?");
    else if (m_mode == QLatin1String("I")) question = QStringLiteral("Confermi l'inserimento?");
    else return AnsYes;
    const MsgAnswer a = MsgBox(question, MsgButtons::YesNoCancel, MsgIcon::Question,
                               msgTitle(QStringLiteral("Conto Economico e del Patrimonio.")));
    // A save that is refused or fails keeps the record and what was typed.
    if (a == AnsYes && !WritArch()) return AnsCancel;
    // Yes now means that the record was stored. No leaves the typed values in place, and the
    // caller's next display overwrites them.
    return a;
}

void RecordForm::cmdConf_Click() {
    if (m_mode == QLatin1String("R")) CercArch();
    else WritArch();
}

// Enough to cancel any mode: editing, adding and searching do not move the record set, so its
// current row is shown again, and DispArch also puts the search controls away.
void RecordForm::cmdAnnu_Click() { DispArch(); }

void RecordForm::cmdCanc_Click() {
    if (MsgBox(m_host->deleteQuestion(), MsgButtons::YesNoCancel, MsgIcon::Question,
               msgTitle(QStringLiteral("Cancellazione rilassificazione (tempcee2)."))) != AnsYes)
        return;
    // The key of the record on display, as set by DispArch; it is 0 when there is none, in which
    // case the button is disabled.
    const qint64 key = m_rowKey;
    const QString refusal = m_host->deleteRefusal(key);
    if (!refusal.isEmpty()) {
        MsgBox(refusal, MsgButtons::OKOnly, MsgIcon::Exclamation, m_caption);
        return;
    }
    const int p = position();
    // The selection without the record, read in the delete's own unit: nothing is read after
    // its commit, so that a record deleted is shown as deleted whatever the archive does
    // afterwards.
    db::Recordset fresh;
    // With the comparison on, the delete goes through only if the stored row still matches the one
    // shown. If it does not, saveShown has already displayed the current one.
    if (!saveShown(true, p, [&] {
            m_host->deleteRecord(key);
            fresh = connection().openRecordset(m_sql, m_bound);
        }))
        return;
    takeSelection(fresh, m_sql, m_bound);
    // The same number now belongs to the next record: deleting 3 of 5 shows the former fourth,
    // while deleting 5 of 5 shows the new last one, number 4.
    toPosition(p);
    DispArch();
}

// Takes a position counted from 1. One beyond the end goes to the last row, while 0 or an empty
// set leaves the cursor where it is.
void RecordForm::toPosition(int p) {
    if (m_rs.recordCount() < p) {
        if (m_rs.recordCount() > 0) m_rs.moveLast();
    } else if (p > 0) {
        m_rs.setAbsolutePosition(p - 1);
    }
}

void RecordForm::ctlVarco_Click(int index) {
    if (ConfArch() == AnsCancel) {
        setNavigation(); // the bar answers the next click again
        return;
    }
    // Counted after ConfArch, since a save made there may have replaced the selection; the move
    // then starts from the record that save left current.
    if (recordCount() > 0) {
        switch (index) {
        case 0: m_rs.moveFirst(); break;
        case 1: if (!m_rs.bof()) m_rs.movePrevious(); break;
        case 2: if (!m_rs.eof()) m_rs.moveNext(); break;
        case 3: m_rs.moveLast(); break;
        default: break;
        }
    }
    // Needed even when the cursor did not move: after the answer No it replaces the abandoned
    // changes with the stored values.
    DispArch();
}

} // namespace fer
