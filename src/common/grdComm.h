#pragma once
// The editable-grid controller that every grid window owns, one per grid.
//
// The grid shows text only. Editing happens in the window's own controls, the in-cell
// editors, kept hidden on the same container as the grid: the controller lays the editor
// of the current column over the current cell when the user starts typing (GridEdit),
// copies its value back into the cell (AggiGrid) and turns the keys of an open editor into
// moves between cells (TextEdit). The kind of an editor comes from the first three letters
// of its object name: "TXT" a formatted field (edtCampo, or any line edit), "CMB" a combo
// box, "TDB" a list combo (TDBCombo), "LST" a list (TDBList), "FME" a frame of option
// buttons (its value is its Tag), "CHK" a check box; any other name is no editor.
//
// The controller also marks the current row with ">>" in column 0 (a real cell text), turns
// the grid's Insert, Delete and Enter keys into row operations that keep a record key per
// row (`bkmk`), the keys of deleted rows (`dBmk`) and four per-cell arrays in step with the
// grid, and relays the grid's events as its own signals.
//
// How a window uses it (see the demo window of the tests):
//
//     clsGrid = new grdComm(this);
//     clsGrid->InitGrid(GRDNota, 9999, caption, "    |N.|<Descrizione|>Importo", 2, 0, 0, 0);
//     clsGrid->setCanInsertRow(false);                  // vetoes the window never lifts
//     clsGrid->setRows(clsGrid->FixedRows() + 1);       // load: one row per record, then
//     clsGrid->InitBkmk();                              //   an empty last row
//     for (record) { TextMatrix(Rows-1, c) = ...; setbkmk(Rows-1, key); AddNewRw(); }
//     clsGrid->AttachEditor(txtGrid);                   // editor keys go to TextEdit
//     connect(clsGrid, &grdComm::KeyPress, ...  GridEdit(aEdit[Col()], KeyAscii));
//     connect(clsGrid, &grdComm::DblClick, ... GridEdit(aEdit[Col()], 32));
//     connect(clsGrid, &grdComm::LeaveCell / GotFocus / Scroll, ... commit: when the editor
//         of the current column is visible, AggiGrid(it), then read TextMatrix(Row, Col));
//     Before* handlers set the matching Can* flag on every call.
//
// Cell moves made while drawing (CellFrmt, or the owner's own moves inside a DrawGuard)
// keep the marker in step but raise no events: they are not the user moving, so they
// never start the owner's commit a second time.
//
// Failures: GridEdit and AggiGrid skip a step that fails; the relays of the grid's events
// (and the editor keys of AttachEditor) report a failure through ErrHndl under "grdComm";
// every other member lets fer::AppError reach the caller.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <vector>

class QComboBox;
class QRadioButton;
class QWidget;

namespace fer {

namespace controls {
class FlexGrid;
}

class grdComm : public QObject {
    Q_OBJECT
public:
    explicit grdComm(QObject* parent = nullptr);
    ~grdComm() override;

    static constexpr int MaxCols = 100; // columns of the per-cell arrays
    static constexpr int MinRowHeight = 315;

    // ---- binding and editing ----
    void InitGrid(controls::FlexGrid* v_Grid, qint16 v_nROw, const QString& v_capt, const QString& v_FmtS,
                  qint32 p_LftC, qint32 p_LftP, qint32 p_TopP, qint32 p_RHMn);
    // Handles a key pressed in the open editor.
    void TextEdit(QWidget* v_edit, int KeyCode, int Shift = 0);
    // Opens the editor on the current cell for a typed key (the mask filter may set it to 0).
    void GridEdit(QWidget* v_edit, int& KeyAscii, const QList<QRadioButton*>& v_Opts = {});
    void GridEdit(QWidget* v_edit, int&& KeyAscii, const QList<QRadioButton*>& v_Opts = {}) {
        int k = KeyAscii;
        GridEdit(v_edit, k, v_Opts);
    }
    // Commits a visible editor into the current cell and hides it.
    void AggiGrid(QWidget* v_edit);
    // Sends the keys of an editor (and of its option buttons or inner fields) to TextEdit;
    // Enter and Esc stop there, as do the keys that moved the focus out of the editor. A
    // window that attaches an editor does not call TextEdit from its own key handlers.
    void AttachEditor(QWidget* editor);

