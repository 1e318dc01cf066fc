#pragma once
// "Conti d'Ordine": the memorandum accounts of the open year's chart of accounts with
// their taxonomy links, one grid row per account, the link of the current row in the
// panel below. Nothing is written until Conferma, which saves the whole grid in one
// transaction and reloads it.
//
// Failures: the load, the save and the closing prompt let fer::AppError reach the handler
// that called them (the menu command, the buttons' guarded handlers); the cell commit
// reports through ErrHndl under "frmBilM" / "AggiBCEE".
#include "chart/spOrdi.h"
#include "common/EditModes.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
class NameBox;
class edtCampo;
class OptionFrame;
} // namespace controls

class frmOrdi : public QWidget {
    Q_OBJECT
public:
    // Columns of the grid.
    enum Column { ColMark = 0, ColNume, ColCont, ColDesc, ColIdTa, ColOper, ColDeTa, ColCount };

    // Loads the window: registers it under `xForm` with `menuItem`, the main window's item
    // that opened it (disabled while it is open), and reads the accounts.
    explicit frmOrdi(const QString& xForm, QAction* menuItem = nullptr, QWidget* parent = nullptr);
    ~frmOrdi() override;

    QString x_Form;

    void LeggOrdi();
    // The grid made of `rows` (as LeggOrdiRows gives them), the mode empty.
    void mostraRighe(const QVector<RigaOrdi>& rows);
    void DispOrdi();
    void AggiBCEE();
    void PuliTass();
    // Saves the grid and reloads it; false when nothing was written (the stored accounts
    // changed since the grid read them, or another save holds the connection: the user is
    // told, and after a change the grid shows the stored accounts).
    bool WritOrdi();
    int ConfOrdi();

    const QString& mode() const { return m_oper; }
    grdComm* clsOrdi() const { return m_cls; }
    // The grid's rows as the save would write them.
    QVector<RigaOrdi> rows() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Form_Load();
    // The edit mode after an edit or a command: "M" while typing or changed since read.
    void changed();
    bool changedSinceRead() const;
    void cmdTass_Click(int index);
    void optFlds_Click(int index);
    void cmdConf_Click();
    void layoutPanel();
    void gridHelp();

    QPointer<QAction> m_menuItem;
    controls::FlexGrid* m_grid;
    controls::edtCampo* m_txtGrid;
    QWidget* m_picCntr;
    QGroupBox* m_fmeTass;
    QPushButton* m_cmdTass[2];
    controls::NameBox* m_txtTass;
    controls::OptionFrame* m_fmeOper;
    QRadioButton* m_opt[2];
    QComboBox* m_cmbVers;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QPushButton* m_esci;
    QLabel* m_help;
    grdComm* m_cls;
    LettoOrdi m_letto;    // the stored rows the grid shows
    QVector<RigaOrdi> m_read; // the rows as read
    PendingChanges* m_pending = nullptr;
    QString m_oper;       // "" idle, "M" changed
    QString m_lastKey;    // the element last chosen in the picker
    bool m_closed = false;
};

} // namespace fer
