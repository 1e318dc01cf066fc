#pragma once
// What the four grid windows of the reclassification archive share: the grid under its
// controller with the hidden amount editor `txtNota(0)`, the bottom strip (Conferma,
// Annulla, Esci, the two-line help), the edit mode, the stop request of a running save,
// the save prompt on closing, the commit of an edited amount, the panels' value labels
// and the progress window of loads and saves.
//
// A window derives from it, builds its own panel, choosers and cell combos, and answers
// the hooks below. While a save runs the window takes no other edit, no close and no
// second save; Annulla stays live to stop it.
#include "common/EditModes.h"
#include "common/ListSources.h"
#include "common/grdComm.h"
#include "reclass/spRicl.h"
#include "reclass/spRiclList.h"

#include <QPointer>
#include <QVector>
#include <QWidget>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;

namespace fer {


class frmProg;

// A caption that does not fit its width is shown in a smaller font (down to seven points)
// rather than cut.
void FitFont(QLabel* l);

namespace controls {
class FlexGrid;
class TDBCombo;
class edtCampo;
} // namespace controls

class frmRiclGrid : public QWidget {
    Q_OBJECT
public:
    ~frmRiclGrid() override;

    QString x_Form = QStringLiteral("0");
    QString Oper; // "" idle, "M" changed
    bool fAnnu = false;

    grdComm* clsGrid = nullptr;
    controls::FlexGrid* GRDNota = nullptr;
    controls::edtCampo* txtNota = nullptr; // txtNota(0)
    QPushButton* cmdConf = nullptr;
    QPushButton* cmdAnnu = nullptr;
    QPushButton* cmdEsci = nullptr;
    QLabel* lblHelp = nullptr;
    QVector<QWidget*> aEdit;

    // The save prompt: in the idle mode Yes without asking; else "Confermi le Modifiche?"
    // and, on Yes, the save. `saved` tells whether a save asked for succeeded.
    int ConfRicl(bool* saved = nullptr);
    // The save prompt before the rows shown are left (closing, another item or table
    // chosen): true when they may go, their changes saved or dropped; false on Annulla or
    // when the save asked for failed.
    bool mayLeave();
    bool writing() const { return m_writing; }
    // The size the window is drawn for: the main window's cascade and tiles start from it.
    QSize sizeHint() const override { return m_designSize; }
    bool readOnly() const;

protected:
    // `name` the window's name, `literal` its caption after the product name, `menu` the
    // main window's item that opens it.
    frmRiclGrid(const QString& name, const QString& literal, const QString& menu, QWidget* parent);

    // Binds the controller to the grid with the format string; `fixedRows` header rows.
    void initGrid(const QString& format, int fixedRows, int cols);
    // Rows are neither inserted, deleted nor appended: every grid row keeps its record.
    void fixRows();
    // The size the window is drawn for, in twips (it opens at it when not filling the main window).
    void setDesignSize(double width, double height);
    // The width of a sample text in the window's font, in twips.
    int textWidth(const char* sample) const;
    // A description box of the current row (white, blue text, border, wrapped).
    QLabel* descriptionBox(QWidget* parent, int index, double left, double top, double width, double height);
    // Empties the panel's figures and the description boxes.
    void clearPanel();
    // The header cells of row `row`, centred.
    void setHeaders(int row, const QStringList& captions);
    // The header rows and the given columns merge their equal neighbours.
    void mergeHeaders(std::initializer_list<int> columns);
    // A totals frame of the panel (bold caption), hidden until its quadro is chosen.
    QGroupBox* totalsFrame(const QString& title, int index, double left, double top, double width, double height);
    // The grid's top-left corner in twips; the grid fills the rest of the window above the
    // strip (less `margin`).
    void placeGrid(double left, double top, double margin);

    // ---- hooks of each window ----
    // Starts an edit of the current cell for a key (Space for a double click).
    virtual void EditRicl(int& key) = 0;
    // Commits the visible editor of the current cell into the grid and the record.
    virtual void AggiRicl() = 0;
    // The check and the save of the rows held; true when the rows were written.
    virtual bool WritRicl() = 0;
    // Annulla: the window's load routine.
    virtual void Reload() = 0;
    // The panel of the current row.
    virtual void DispPanel() = 0;
    // The window's choosers, disabled while a save runs.
    virtual QList<QWidget*> choosers() const { return {}; }
    // Each activation of the window (its first show included): the lists that other
    // windows may have changed are read again.
    virtual void Activate() {}

    // The editor of the current cell when an edit may start there: the window not
    // read-only, the cursor on a data row up to `lastRow`, the column with an editor.
    QWidget* cellEditor(int lastRow) const;
    // The editor open on the current cell, or nullptr.
    QWidget* openedEditor() const;
    // The editor open on a data row (up to `lastRow`) to commit; one open off the data
    // rows is closed without storing (nullptr then, as when none is open).
    QWidget* editorToCommit(int lastRow);
    // A text refused in a combo: the message, the combo given back `restore` when there is
    // one, shown and focused again.
    void refuseText(controls::TDBCombo* combo, const QString& message, const QString* restore = nullptr);
    // After a load: the cursor on the first data row at `col` with its panel (when the
    // load found rows), then the idle mode.
    void showFirstRow(bool found, int col);

