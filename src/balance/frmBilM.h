#pragma once
// The CEE balance editor: the items of one year of the open company in three tabs
// (Attivo, Passivo, Conto Economico), each amount checked against the accounts behind its
// item, the results and the balance check around the grid. The grid is never edited in
// place: an item changes only through its account detail (frmDett), whose rows and the
// item's new amounts are stored together, at once. A year whose notes are defined is only
// shown.
#include "balance/spBilM.h"

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
class edtCampo;
} // namespace controls

class frmBilM : public QWidget {
    Q_OBJECT
public:
    explicit frmBilM(QWidget* parent = nullptr);
    ~frmBilM() override;

    QString x_Form;

    // The state of the year shown.
    int nSezi = 0;
    int nVoce = 0;
    BilCEE bil;
    ParEser vPar;

    QTabBar* TabBilM;
    QWidget* fmeBilm;
    QGroupBox* fmeAnnc;
    controls::edtCampo* txtAnnc;
    QPushButton* cmdDett;
    controls::FlexGrid* GRDBilM;
    controls::edtCampo* txtBilM0; // the amount editor: its display format is every amount's
    std::array<QLabel*, 8> lblBilM{};
    std::array<QLabel*, 4> lbllabels{};
    QWidget* picCntr;
    QPushButton* cmdEsci;
    QLabel* lblHelp;
    grdComm* clsGrid = nullptr;

    void Form_Load();
    void DispBCEE();
    void DispTota();
    void AggiBCEE();

    // The columns whole, the description at its least, with the figures of both years below
    // them and a few items: smaller, the window scrolls.
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Unload();
    void InitGrid();
    void PosiLabl();
    void DispvPar();
    void LoadYear();
    void TabBilM_Click();
    void txtAnnc_Validate(bool& cancel);
    void cmdDett_Click();
    void ColW3();
    void drawAmount(int row, int col, const VoceBCEE& v);

    bool m_loaded = false;
    bool m_unloaded = false;
    int m_shownYear = 0;
    // The year shown is read again at the next command: what a detail stored could not be read
    // again after its save (the item's sums).
    bool m_rileggi = false;
};

} // namespace fer