    // ---- row keys and cell arrays ----
    void InitBkmk();
    void InitBkRC();
    qint32 bkmk(qint32 c_riga);
    void setbkmk(qint32 c_riga, qint32 vNewValue);
    qint32 BkRC(qint32 c_riga, qint32 c_colo);
    void setBkRC(qint32 c_riga, qint32 c_colo, qint32 vNewValue);
    void DispArrw() {}
    void Redim_Bkmk(qint32 nrow);
    void AddNewRw();
    void AppdRiga();
    void InseRiga();
    void CancRiga();
    qint32 n_dbmk() const;
    qint32 dBmk(qint32 c_riga);
    void setdBmk(qint32 c_riga, qint32 vNewValue);
    qint32 MaxRows() const { return m_maxRows; }
    void setMaxRows(qint32 v) { m_maxRows = v; }

    void CellFrmt(qint32 f_riga, qint32 f_colo, const QString& v_Text, const QString& v_frmt, qint16 v_alin,
                  bool v_Bold, bool v_Ital, bool v_Strk, bool v_Undl, qint32 v_Frcl, qint32 v_Bkcl,
                  const QString& v_fNam, double v_fSiz, double v_fWid);

    bool CanDeleteRow() const { return m_canDelete; }
    void setCanDeleteRow(bool on) { m_canDelete = on; }
    bool CanInsertRow() const { return m_canInsert; }
    void setCanInsertRow(bool on) { m_canInsert = on; }
    bool CanAppendRow() const { return m_canAppend; }
    void setCanAppendRow(bool on) { m_canAppend = on; }

    // ---- grid properties (sizes in twips) ----
    qint32 Col() const;
    void setCol(qint32 v);
    qint32 Row() const;
    void setRow(qint32 v);
    void SetFocus();
    // Where the user starts on a grid just filled: the first cell of the data rows that may be
    // edited (ni_edt), or the first data cell when none may, made current, scrolled into view,
    // and the grid focused (in a window not shown yet: the grid has the focus once it shows).
    void PrimCell();
    void Move(float v_left, float v_top, float v_width, float v_height);
    float Left() const;
    void setLeft(float v);
    float Top() const;
    void setTop(float v);
    float Height() const;
    void setHeight(float v);
    float ColWidth(qint32 index) const;
    void setColWidth(qint32 index, float v);
    float ColHeight(qint32 index) const;
    void setColHeight(qint32 index, float v);
    qint32 FixedRows() const;
    void setFixedRows(qint32 v);
    qint32 FixedCols() const;
    void setFixedCols(qint32 v);
    qint32 Rows() const;
    void setRows(qint32 v);
    qint32 Cols() const;
    void setCols(qint32 v);
    QString TextMatrix(qint32 v_row, qint32 v_col) const;
    void setTextMatrix(qint32 v_row, qint32 v_col, const QString& v);
    float Width() const;
    void setWidth(float v);
    qint32 MergeCells() const;
    void setMergeCells(qint32 v);
    bool MergeRow(qint32 index) const;
    void setMergeRow(qint32 index, bool v);
    bool MergeCol(qint32 index) const;
    void setMergeCol(qint32 index, bool v);
    qint16 ColAlignment(qint32 index) const;
    void setColAlignment(qint32 index, qint16 v);
    qint16 CellAlignment() const;
    void setCellAlignment(qint16 v);
    QString Text() const;
    void setText(const QString& v);
    qint32 ColLeft(qint32 index);
    qint32 ColTop(qint32 index) const;
    QWidget* Container() const;

    // ---- per-cell arrays ----
    qint16 ni_rig(qint32 c_riga, qint32 c_colo);
    void setni_rig(qint32 c_riga, qint32 c_colo, qint32 vNewValue);
    qint16 ni_col(qint32 c_riga, qint32 c_colo);
    void setni_col(qint32 c_riga, qint32 c_colo, qint32 vNewValue);
    bool ni_edt(qint32 c_riga, qint32 c_colo);
    void setni_edt(qint32 c_riga, qint32 c_colo, bool vNewValue);
    QString ni_tip(qint32 c_riga, qint32 c_colo);
    void setni_tip(qint32 c_riga, qint32 c_colo, const QString& vNewValue);