    // Opens the editor of the current column for a key, remembering the value it opens
    // with; sets the mode "M".
    void openEditor(QWidget* editor, int& key);
    // The value of the amount editor, committed into the current cell: `value` keeps its
    // decimals when the editor was confirmed unchanged. False (after a message) when the
    // text is no amount.
    bool commitAmount(Currency& value);
    // Hides an open editor without storing its text (closing, resizing).
    void dropEditor();
    QWidget* currentEditor() const;

    // Runs the check of the `rowCount` rows, when the window has one, under the progress
    // window, and shows each of its messages (OK goes on, Cancel stops at its row, brought
    // forward); then saves under the progress window. True when the rows were written.
    // The keys of the rows written go into `save.written`. After a save stopped by Annulla
    // the window's load routine runs; after a failed one the changes stay pending; when
    // the stored rows changed since the window read them, nothing is written, the user is
    // told and the window's load routine runs.
    bool runSave(const std::function<QList<QuadIssue>()>& check, int rowCount, RiclSave& save,
                 const QString& progressText);
    // Brings a data row (index from the first data row) forward with the marker.
    void bringForward(int dataRow);

    // The help line: the move hint and either the edit hint or the read-only notice.
    void showHelp(const QString& editHint);
    // A message titled with the window's caption.
    int say(const QString& text, int buttons, int icon) const;

    // Progress of a load or a save (nothing when no row). The window is shown on screen
    // before the caller goes on, unless `waitOnScreen` is false (it then comes with the
    // next event processing).
    void progressStart(const QString& text, int count, bool waitOnScreen = true);
    void progressStep(int position);
    void progressEnd();
    Progress progressOf(const QString& text);

    // A combo's list from entries (its source kept in `source`).
    static void fillCombo(controls::TDBCombo* combo, std::unique_ptr<TDBUbnd_Array>& source, const ListEntries& entries,
                          int columns);
    static controls::TDBCombo* makeCombo(QWidget* parent, const QString& name, double widthTwips, int columns);
    // A value box of the panels (white, blue text, border, right-aligned).
    static QLabel* valueLabel(QWidget* parent, const QString& name, double left, double top);
    static QLabel* caption(QWidget* parent, const QString& text, double left, double top, double width = 1215,
                           bool bold = false, bool right = false);
    // An amount shown by the amount format; a remainder is blue up to one unit, else red.
    static QString amount(Currency c);
    static void showRemainder(QLabel* label, Currency c);
    static QString amountFormat();

    QAction* menuItem() const;
    void setIdle();
    void setChanged();
    // Commits the open cell (AggiRicl); the window is changed when a cell reads otherwise.
    void commitCell();
    QStringList gridTexts() const;
    void closeWindow();

    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_name;
    QString m_caption;
    QString m_menu;

private:
    void cmdConf_Click();
    void cmdAnnu_Click();
    void unload();
    SaveOutcome WritRicl_(RiclSave& save, const QString& progressText);

    QWidget* m_picCntr = nullptr;
    PendingChanges* m_pending = nullptr;
    double m_gridLeft = 120, m_gridTop = 0, m_gridMargin = 0;
    bool m_writing = false;
    bool m_unloaded = false;
    bool m_activationHooked = false;
    bool m_choosersHooked = false;
    QSize m_designSize;
    QString m_startText; // the text the amount editor opened with
    std::unique_ptr<frmProg> m_prog;
};

// The grid windows whose rows are account rows (`RigaRicl`): the account, CEE item and
// principal table windows.
class frmRiclAccounts : public frmRiclGrid {
    Q_OBJECT
public:
    QVector<RigaRicl> aRicl; // by grid row; the header rows' slots stay empty
    int nRicl = 0;           // the last grid row that holds a record

protected:
    using frmRiclGrid::frmRiclGrid;

    int fixed() const { return clsGrid->FixedRows(); }
    // The records of the data rows, in grid order.
    QVector<RigaRicl> dataRows() const;
    // Empties grid and records: one blank data row, no record.
    void clearRows();
    // Fills the grid with loaded rows (their keys and the stored set they come from kept
    // for the next save); `writeRow` writes the cells of one grid row from its record.
    void fillRows(const QVector<RigaRicl>& rows, const RiclSet& set);
    virtual void writeRow(int r) = 0;
    // The check and the save of the records; true when written.
    bool saveRows(RiclCheck kind, const QString& progressText);
    // The five description boxes of a row: account, CEE item, quadro, table, row.
    static QStringList rowTexts(const RigaRicl& r);
    // The data rows and the index among them of the first row of the account under the
    // cursor (-1 on a header row); `boxes`, when given, the five description boxes of the
    // current row, filled.
    int currentAccount(QVector<RigaRicl>& rows, QLabel* const* boxes = nullptr) const;
    // The notes row typed in column `col` of row `r`: its description, or none (0, with the
    // account's description when `accountText`, else empty) after "Riga Errata!" when the
    // row has no title.
    void commitRiga(int r, int col, const QString& text, bool accountText);

    QList<qint64> m_loaded;
    RiclSet m_set; // the stored set of the rows shown, as read
};

} // namespace fer
