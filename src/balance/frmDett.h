#pragma once
// The account detail of one CEE item ("Dettaglio Conti"): the rows of tempcee behind it,
// whose within/beyond amounts the user changes, with accounts added ("*" for an amount of
// no account), removed and brought back to the computed values ("&RIPRISTINA"). It is
// modal; the caller sets the item, runs it, and when `Ok` is true reads the totals and
// stores the plan of the detail (`plan()`, see spDett.h) together with the item.
//
// A year whose notes are defined is shown read-only: nothing can be edited, confirmed or
// stored, and the help line names the definition.
#include "balance/spDett.h"
#include "common/EditModes.h"

#include <QDialog>
#include <QVector>
#include <array>

class QLabel;
class QPushButton;

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
class edtCampo;
} // namespace controls

class frmDett : public QDialog {
    Q_OBJECT
public:
    explicit frmDett(QWidget* parent = nullptr);
    ~frmDett() override;

    // Inputs.
    QString x_annc;
    qint16 x_Sezi = 0;
    QString x_Titl;
    qint16 x_SubT = 0, x_Prog = 0, x_SubP = 0;
    QString x_Form;
    // Outputs.
    bool Ok = false;
    Currency x_eAtt, x_oAtt, x_ePre, x_oPre;

    // Loads the item's detail and runs the dialog.
    int exec() override;
    void reject() override; // the Esc key: as "&Esci"

    VoceDett voce() const;
    // What the confirmation leaves to store, and the item's rows as the dialog read them.
    const QVector<IstrDett>& plan() const { return m_plan; }
    ReadSet& letto() { return m_letto; }
    bool readOnly() const { return m_readOnly; }

    controls::FlexGrid* grdDett;
    controls::edtCampo* txtDett0; // account code
    controls::edtCampo* txtDett1; // amount
    std::array<QLabel*, 2> lblDett{};
    QLabel* lbllabels0;
    QPushButton* cmdConf;
    QPushButton* cmdAnnu;
    QPushButton* cmdRESET;
    QPushButton* cmdEsci;
    QLabel* lblHelp;
    grdComm* clsDett = nullptr;
    QVector<RigaDett> aRighe; // the row of each grid row
    QString Oper;             // "" unchanged, "M" being edited or changed

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Activate();
    void InitDett();
    void LeggDett();
    void FillRows(const QVector<RigaDett>& rows);
    void DispRiga(int row);
    void TotaDett();
    void EditDett(int key);
    void Commit();
    void cmdConf_Click();
    void cmdEsci_Click();
    void ResetDet();
    void DimeDett();
    void setChanged();
    QWidget* editorOf(int col) const;
    QString fmt() const;

    bool m_loaded = false;
    bool m_unloaded = false;
    bool m_readOnly = false;
    bool m_restore = false;
    bool m_closing = false;
    PendingChanges* m_pending = nullptr; // the edit mode: typing, or a value, a row or the restore changed
    int m_savedRow = 0;
    ParEser m_par;
    QString m_help;
    QVector<IstrDett> m_plan;
    ReadSet m_letto;
};

} // namespace fer