    // ---- positions ----
    qint32 ColPos(qint32 index) const;
    qint32 RowPos(qint32 index) const;
    qint32 TopRow() const;
    void setTopRow(qint32 v);
    qint32 NumVisibleRows() const;
    void SelectRow(qint32 index);
    void ScrollToRow(qint32 lRow);

    // ---- the rest ----
    // The bound grid (fails with "object not set" before InitGrid).
    controls::FlexGrid* grid() const;
    QString Capt() const { return m_capt; }
    qint32 LftC() const { return m_lftC; }
    qint32 RHMn() const { return m_rhMn; }
    qint32 LastRow() const { return m_lastRow; }

    // Moves of the current cell made while a guard lives keep the marker but raise no
    // events to the owner.
    class DrawGuard {
    public:
        explicit DrawGuard(grdComm* g) : m_g(g) { ++m_g->m_drawing; }
        ~DrawGuard() { --m_g->m_drawing; }
        DrawGuard(const DrawGuard&) = delete;
        DrawGuard& operator=(const DrawGuard&) = delete;

    private:
        grdComm* m_g;
    };
    bool drawing() const { return m_drawing > 0; }

    // The key filter of the first typed key: the mask's first letter decides.
    static void MaskKey(int& KeyAscii, const QString& mask);
    // Selects the first item of a combo box that starts with a text (none when no item does).
    static void SeleCombo(QComboBox* combo, const QString& text);

Q_SIGNALS:
    void Click();
    void DblClick();
    void RowDeleted();
    void RowInserted();
    void RowAppended();
    void KeyDown(int& KeyCode, int& Shift);
    void KeyPress(int& KeyAscii);
    void LeaveCell();
    void EnterCell();
    void AfterDeleteRow();
    void AfterInsertRow();
    void AfterAppendRow();
    void BeforeDeleteRow();
    void BeforeInsertRow();
    void BeforeAppendRow();
    void GotFocus();
    void LostFocus();
    void Scroll();
    void RowColChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using CellRow16 = std::array<qint16, MaxCols>;
    using CellRowB = std::array<bool, MaxCols>;
    using CellRowC = std::array<QChar, MaxCols>;

    // Relays of the grid's events.
    void grdComm_Click();
    void grdComm_DblClick();
    void grdComm_EnterCell();
    void grdComm_GotFocus();
    void grdComm_KeyDown(int& KeyCode, int& Shift);
    void grdComm_KeyPress(int& KeyAscii);
    void grdComm_LeaveCell();
    void grdComm_LostFocus();
    void grdComm_RowColChange();
    void grdComm_Scroll();

    void markRow(int row, bool on);
    void yieldUnlessDrawing();
    bool deleteRow();
    void resetRow(qint32 r);
    void ensureRows(qint32 lastRow);
    void growRows(qint32 lastRow);
    qint32 gridCols() const;
    static void checkCell(qint32 r, qint32 c);
    template <class Arr>
    void growOne(Arr& a, qint32 lastRow, typename Arr::value_type::value_type resetValue);
    template <class Arr>
    typename Arr::value_type::value_type& niCell(Arr& a, qint32 c_riga, qint32 c_colo,
                                                 typename Arr::value_type::value_type resetValue);
    QPoint cellOrigin(QWidget* editor) const;
    void showEditor(QWidget* editor);

    QPointer<controls::FlexGrid> m_grid;
    QString m_capt;
    qint32 m_maxRows = 0;
    qint32 m_lftC = 0;
    qint32 m_rhMn = 0;
    qint32 m_lftP = 0;
    qint32 m_topP = 0;
    qint32 m_lastRow = 0;
    bool m_canDelete = false;
    bool m_canInsert = false;
    bool m_canAppend = false;
    int m_drawing = 0;

    std::vector<qint32> m_bkmk;
    std::vector<qint32> m_dBmk;
    std::vector<std::vector<qint32>> m_bkrc;
    qint32 m_bkrcCols = 0;
    std::vector<CellRow16> m_niRig;
    std::vector<CellRow16> m_niCol;
    std::vector<CellRowB> m_niEdt;
    std::vector<CellRowC> m_niTip;

    QHash<QObject*, QPointer<QWidget>> m_editorOf; // an editor's widgets -> the editor
};

} // namespace fer
