#pragma once
// A small grid window that owns a grdComm the way the system's grid windows do: the grid,
// one hidden in-cell editor per edited column on the same container, the controller's
// events handled by the window, one row record per grid row kept in step with the grid,
// and a save that deletes the keys in dBmk, updates the rows with a key and inserts the
// others. Grid windows copy this pattern.
#include "common/grdComm.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/edtCampo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVector>
#include <QWidget>

namespace fer::test {

class frmDemo : public QWidget {
    Q_OBJECT
public:
    // Columns of the grid.
    enum Column { ColMark = 0, ColNume, ColCodi, ColDesc, ColImpo, ColStat, ColAtti, ColTipo, ColCaus, ColCount };

    // The window's record of one grid row.
    struct Riga {
        qint32 key = 0; // the record's key, 0 for a row added here
        QString codice, descrizione, importo, stato, tipo, causale;
        bool attivo = false;
    };

    explicit frmDemo(qint16 maxRows = 9999, QWidget* parent = nullptr);

    // Fills the grid with the records, then an empty row (the owners' loading pattern).
    void LoadRows(const QList<Riga>& rows);

    // What a save would write.
    struct SavePlan {
        QList<qint32> deleted;
        QList<qint32> updated;
        int inserted = 0;
    };
    SavePlan PlanSave();

    controls::FlexGrid* grdDemo;
    controls::edtCampo* txtCodi; // letters, made capitals, at most 4
    controls::edtCampo* txtDesc; // any text
    controls::edtCampo* txtImpo; // amounts
    controls::OptionFrame* fmeStat;
    QList<QRadioButton*> optStat; // tagged "S" and "N"
    QCheckBox* chkAtti;
    QComboBox* cmbTipo;
    controls::TDBCombo* TDBCaus;
    QStandardItemModel causali;
    grdComm* clsGrid;

    QVector<QWidget*> aEdit;  // the editor of each column (none where the column is not edited)
    QVector<Riga> aRighe;     // the record of each grid row
    QString Oper;             // edit mode: "" idle, "M" changed
    bool readOnly = false;    // a defined year: no edits, no row operations
    bool refuseDelete = false; // the delete confirmation answers No
    QStringList events;       // the controller's events in the order they came

private:
    void clsGrid_KeyPress(int& KeyAscii);
    void clsGrid_DblClick();
    void Commit();
    void DispNume();
    QWidget* editorOf(int col) const { return col >= 0 && col < aEdit.size() ? aEdit.at(col) : nullptr; }

    int m_savedRow = 0;
};

} // namespace fer::test
