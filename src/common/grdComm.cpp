/*
 * Runs a FlexGrid as an editable table: it relays the grid's events to the owner, marks the
 * current row in column 0, lays editors over the current cell and keeps keys and cell values for
 * each row. InitGrid comes first, since grid() throws while nothing is bound. GridEdit opens an
 * editor, TextEdit acts on the keys pressed in it and AggiGrid writes its value into the current
 * cell, so the focus must leave it before the cell moves. Inserting and deleting shift texts, keys
 * and cell arrays together, and the positive keys of deleted rows collect in m_dBmk.
 */
#include "common/grdComm.h"

#include "common/ControlFormats.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/prompt/Prompt.h"
#include "types/AppError.h"
#include "types/Product.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/edtCampo.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/Tag.h"
#include "platform/controls/Units.h"
#include "platform/controls/VbKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <cmath>
#include <new>

namespace fer {

using controls::FlexGrid;

namespace {

const QString Marker = QStringLiteral(">>");
// Name of the property on the grid that points to its present controller, so that a later InitGrid
// by another controller can find and disconnect this one.
const char* const BoundController = "ferGridController";
const QString kModule = QStringLiteral("grdComm");

// Lets the pending focus changes, repaints and queued calls run, so that the owner's
// handlers they start are over before the controller goes on. Mouse and key input stays
// queued: the controller yields inside the delivery of a press or a key, and taking the
// next input there would hand it over before the one being delivered (a release before
// its press, a key before the editor it was typed for is closed).
void letEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The editor kind: the first three letters of the control's name, in capitals.
QString editKind(const QWidget* w) {
    // A control named txtNome gives TXT. No control gives an empty kind, which matches no branch
    // of the callers.
    return w ? w->objectName().left(3).toUpper() : QString();
}

// Runs one step of an operation that passes over its own failures: an error of the step
// is dropped; the program's end and an exhausted memory go on up.
template <class F>
void ignoring(F&& step) {
    try {
        step();
    } catch (const ProgramEnded&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

// Nearest whole number, an exact half to the even neighbour.
qint32 roundEven(double v) { return qint32(std::nearbyint(v)); }

// The value (text) of an editor of the kinds that hold one.
QString editorValue(QWidget* w) {
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le->text();
    if (auto* tdb = qobject_cast<controls::TDBCombo*>(w)) return tdb->Text();
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->currentText();
    if (auto* lst = qobject_cast<controls::TDBList*>(w)) return lst->Text();
    if (auto* lw = qobject_cast<QListWidget*>(w)) return lw->currentItem() ? lw->currentItem()->text() : QString();
    // GridEdit and AggiGrid reach this inside ignoring() and carry on; TextEdit lets it go up to
    // its caller.
    throw AppError(ErrInvalidProcCall, QStringLiteral("Proprietà o metodo non supportati dall'oggetto"), kModule);
}

void setEditorValue(QWidget* w, const QString& v) {
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le->setText(v);
    if (auto* tdb = qobject_cast<controls::TDBCombo*>(w)) return tdb->setText_(v);
    if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->setEditText(v);
    if (auto* lst = qobject_cast<controls::TDBList*>(w)) return lst->setText_(v);
    if (auto* lw = qobject_cast<QListWidget*>(w)) {
        // The first of several equal entries is taken; a text not in the list leaves no current
        // item.
        const auto found = lw->findItems(v, Qt::MatchExactly);
        lw->setCurrentItem(found.isEmpty() ? nullptr : found.first());
        return;
    }
    throw AppError(ErrInvalidProcCall, QStringLiteral("Proprietà o metodo non supportati dall'oggetto"), kModule);
}

// The caret of an editor that has one.
int editorSelStart(QWidget* w) {
    // With a selection its start counts as the caret. A field whose whole text is selected gives
    // 0, so in TextEdit Left goes to the previous cell although the cursor may stand at the end.
    if (auto* le = qobject_cast<QLineEdit*>(w)) return le->hasSelectedText() ? le->selectionStart() : le->cursorPosition();
    if (auto* tdb = qobject_cast<controls::TDBCombo*>(w)) return tdb->SelStart();
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit()) return cb->lineEdit()->cursorPosition();
    return 0;
}

} // namespace

grdComm::grdComm(QObject* parent) : QObject(parent) { InstallControlFormats(); }

grdComm::~grdComm() = default;

FlexGrid* grdComm::grid() const {
    if (!m_grid) throw AppError::objectNotSet();
    return m_grid;
}

// =======================================================================================
// Binding

void grdComm::InitGrid(FlexGrid* v_Grid, qint16 v_nROw, const QString& v_capt, const QString& v_FmtS, qint32 p_LftC,
                       qint32 p_LftP, qint32 p_TopP, qint32 p_RHMn) {
    if (!v_Grid) throw AppError::objectNotSet();
    // Without this a second InitGrid on the same grid would connect each signal twice, and the
    // owner would hear each event twice.
    if (m_grid) disconnect(m_grid, nullptr, this, nullptr);
    // A grid has one controller: the one bound before (a window lays its grid out anew
    // with a new controller) no longer hears it.
    const auto previous = v_Grid->property(BoundController).value<QPointer<QObject>>();
    // The pointer is null when the earlier controller was destroyed; Qt dropped its connections
    // then.
    if (previous && previous != this) disconnect(v_Grid, nullptr, previous, nullptr);
    v_Grid->setProperty(BoundController, QVariant::fromValue(QPointer<QObject>(this)));
    m_grid = v_Grid;
    FlexGrid* g = v_Grid;
    connect(g, &FlexGrid::Click, this, &grdComm::grdComm_Click);
    connect(g, &FlexGrid::DblClick, this, &grdComm::grdComm_DblClick);
    connect(g, &FlexGrid::EnterCell, this, &grdComm::grdComm_EnterCell);
    connect(g, &FlexGrid::GotFocus, this, &grdComm::grdComm_GotFocus);
    connect(g, &FlexGrid::KeyDown, this, &grdComm::grdComm_KeyDown);
    connect(g, &FlexGrid::KeyPress, this, &grdComm::grdComm_KeyPress);
    connect(g, &FlexGrid::LeaveCell, this, &grdComm::grdComm_LeaveCell);
    connect(g, &FlexGrid::LostFocus, this, &grdComm::grdComm_LostFocus);
    connect(g, &FlexGrid::RowColChange, this, &grdComm::grdComm_RowColChange);
    connect(g, &FlexGrid::Scroll, this, &grdComm::grdComm_Scroll);

    // The limit counts heading rows too: 10 with one heading row leaves room for 9 records. Zero
    // means no limit to AppdRiga and InseRiga.
    m_maxRows = v_nROw;
    m_lftC = p_LftC;
    m_capt = v_capt;
    m_rhMn = p_RHMn > MinRowHeight ? p_RHMn : MinRowHeight;
    m_lftP = p_LftP;
    m_topP = p_TopP;
    g->setFormatString(v_FmtS);
    // Only the first row below the headings gets its height here, if there is one. Rows added
    // later get it where they are added.
    if (g->FixedRows() < g->Rows()) g->setRowHeight(g->FixedRows(), m_rhMn);
    letEventsRun();
    // Set after the yield, so whatever a handler did to these permissions while the events ran is
    // overridden. An owner that forbids something does so after InitGrid.
    m_canDelete = m_canInsert = m_canAppend = true;
}

// =======================================================================================
// Relays of the grid's events

void grdComm::markRow(int row, bool on) {
    FlexGrid* g = grid();
    // Rows out of range are passed over, so callers may hand in a remembered row that has since
    // been deleted.
    if (row < 0 || row >= g->Rows() || g->Cols() < 1) return;
    g->setTextMatrix(row, 0, on ? Marker : QString());
}

// While a drawing guard lives the current cell is moved only to format it, and events let in
// between could start handlers on a half drawn grid.
void grdComm::yieldUnlessDrawing() {
    if (!drawing()) letEventsRun();
}

void grdComm::grdComm_Click() {
    guarded(kModule, QStringLiteral("grdComm_Click"), [&] { Q_EMIT Click(); });
}

void grdComm::grdComm_DblClick() {
    guarded(kModule, QStringLiteral("grdComm_DblClick"), [&] { Q_EMIT DblClick(); });
}

void grdComm::grdComm_Scroll() {
    if (drawing()) return;
    guarded(kModule, QStringLiteral("grdComm_Scroll"), [&] { Q_EMIT Scroll(); });
}

void grdComm::grdComm_EnterCell() {
    guarded(kModule, QStringLiteral("grdComm_EnterCell"), [&] {
        yieldUnlessDrawing();
        const int row = grid()->Row();
        // The mark is set even while drawing; only the signal is held back. It stands before the
        // signal, so the owner's handler finds the row marked.
        if (row >= grid()->FixedRows()) markRow(row, true);
        if (!drawing()) Q_EMIT EnterCell();
    });
}

void grdComm::grdComm_GotFocus() {
    guarded(kModule, QStringLiteral("grdComm_GotFocus"), [&] {
        letEventsRun();
        const int row = grid()->Row();
        if (row >= grid()->FixedRows()) markRow(row, true);
        Q_EMIT GotFocus();
    });
}

void grdComm::grdComm_LeaveCell() {
    guarded(kModule, QStringLiteral("grdComm_LeaveCell"), [&] {
        yieldUnlessDrawing();
        // The row is read after the yield, since handlers run by it may have moved the current
        // cell.
        markRow(grid()->Row(), false);
        if (!drawing()) Q_EMIT LeaveCell();
    });
}

// No yield here: the grid loses the focus while a press on another control is being
// delivered, and that control must get its press before anything else runs.
void grdComm::grdComm_LostFocus() {
    guarded(kModule, QStringLiteral("grdComm_LostFocus"), [&] {
        markRow(grid()->Row(), false);
        Q_EMIT LostFocus();
    });
}

// Turns the grid's cell changes into row changes: the signal goes out only when the row differs
// from the last one seen.
void grdComm::grdComm_RowColChange() {
    guarded(kModule, QStringLiteral("grdComm_RowColChange"), [&] {
        FlexGrid* g = grid();
        const int row = g->Row();
        // A move from row 3, column 1 to row 3, column 2 ends here. So does the second call when
        // TextEdit calls this after a move the grid has already reported, which keeps the owner
        // from hearing it twice.
        if (row == m_lastRow) return;
        if (m_lastRow < g->Rows()) markRow(m_lastRow, false);
        // Kept before the signal goes out, so that a nested call for the same row returns at once.
        m_lastRow = row;
        if (row < g->FixedRows()) return;
        markRow(row, true);
        if (!drawing()) Q_EMIT RowColChange();
    });
}

// Insert and Delete are tried as row operations first. A key that did its work is set to 0 and not
// relayed; one that was refused goes to the owner like the others.
void grdComm::grdComm_KeyDown(int& KeyCode, int& Shift) {
    guarded(kModule, QStringLiteral("grdComm_KeyDown"), [&] {
        FlexGrid* g = grid();
        if (KeyCode == controls::vbKeyInsert) {
            const int before = g->Rows();
            InseRiga();
            // InseRiga returns nothing, so the row count tells whether it inserted: it stays the
            // same when the list is full, the owner forbids it or the current row is a heading.
            if (g->Rows() > before) {
                g->setCol(m_lftC);
                Q_EMIT RowInserted();
                KeyCode = 0;
                return;
            }
        } else if (KeyCode == controls::vbKeyDelete) {
            // The row count would not do here, because deleting the only record empties its row
            // and keeps it. The permission is read again since a handler of the deletion may have
            // withdrawn it, and then the key is relayed.
            if (deleteRow() && m_canDelete) {
                Q_EMIT RowDeleted();
                KeyCode = 0;
                return;
            }
        }
        Q_EMIT KeyDown(KeyCode, Shift);
    });
}

void grdComm::grdComm_KeyPress(int& KeyAscii) {
    guarded(kModule, QStringLiteral("grdComm_KeyPress"), [&] {
        FlexGrid* g = grid();
        // Return goes to the next row, or appends one from the last row. It is used up in both
        // cases, so the owner's KeyPress does not get it.
        if (KeyAscii == controls::vbKeyReturn) {
            const int before = g->Rows();
            AppdRiga();
            if (g->Rows() > before) {
                g->setCol(m_lftC);
                // Set again because the owner's handlers inside AppdRiga may have moved the
                // current cell.
                g->setRow(g->Rows() - 1);
                g->ShowCell(g->Row(), g->Col());
                Q_EMIT RowAppended();
            }
            KeyAscii = 0;
            return;
        }
        Q_EMIT KeyPress(KeyAscii);
    });
}

// =======================================================================================
// Editors

QPoint grdComm::cellOrigin(QWidget* editor) const {
    FlexGrid* g = grid();
    const QRect cell = g->cellRect(g->Row(), g->Col());
    QWidget* container = editor->parentWidget();
    // In a shared parent the offsets simply add up: a grid at (10, 20) with a cell at (50, 30)
    // inside it gives (60, 50). An editor without a parent is placed the same way.
    if (container == g->parentWidget() || !container) return g->pos() + cell.topLeft();
    // An editor in another container needs the trip through screen coordinates, since the two
    // parents have different origins.
    return container->mapFromGlobal(g->mapToGlobal(cell.topLeft()));
}

// Each step is guarded by itself, so that an editor that cannot take the focus is still shown and
// the row still marked.
void grdComm::showEditor(QWidget* editor) {
    ignoring([&] {
        editor->setVisible(true);
        editor->raise();
    });
    ignoring([&] { editor->setFocus(Qt::OtherFocusReason); });
    ignoring([&] { letEventsRun(); });
    // Giving the focus to the editor makes the grid lose it, and grdComm_LostFocus takes the mark
    // away. It is put back once those events are over.
    ignoring([&] { markRow(grid()->Row(), true); });
}

// Opens the editor over the current cell as its kind asks. For most kinds Return (13) and the
// space (32) start from the cell's content, a printable key replaces it and other control keys do
// nothing. The radio buttons in v_Opts serve only the FME kind.
void grdComm::GridEdit(QWidget* v_edit, int& KeyAscii, const QList<QRadioButton*>& v_Opts) {
    if (!v_edit) return;
    const QString kind = editKind(v_edit);
    FlexGrid* g = nullptr;
    ignoring([&] { g = grid(); });
    if (!g) return;
    // True until read, so that a grid whose rows cannot be read is treated as not editable.
    bool fixedRow = true;
    ignoring([&] { fixedRow = g->Row() < g->FixedRows(); });
    if (fixedRow) return;
    const QRect cell = [&] {
        QRect r;
        ignoring([&] { r = g->cellRect(g->Row(), g->Col()); });
        return r;
    }();
    QPoint origin;
    ignoring([&] { origin = cellOrigin(v_edit); });
    const auto cellText = [&] {
        QString t;
        ignoring([&] { t = g->Text(); });
        return t;
    };

    if (kind == QLatin1String("TXT")) {
        ignoring([&] { v_edit->setGeometry(QRect(origin, cell.size())); });
        bool typed = false;
        if (KeyAscii == 13 || KeyAscii == 32) {
            // the text as the cell shows it (a stored backtick is an apostrophe)
            ignoring([&] { setEditorValue(v_edit, shownText(cellText())); });
        } else if (KeyAscii < 33) {
            // The editor has been placed by now but stays hidden.
            return;
        } else {
            QString mask;
            if (auto* box = qobject_cast<controls::edtCampo*>(v_edit)) mask = box->InputMask();
            // This may change the caller's KeyAscii as well, as it is passed by reference. An
            // editor other than edtCampo has no mask and keeps the key as typed.
            MaskKey(KeyAscii, mask);
            // A refused key opens the editor empty; a field holds the typed character as
            // it is, unformatted, until the edit is committed.
            const QString typedText = KeyAscii != 0 ? QString(QChar(KeyAscii)) : QString();
            ignoring([&] {
                if (auto* box = qobject_cast<controls::edtCampo*>(v_edit)) box->setTypedText(typedText);
                else setEditorValue(v_edit, typedText);
            });
            typed = true;
        }
        showEditor(v_edit);
        // Done after showEditor, since taking the focus can move the caret. After a typed 7 the
        // caret stands at 1 and the next digit follows it; without deselect() a selection would be
        // overwritten. An empty editor gets 0.
        if (typed) {
            ignoring([&] {
                auto* le = qobject_cast<QLineEdit*>(v_edit);
                if (!le) throw AppError::typeMismatch();
                le->setCursorPosition(std::min<int>(1, int(le->text().size())));
                le->deselect();
            });
        }
        return;
    }
    if (kind == QLatin1String("CMB")) {
        // A combo takes the width of the cell but keeps its own height.
        ignoring([&] { v_edit->setGeometry(QRect(origin, QSize(cell.width(), v_edit->height()))); });
        auto* cb = qobject_cast<QComboBox*>(v_edit);
        if (KeyAscii == 13 || KeyAscii == 32) {
            ignoring([&] { SeleCombo(cb, cellText()); });
        } else if (KeyAscii < 33) {
            return;
        } else {
            // A typed letter picks the first entry that begins with it, or none.
            ignoring([&] { SeleCombo(cb, QString(QChar(KeyAscii))); });
        }
        showEditor(v_edit);
        return;
    }
    if (kind == QLatin1String("TDB") || kind == QLatin1String("LST")) {
        // These lists only move to the cell and keep their own size.
        ignoring([&] { v_edit->move(origin); });
        if (KeyAscii == 13 || KeyAscii == 32) {
            ignoring([&] { setEditorValue(v_edit, cellText()); });
        } else if (KeyAscii < 33) {
            return;
        } else {
            ignoring([&] { setEditorValue(v_edit, QString(QChar(KeyAscii))); });
        }
        showEditor(v_edit);
        return;
    }
    if (kind == QLatin1String("FME")) {
        ignoring([&] { v_edit->move(origin); });
        // Return stops here too, unlike in the other kinds: a frame opens with the space alone.
        if (KeyAscii < 32) return;
        int code = KeyAscii;
        const QString text = cellText();
        // The space stands for the choice already in the cell, of which the first character is the
        // tag to look for.
        if (!text.isEmpty() && code == 32) code = text.at(0).unicode();
        // Folds small letters to capitals by their Latin-1 codes: s, 115, becomes S, 83, and è,
        // 232, becomes È, 200. Code 247 is left out because it is the division sign, and 255
        // because its capital does not lie 32 below.
        if ((code >= 97 && code <= 122) || (code >= 224 && code <= 254 && code != 247)) code -= 32;
        QString ch = QString(QChar(code));
        // Cleared first, so that AggiGrid cannot write the choice of an earlier edit when no
        // option matches now.
        controls::setTag(v_edit, QString());
        QRadioButton* chosen = nullptr;
        for (QRadioButton* opt : v_Opts) {
            ignoring([&] {
                // Only options standing directly in this frame count, so a list that also holds
                // those of other frames does no harm.
                if (!opt || opt->parentWidget() != v_edit) return;
                // With nothing in the cell to look for, the first option of the frame lends its
                // own tag and so is the one chosen. Of several options with the same tag the last
                // one wins.
                if (ch == QLatin1String(" ")) ch = controls::tagOf(opt);
                if (controls::tagOf(opt) == ch) {
                    opt->setChecked(true);
                    controls::setTag(v_edit, controls::tagOf(opt));
                    chosen = opt;
                }
            });
        }
        ignoring([&] { letEventsRun(); });
        // A letter that belongs to no option changes nothing in the grid and shows no frame.
        if (!chosen) return;
        // Only the space opens the frame, with the focus on the chosen option. A letter is written
        // at once: with options S and N, typing n puts N in the cell and no editor appears.
        if (KeyAscii == 32) {
            ignoring([&] {
                v_edit->setVisible(true);
                v_edit->raise();
            });
            ignoring([&] { chosen->setFocus(Qt::OtherFocusReason); });
            ignoring([&] { letEventsRun(); });
            ignoring([&] { markRow(g->Row(), true); });
        } else {
            ignoring([&] { g->setText_(controls::tagOf(chosen)); });
        }
        return;
    }
    if (kind == QLatin1String("CHK")) {
        ignoring([&] {
            // Centred in the cell: a box 20 wide in a cell 60 wide starts 20 from its left edge. A
            // box wider than the cell sticks out on both sides.
            const int left = origin.x() + (cell.width() - v_edit->width()) / 2;
            const int top = origin.y() + (cell.height() - v_edit->height()) / 2;
            v_edit->move(left, top);
        });
        showEditor(v_edit);
        // The box is shown before the key is looked at, so Return opens it with its value as it
        // was.
        if (KeyAscii < 32) return;
        ignoring([&] {
            auto* box = qobject_cast<QCheckBox*>(v_edit);
            if (!box) throw AppError::typeMismatch();
            const int value = controls::checkValue(box);
            switch (KeyAscii) {
            // The space turns 1 into 0 and any other state into 1. S and Y tick the box, N clears
            // it, and other keys leave it alone.
            case ' ': controls::setCheckValue(box, value == 1 ? 0 : 1); break;
            case 'S':
            case 's':
            case 'Y':
            case 'y': controls::setCheckValue(box, 1); break;
            case 'N':
            case 'n': controls::setCheckValue(box, 0); break;
            default: break;
            }
        });
    }
}

// Passes a key through the first character of the mask, the only one looked at. An empty mask lets
// the key through unchanged; GridEdit takes a resulting 0 as a refusal.
void grdComm::MaskKey(int& KeyAscii, const QString& mask) {
    if (mask.isEmpty()) return;
    KeyAscii = controls::maskKey(KeyAscii, mask.at(0));
}

// Selects the first entry that begins with the text, whatever the case. The selection is cleared
// before the search, so an empty text or one without a match leaves nothing selected.
void grdComm::SeleCombo(QComboBox* combo, const QString& text) {
    if (!combo) throw AppError::objectNotSet();
    combo->setCurrentIndex(-1);
    if (text.isEmpty()) return;
    const QString wanted = text.toUpper().trimmed();
    const int n = combo->count();
    for (int i = 0; i < n && i <= 32767; ++i) {
        // Each entry is cut to the length of the text before trimming. With "ro", the entry Roma
        // is cut to Ro and matches. "ro " keeps three characters, so Roma gives ROM and fails,
        // while "Ro 1" gives RO and matches.
        if (combo->itemText(i).left(text.size()).toUpper().trimmed() == wanted) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Writes the editor's value into the current cell and hides the editor. A hidden one counts as
// given up, which is why TextEdit hides it before moving the focus on Escape. A CHK editor is
// neither written nor hidden here.
void grdComm::AggiGrid(QWidget* v_edit) {
    if (!v_edit || v_edit->isHidden()) return;
    const QString kind = editKind(v_edit);
    if (kind == QLatin1String("CHK")) return;
    ignoring([&] {
        if (kind == QLatin1String("TXT")) {
            // an edit that leaves the text as the cell showed it leaves the cell as it was
            const QString typed = editorValue(v_edit);
            // A stored l`uva is shown as l'uva; writing the shown text back without a change would
            // lose the backtick.
            if (typed != shownText(grid()->Text())) grid()->setText_(typed);
        } else if (kind == QLatin1String("TDB") || kind == QLatin1String("LST")) {
            grid()->setText_(editorValue(v_edit));
        } else if (kind == QLatin1String("CMB")) {
            grid()->setText_(editorValue(v_edit).trimmed());
        } else if (kind == QLatin1String("FME")) {
            // The tag of the frame holds the choice, as GridEdit left it there.
            grid()->setText_(controls::tagOf(v_edit));
        }
    });
    // A step of its own, so the editor goes away even when writing the value failed.
    ignoring([&] { v_edit->setVisible(false); });
}

// Acts on a key pressed in an open editor: commits, gives up, or moves to the neighbouring cell. A
// key that has no meaning for this kind of editor returns without effect, and eventFilter then
// leaves it to the editor.
void grdComm::TextEdit(QWidget* v_edit, int KeyCode, int Shift) {
    Q_UNUSED(Shift);
    if (!v_edit) throw AppError::objectNotSet();
    const QString kind = editKind(v_edit);
    FlexGrid* g = grid();
    const bool isChk = kind == QLatin1String("CHK");
    const bool isList = kind == QLatin1String("TDB") || kind == QLatin1String("CMB") || kind == QLatin1String("LST");
    // Taking the focus from the editor starts the owner's handlers that commit it, and the yield
    // lets queued ones finish. A move made before this would put the value into the new cell, as
    // AggiGrid writes to the current one.
    const auto focusGrid = [&] {
        g->setFocus(Qt::OtherFocusReason);
        letEventsRun();
    };
    switch (KeyCode) {
    case controls::vbKeyReturn:
        // The editor is still visible when it loses the focus, so AggiGrid can write its value.
        // Escape below goes the other way round and the value is dropped.
        focusGrid();
        if (!isChk) v_edit->setVisible(false);
        return;
    case controls::vbKeyEscape:
        if (!isChk) v_edit->setVisible(false);
        g->setFocus(Qt::OtherFocusReason);
        return;
    case controls::vbKeyLeft:
    case controls::vbKeyRight: {
        const bool left = KeyCode == controls::vbKeyLeft;
        // In a frame the arrows are left to the radio buttons.
        if (kind == QLatin1String("FME")) return;
        if (kind == QLatin1String("TXT") || kind == QLatin1String("TDB")) {
            const int pos = editorSelStart(v_edit);
            // Inside the text an arrow moves the caret. With abc, Left leaves the cell only from
            // position 0 and Right only from position 3.
            if (left ? pos > 0 : pos < int(editorValue(v_edit).size())) return;
        }
        // A combo gives the focus back even at the outermost column, where the next line ends the
        // move.
        if (kind == QLatin1String("CMB")) focusGrid();
        if (left ? g->Col() <= g->FixedCols() : g->Col() >= g->Cols() - 1) return;
        focusGrid();
        g->setCol(g->Col() + (left ? -1 : 1));
        g->ShowCell(g->Row(), g->Col());
        // Sent directly, because grdComm_RowColChange drops a move that stays in the same row.
        Q_EMIT RowColChange();
        return;
    }
    case controls::vbKeyUp:
        // Lists use Up and Down to walk through their own entries.
        if (isList) return;
        if (g->Row() <= g->FixedRows()) return;
        focusGrid();
        g->setRow(g->Row() - 1);
        g->ShowCell(g->Row(), g->Col());
        // Called by hand so that the marks and the owner's signal follow the move; if the grid has
        // reported it by now, the call ends at once.
        grdComm_RowColChange();
        return;
    case controls::vbKeyDown:
        if (isList) return;
        if (g->Row() < g->Rows() - 1) {
            focusGrid();
            g->setRow(g->Row() + 1);
            g->ShowCell(g->Row(), g->Col());
            grdComm_RowColChange();
            return;
        }
        if (g->Rows() < m_maxRows && m_canAppend) {
            // Commit first (the owner's focus handlers), then the new row, then the move.
            focusGrid();
            g->setRows(g->Rows() + 1);
            g->setRowHeight(g->Rows() - 1, m_rhMn);
            // The row must exist in the grid first. This gives it key 0 and default cell values
            // before the owner's handlers see it.
            Redim_Bkmk(g->Rows() - 1);
            g->setRow(g->Rows() - 1);
            g->ShowCell(g->Row(), g->Col());
            grdComm_RowColChange();
            Q_EMIT RowAppended();
            return;
        }
        // Reached on the last row when the limit is met or appending is forbidden.
        MsgBox(QStringLiteral("Fine dell'elenco."), MsgButtons::OKOnly, MsgIcon::Exclamation, productName());
        return;
    case controls::vbKeyDelete:
        // The choice is emptied before the focus moves, so what gets committed is the empty text.
        // In the other kinds Delete stays an ordinary editing key.
        if (kind == QLatin1String("CMB")) {
            if (auto* cb = qobject_cast<QComboBox*>(v_edit)) cb->setCurrentIndex(-1);
            focusGrid();
            v_edit->setVisible(false);
        }
        return;
    default: return;
    }
}

// Watches the editor and the widgets inside it, since the inner field of a combo gets the keys
// itself; each part leads back to the whole editor. Parts already known are skipped, so a second
// call only adds children created since the first.
void grdComm::AttachEditor(QWidget* editor) {
    if (!editor) return;
    QList<QWidget*> parts{editor};
    parts += editor->findChildren<QWidget*>();
    for (QWidget* w : parts) {
        if (m_editorOf.contains(w)) continue;
        m_editorOf.insert(w, editor);
        w->installEventFilter(this);
    }
}

bool grdComm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    // The map gives the editor as a whole, which is what TextEdit tells the kind of by its name.
    QWidget* editor = m_editorOf.value(watched);
    if (!editor) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    const int code = controls::vbKeyCode(e);
    if (code == 0) return false;
    guarded(kModule, QStringLiteral("TextEdit"), [&] { TextEdit(editor, code, controls::vbShift(e)); });
    // Used up in each case, or a dialog could also press its default button or close.
    if (code == controls::vbKeyReturn || code == controls::vbKeyEscape) return true;
    QWidget* focus = QApplication::focusWidget();
    const bool stillIn = !editor->isHidden() && focus && (focus == editor || editor->isAncestorOf(focus));
    // A key that closed the editor or moved the focus out of it is used up, so the editor does not
    // act on it as well. While the focus stays inside, as when Left moves the caret, the key goes
    // on to the widget.
    return !stillIn;
}

// =======================================================================================
// Rows, row keys and cell arrays

qint32 grdComm::gridCols() const { return grid()->Cols(); }

// Rows have no upper limit, since the arrays grow to meet them. Columns do, because each row of a
// cell array is MaxCols wide.
void grdComm::checkCell(qint32 r, qint32 c) {
    if (r < 0 || c < 0 || c >= MaxCols) throw AppError::subscript();
}

// Gives a row its defaults: key 0, numbers 0, editable, blank type. Only the key array is checked
// for length, so callers bring the cell arrays to this row first.
void grdComm::resetRow(qint32 r) {
    if (r < 0 || r >= qint32(m_bkmk.size())) throw AppError::subscript();
    m_bkmk[size_t(r)] = 0;
    const qint32 cols = gridCols();
    if (cols > MaxCols) throw AppError::subscript();
    for (qint32 c = 0; c < cols; ++c) {
        m_niRig[size_t(r)][size_t(c)] = 0;
        m_niCol[size_t(r)][size_t(c)] = 0;
        m_niEdt[size_t(r)][size_t(c)] = true;
        m_niTip[size_t(r)][size_t(c)] = QLatin1Char(' ');
    }
}

// Sets the row extent of the key array and of the four cell arrays to 0..lastRow, keeping
// the rows that remain; every new row starts as a reset row.
void grdComm::growRows(qint32 lastRow) {
    const size_t old = m_bkmk.size();
    const size_t n = size_t(lastRow) + 1;
    m_bkmk.resize(n, 0);
    m_niRig.resize(n, CellRow16{});
    m_niCol.resize(n, CellRow16{});
    m_niEdt.resize(n, CellRowB{});
    m_niTip.resize(n, CellRowC{});
    // New rows start zeroed, which would make their cells not editable; the reset sets that right.
    for (size_t r = old; r < n; ++r) resetRow(qint32(r));
}

// Makes sure the arrays reach a row without touching the rows they have (an owner that
// never sized them gets reset rows and an empty list of deleted keys).
void grdComm::ensureRows(qint32 lastRow) {
    // Reaches at least as far as the key array, so that no cell array stays shorter than the keys.
    const qint32 extent = std::max<qint32>(lastRow, qint32(m_bkmk.size()) - 1);
    growOne(m_niRig, extent, 0);
    growOne(m_niCol, extent, 0);
    growOne(m_niEdt, extent, true);
    growOne(m_niTip, extent, QLatin1Char(' '));
    if (qint32(m_bkmk.size()) <= extent) m_bkmk.resize(size_t(extent) + 1, 0);
    // deleteRow looks at the last entry of this list, so it must hold at least one.
    if (m_dBmk.empty()) m_dBmk.push_back(0);
}

template <class Arr>
void grdComm::growOne(Arr& a, qint32 lastRow, typename Arr::value_type::value_type resetValue) {
    const size_t old = a.size();
    const size_t n = size_t(lastRow) + 1;
    // Only ever lengthens an array; rows that are there keep their values.
    if (n <= old) return;
    a.resize(n, typename Arr::value_type{});
    // Only the columns the grid has now get the default. Later ones keep zero, which means not
    // editable, so the columns are to be set before the rows are sized.
    const qint32 cols = std::min<qint32>(gridCols(), MaxCols);
    for (size_t r = old; r < n; ++r)
        for (qint32 c = 0; c < cols; ++c) a[r][size_t(c)] = resetValue;
}

// Sizes the keys and the cell arrays to rows 0 to nrow. Rows that remain keep their values, except
// nrow itself, which is reset even when it existed before: after Redim_Bkmk(4) row 4 has key 0. So
// it is meant for a last row that is new.
void grdComm::Redim_Bkmk(qint32 nrow) {
    if (nrow < 0) throw AppError::subscript();
    const size_t n = size_t(nrow) + 1;
    if (m_bkmk.size() > n) {
        m_bkmk.resize(n);
        m_niRig.resize(std::min(m_niRig.size(), n));
        m_niCol.resize(std::min(m_niCol.size(), n));
        m_niEdt.resize(std::min(m_niEdt.size(), n));
        m_niTip.resize(std::min(m_niTip.size(), n));
    }
    // Arrays that grew on their own may be longer or shorter: bring all five to 0..nrow.
    growOne(m_niRig, nrow, 0);
    growOne(m_niCol, nrow, 0);
    growOne(m_niEdt, nrow, true);
    growOne(m_niTip, nrow, QLatin1Char(' '));
    m_niRig.resize(n);
    m_niCol.resize(n);
    m_niEdt.resize(n);
    m_niTip.resize(n);
    m_bkmk.resize(n, 0);
    resetRow(nrow);
}

// Starts the bookkeeping over the grid's present rows. Rows before the last keep what the arrays
// held, and the list of deleted keys returns to its empty state, a single 0. A grid without rows
// fails with a subscript error.
void grdComm::InitBkmk() {
    Redim_Bkmk(grid()->Rows() - 1);
    m_dBmk.assign(1, 0);
}

// Adds a row to the grid, then to the arrays, whose new size is taken from the grid's row count.
// The row limit is left to the caller.
void grdComm::AddNewRw() {
    FlexGrid* g = grid();
    g->setRows(g->Rows() + 1);
    Redim_Bkmk(g->Rows() - 1);
    g->setRowHeight(g->Rows() - 1, m_rhMn);
}

qint32 grdComm::bkmk(qint32 c_riga) {
    if (c_riga < 0) throw AppError::subscript();
    // Reading past the end adds rows: with 3 rows, asking for row 5 makes 6 and gives 0.
    if (c_riga >= qint32(m_bkmk.size())) Redim_Bkmk(c_riga);
    return m_bkmk[size_t(c_riga)];
}

void grdComm::setbkmk(qint32 c_riga, qint32 vNewValue) {
    if (c_riga < 0) throw AppError::subscript();
    // Growing resets this row in the cell arrays too and cuts off any rows they had beyond it. For
    // a row past the end, the key therefore has to be set before its cell values.
    if (c_riga >= qint32(m_bkmk.size())) Redim_Bkmk(c_riga);
    m_bkmk[size_t(c_riga)] = vNewValue;
}

// Gives the last index, not a count: 0 both for the empty list, whose one entry is 0, and for a
// single key; 1 for two keys. A caller tells the first two apart by the value of entry 0.
qint32 grdComm::n_dbmk() const {
    if (m_dBmk.empty()) throw AppError::subscript();
    return qint32(m_dBmk.size()) - 1;
}

qint32 grdComm::dBmk(qint32 c_riga) {
    if (c_riga < 0) throw AppError::subscript();
    // Entries added to reach the index are 0, the value that stands for no key.
    if (c_riga >= qint32(m_dBmk.size())) m_dBmk.resize(size_t(c_riga) + 1, 0);
    return m_dBmk[size_t(c_riga)];
}

void grdComm::setdBmk(qint32 c_riga, qint32 vNewValue) {
    if (c_riga < 0) throw AppError::subscript();
    if (c_riga >= qint32(m_dBmk.size())) m_dBmk.resize(size_t(c_riga) + 1, 0);
    m_dBmk[size_t(c_riga)] = vNewValue;
}

// Makes a table of one number for each cell, all 0, as wide as the grid is now. Inserting and
// deleting rows do not shift it.
void grdComm::InitBkRC() {
    FlexGrid* g = grid();
    m_bkrcCols = g->Cols();
    m_bkrc.assign(size_t(std::max(0, g->Rows())), std::vector<qint32>(size_t(m_bkrcCols), 0));
}

qint32 grdComm::BkRC(qint32 c_riga, qint32 c_colo) {
    if (c_riga < 0 || c_colo < 0) throw AppError::subscript();
    if (c_riga >= qint32(m_bkrc.size())) {
        // Rows may be added only while the grid has as many columns as at InitBkRC. A table made
        // for 5 columns fails here once the grid has 6.
        if (gridCols() != m_bkrcCols) throw AppError::subscript();
        m_bkrc.resize(size_t(c_riga) + 1, std::vector<qint32>(size_t(m_bkrcCols), 0));
    }
    if (c_colo >= m_bkrcCols) throw AppError::subscript();
    return m_bkrc[size_t(c_riga)][size_t(c_colo)];
}

void grdComm::setBkRC(qint32 c_riga, qint32 c_colo, qint32 vNewValue) {
    // Called for its checks and for the growth that makes the next line's element exist.
    BkRC(c_riga, c_colo);
    m_bkrc[size_t(c_riga)][size_t(c_colo)] = vNewValue;
}

// Checks the indexes, lengthens this one array as needed and gives the element itself. The
// reference holds only until the array grows again. The other arrays stay as they are, so their
// lengths can differ until Redim_Bkmk or ensureRows.
template <class Arr>
typename Arr::value_type::value_type& grdComm::niCell(Arr& a, qint32 c_riga, qint32 c_colo,
                                                     typename Arr::value_type::value_type resetValue) {
    checkCell(c_riga, c_colo);
    growOne(a, c_riga, resetValue);
    return a[size_t(c_riga)][size_t(c_colo)];
}

// The cell numbers are kept in 16 bits: 32767 passes, 40000 raises an overflow error instead of
// being stored as another value.
static qint16 checked16(qint32 v) {
    if (v < -32768 || v > 32767) throw AppError::overflow();
    return qint16(v);
}

qint16 grdComm::ni_rig(qint32 c_riga, qint32 c_colo) { return niCell(m_niRig, c_riga, c_colo, 0); }
void grdComm::setni_rig(qint32 c_riga, qint32 c_colo, qint32 v) { niCell(m_niRig, c_riga, c_colo, 0) = checked16(v); }
qint16 grdComm::ni_col(qint32 c_riga, qint32 c_colo) { return niCell(m_niCol, c_riga, c_colo, 0); }
void grdComm::setni_col(qint32 c_riga, qint32 c_colo, qint32 v) { niCell(m_niCol, c_riga, c_colo, 0) = checked16(v); }
bool grdComm::ni_edt(qint32 c_riga, qint32 c_colo) { return niCell(m_niEdt, c_riga, c_colo, true); }
void grdComm::setni_edt(qint32 c_riga, qint32 c_colo, bool v) { niCell(m_niEdt, c_riga, c_colo, true) = v; }

QString grdComm::ni_tip(qint32 c_riga, qint32 c_colo) {
    return QString(niCell(m_niTip, c_riga, c_colo, QLatin1Char(' ')));
}

// One character is kept: the first of a longer text, a blank for the empty one.
void grdComm::setni_tip(qint32 c_riga, qint32 c_colo, const QString& v) {
    niCell(m_niTip, c_riga, c_colo, QLatin1Char(' ')) = v.isEmpty() ? QChar(QLatin1Char(' ')) : v.at(0);
}

// Goes to the next row or, from the last one, appends a row while the limit allows; at the limit
// it does nothing.
void grdComm::AppdRiga() {
    Q_EMIT BeforeAppendRow();
    // Read after the signal, so that the owner's handler can still forbid the row.
    if (!m_canAppend) return;
    FlexGrid* g = grid();
    if (g->Row() < g->Rows() - 1) {
        markRow(g->Row(), false);
        g->setRow(g->Row() + 1);
        // Skipped when the grid has only fixed columns, where no free column exists to go to.
        if (g->FixedCols() < g->Cols()) g->setCol(g->FixedCols());
        markRow(g->Row(), true);
        g->ShowCell(g->Row(), g->Col());
        return;
    }
    if (g->Rows() < m_maxRows || m_maxRows == 0) {
        markRow(g->Row(), false);
        AddNewRw();
        g->setRow(g->Rows() - 1);
        g->setCol(m_lftC);
        markRow(g->Row(), true);
        g->ShowCell(g->Row(), g->Col());
        Q_EMIT AfterAppendRow(); // only once a row was appended
    }
}

// Opens an empty row at the current one by moving it and those below down by one. The signal comes
// before the permission test, so its handler can refuse.
void grdComm::InseRiga() {
    Q_EMIT BeforeInsertRow();
    if (!m_canInsert) return;
    FlexGrid* g = grid();
    if (m_maxRows > 0 && g->Rows() >= m_maxRows) {
        MsgBox(QStringLiteral("Impossibile aggiungere righe!\r\nL'elenco è pieno"), MsgButtons::OKCancel,
               MsgIcon::Information, m_capt);
        return;
    }
    const qint32 row = g->Row();
    if (row < g->FixedRows()) return; // a heading row is not a place for a record
    const qint32 cols = g->Cols();
    // Tested before anything changes, so that a grid too wide for the cell arrays is left as it
    // was.
    if (cols > MaxCols) throw AppError::subscript();
    // An owner that never sized the arrays would otherwise have no rows to shift.
    ensureRows(g->Rows() - 1);
    g->setRows(g->Rows() + 1);
    g->setRowHeight(g->Rows() - 1, m_rhMn);
    Redim_Bkmk(g->Rows() - 1);
    // From the bottom up, so that each row is copied before it is overwritten. Inserting at row 2
    // of a grid with rows 0 to 3 copies 3 to 4, then 2 to 3, and empties 2.
    for (qint32 r = g->Rows() - 1; r >= row + 1; --r) {
        m_bkmk[size_t(r)] = m_bkmk[size_t(r - 1)];
        for (qint32 c = 0; c < cols; ++c) {
            m_niRig[size_t(r)][size_t(c)] = m_niRig[size_t(r - 1)][size_t(c)];
            m_niCol[size_t(r)][size_t(c)] = m_niCol[size_t(r - 1)][size_t(c)];
            m_niEdt[size_t(r)][size_t(c)] = m_niEdt[size_t(r - 1)][size_t(c)];
            m_niTip[size_t(r)][size_t(c)] = m_niTip[size_t(r - 1)][size_t(c)];
        }
        // Fixed columns are not shifted; headings and the row mark in such a column belong to the
        // position, not to the record.
        for (qint32 c = g->FixedCols(); c < cols; ++c) g->setTextMatrix(r, c, g->TextMatrix(r - 1, c));
    }
    for (qint32 c = g->FixedCols(); c < cols; ++c) g->setTextMatrix(row, c, QString());
    resetRow(row);
    Q_EMIT AfterInsertRow();
}

void grdComm::CancRiga() { deleteRow(); }

// The Delete key's row operation; true when a row was deleted or the last one emptied.
bool grdComm::deleteRow() {
    Q_EMIT BeforeDeleteRow();
    // Lets queued work of the owner's handlers finish, as it may withdraw the permission read
    // next.
    letEventsRun();
    if (!m_canDelete) return false;
    FlexGrid* g = grid();
    if (g->FixedRows() >= g->Rows()) return false;
    const qint32 row = g->Row();
    if (row < g->FixedRows()) return false; // a heading row is not a record
    const qint32 cols = g->Cols();
    if (cols > MaxCols) throw AppError::subscript();
    ensureRows(g->Rows() - 1);
    // Read before the shift overwrites it. Only a key above 0 is remembered; a row with key 0 goes
    // without a trace.
    const qint32 key = m_bkmk[size_t(row)];
    if (key > 0) {
        // The first key takes the place of the starting 0, later ones are added: deleting keys 12
        // and 15 turns (0) into (12) and then (12, 15).
        if (m_dBmk.back() <= 0) m_dBmk.back() = key;
        else m_dBmk.push_back(key);
    }
    // From the top down, the reverse of InseRiga. Deleting row 2 of rows 0 to 4 copies 3 to 2,
    // then 4 to 3, and empties 4.
    for (qint32 r = row; r <= g->Rows() - 2; ++r) {
        m_bkmk[size_t(r)] = m_bkmk[size_t(r + 1)];
        for (qint32 c = 0; c < cols; ++c) {
            m_niRig[size_t(r)][size_t(c)] = m_niRig[size_t(r + 1)][size_t(c)];
            m_niCol[size_t(r)][size_t(c)] = m_niCol[size_t(r + 1)][size_t(c)];
            m_niEdt[size_t(r)][size_t(c)] = m_niEdt[size_t(r + 1)][size_t(c)];
            m_niTip[size_t(r)][size_t(c)] = m_niTip[size_t(r + 1)][size_t(c)];
        }
        for (qint32 c = g->FixedCols(); c < cols; ++c) g->setTextMatrix(r, c, g->TextMatrix(r + 1, c));
    }
    for (qint32 c = g->FixedCols(); c < cols; ++c) g->setTextMatrix(g->Rows() - 1, c, QString());
    resetRow(g->Rows() - 1);
    // One row is kept below the headings. A sole record is thus emptied in place, and the result
    // is still true.
    if (g->Rows() > g->FixedRows() + 1) g->setRows(g->Rows() - 1);
    // Cut to the rows left in the grid, so that a row added later does not meet old values.
    const size_t n = size_t(g->Rows());
    m_bkmk.resize(n);
    m_niRig.resize(n);
    m_niCol.resize(n);
    m_niEdt.resize(n);
    m_niTip.resize(n);
    Q_EMIT AfterDeleteRow();
    return true;
}

// =======================================================================================
// Properties, cell format and geometry

qint32 grdComm::Col() const { return grid()->Col(); }
void grdComm::setCol(qint32 v) { grid()->setCol(v); }
qint32 grdComm::Row() const { return grid()->Row(); }
void grdComm::setRow(qint32 v) { grid()->setRow(v); }

void grdComm::SetFocus() {
    FlexGrid* g = grid();
    if (!g->isHidden()) g->setFocus(Qt::OtherFocusReason);
}

// Goes to the first editable cell, searching row by row from the top left, or to the first free
// cell when none is editable. Rows the arrays did not reach are added as editable.
void grdComm::PrimCell() {
    FlexGrid* g = grid();
    if (g->FixedRows() >= g->Rows() || g->FixedCols() >= g->Cols()) return;
    int row = g->FixedRows(), col = g->FixedCols();
    // ni_edt throws from column MaxCols on, so the search ends before it.
    const int lastCol = std::min(g->Cols(), MaxCols) - 1;
    // A function of its own, so that one return leaves both loops.
    [&] {
        for (int r = g->FixedRows(); r < g->Rows(); ++r)
            for (int c = g->FixedCols(); c <= lastCol; ++c)
                if (ni_edt(r, c)) {
                    row = r;
                    col = c;
                    return;
                }
    }();
    g->setCurrentCell(row, col);
    g->ShowCell(row, col);
    SetFocus();
}

void grdComm::Move(float v_left, float v_top, float v_width, float v_height) {
    ignoring([&] { grid()->Move(v_left, v_top, v_width, v_height); });
}

float grdComm::Left() const { return float(grid()->Left()); }
void grdComm::setLeft(float v) { grid()->setLeft(v); }
float grdComm::Top() const { return float(grid()->Top()); }
void grdComm::setTop(float v) { grid()->setTop(v); }
float grdComm::Height() const { return float(grid()->Height()); }
void grdComm::setHeight(float v) { grid()->setHeight(v); }
float grdComm::Width() const { return float(grid()->Width()); }
void grdComm::setWidth(float v) { grid()->setWidth(v); }

float grdComm::ColWidth(qint32 index) const { return float(grid()->ColWidth(index)); }
void grdComm::setColWidth(qint32 index, float v) {
    // An exact half goes to the even number: 2.5 becomes 2 and 3.5 becomes 4. A failure of the
    // grid leaves the width as it is.
    ignoring([&] { grid()->setColWidth(index, roundEven(v)); });
}

float grdComm::ColHeight(qint32 index) const { return float(grid()->RowHeight(index)); }
void grdComm::setColHeight(qint32 index, float v) {
    ignoring([&] { grid()->setRowHeight(index, roundEven(v)); });
}

qint32 grdComm::FixedRows() const { return grid()->FixedRows(); }
void grdComm::setFixedRows(qint32 v) {
    FlexGrid* g = grid();
    // The grid is made to keep a row below the fixed ones: asking for 2 in a grid of 2 rows first
    // makes it 3.
    if (v >= g->Rows()) g->setRows(v + 1);
    g->setFixedRows(v);
}

qint32 grdComm::FixedCols() const { return grid()->FixedCols(); }
void grdComm::setFixedCols(qint32 v) {
    FlexGrid* g = grid();
    // The same for columns: at least one stays free.
    if (v >= g->Cols()) g->setCols(v + 1);
    g->setFixedCols(v);
}

qint32 grdComm::Rows() const { return grid()->Rows(); }
void grdComm::setRows(qint32 v) { grid()->setRows(v); }
qint32 grdComm::Cols() const { return grid()->Cols(); }
void grdComm::setCols(qint32 v) { grid()->setCols(v); }

QString grdComm::TextMatrix(qint32 v_row, qint32 v_col) const { return grid()->TextMatrix(v_row, v_col); }
void grdComm::setTextMatrix(qint32 v_row, qint32 v_col, const QString& v) { grid()->setTextMatrix(v_row, v_col, v); }

qint32 grdComm::MergeCells() const { return grid()->MergeCells(); }
void grdComm::setMergeCells(qint32 v) { grid()->setMergeCells(v); }
bool grdComm::MergeRow(qint32 index) const { return grid()->MergeRow(index); }
void grdComm::setMergeRow(qint32 index, bool v) { grid()->setMergeRow(index, v); }
bool grdComm::MergeCol(qint32 index) const { return grid()->MergeCol(index); }
void grdComm::setMergeCol(qint32 index, bool v) { grid()->setMergeCol(index, v); }
qint16 grdComm::ColAlignment(qint32 index) const { return qint16(grid()->ColAlignment(index)); }
void grdComm::setColAlignment(qint32 index, qint16 v) { grid()->setColAlignment(index, v); }
qint16 grdComm::CellAlignment() const { return qint16(grid()->CellAlignment()); }
void grdComm::setCellAlignment(qint16 v) { grid()->setCellAlignment(v); }
QString grdComm::Text() const { return grid()->Text(); }
void grdComm::setText(const QString& v) { grid()->setText_(v); }
QWidget* grdComm::Container() const { return grid()->parentWidget(); }

// Writes and formats one cell, which stays the current cell afterwards. An empty font name and a
// size or width of 0 leave the grid's own; the other settings are applied as given.
void grdComm::CellFrmt(qint32 f_riga, qint32 f_colo, const QString& v_Text, const QString& v_frmt, qint16 v_alin,
                       bool v_Bold, bool v_Ital, bool v_Strk, bool v_Undl, qint32 v_Frcl, qint32 v_Bkcl,
                       const QString& v_fNam, double v_fSiz, double v_fWid) {
    FlexGrid* g = grid();
    // Keeps the moves to the cell from reaching the owner as EnterCell, LeaveCell or RowColChange.
    DrawGuard quiet(this);
    g->setRow(f_riga);
    g->setCol(f_colo);
    g->setCellAlignment(v_alin);
    g->setCellFontBold(v_Bold);
    g->setCellFontItalic(v_Ital);
    if (!v_fNam.isEmpty()) g->setCellFontName(v_fNam);
    if (v_fSiz != 0) g->setCellFontSize(float(v_fSiz));
    g->setCellFontStrikeThrough(v_Strk);
    g->setCellFontUnderline(v_Undl);
    if (v_fWid != 0) g->setCellFontWidth(float(v_fWid));
    g->setCellForeColor(v_Frcl);
    g->setCellBackColor(v_Bkcl);
    g->setText_(v_frmt.isEmpty() ? v_Text : Format(Value(v_Text), v_frmt));
}

// Makes the column the current one, because the grid gives the left edge of the current cell only.
// On a failure the answer is 0.
qint32 grdComm::ColLeft(qint32 index) {
    qint32 result = 0;
    ignoring([&] {
        FlexGrid* g = grid();
        g->setCol(index);
        result = roundEven(g->Left() + g->CellLeft());
    });
    return result;
}

// Adds up heights down to row index, in the container's coordinates. With the grid at 10, one
// heading row of 20, TopRow 3, index 5 and rows of 15 it gives 10 + 20 + 30 = 60. A row scrolled
// off above gives the edge below the headings.
qint32 grdComm::ColTop(qint32 index) const {
    double result = 0;
    ignoring([&] {
        FlexGrid* g = grid();
        result = roundEven(g->Top());
        for (qint32 r = 0; r < g->FixedRows(); ++r) result += g->RowHeight(r);
        for (qint32 r = g->TopRow(); r < index; ++r) result += g->RowHeight(r);
    });
    return roundEven(result);
}

qint32 grdComm::ColPos(qint32 index) const { return roundEven(grid()->Left() + grid()->ColPos(index)); }
qint32 grdComm::RowPos(qint32 index) const { return roundEven(grid()->Top() + grid()->RowPos(index)); }
qint32 grdComm::TopRow() const { return grid()->TopRow(); }
void grdComm::setTopRow(qint32 v) { grid()->setTopRow(v); }

qint32 grdComm::NumVisibleRows() const {
    FlexGrid* g = grid();
    double h = g->Height();
    for (qint32 r = 0; r < g->FixedRows(); ++r) h -= g->RowHeight(r);
    // Counts as if each row had the minimum height, rounding to the nearest: 80 left over for rows
    // of 15 gives 5, and 85 gives 6.
    return roundEven(h / double(m_rhMn > 0 ? m_rhMn : MinRowHeight));
}

// Leaves column 0 as the current column, whatever it was before.
void grdComm::SelectRow(qint32 index) {
    FlexGrid* g = grid();
    g->setRow(index);
    g->setRowSel(index);
    g->setCol(0);
    g->setColSel(g->Cols() - 1);
}

void grdComm::ScrollToRow(qint32 lRow) {
    FlexGrid* g = grid();
    // Row 0 and rows past the end are passed over in silence.
    if (lRow <= 0 || lRow > g->Rows() - 1) return;
    g->setRow(lRow);
    // The row is read back from the grid, as handlers of the move may have changed it.
    SelectRow(g->Row());
    g->setTopRow(g->Row());
}

} // namespace fer
