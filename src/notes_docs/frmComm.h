#pragma once
// The comment lines window: the standard comment lines of one section of the open year, one
// per grid row. It stores nothing; the workbench's GestComm opens it.
#include <QWidget>

class QPushButton;
class QLabel;

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
}

class frmComm : public QWidget {
    Q_OBJECT
public:
    explicit frmComm(int section, QWidget* parent = nullptr);
    ~frmComm() override;

    int p_Comm = 0;
    QString x_Form;
    controls::FlexGrid* GRDNota;
    QPushButton* cmdConf;
    QPushButton* cmdAnnu;
    QPushButton* cmdEsci;
    QLabel* lblHelp;
    grdComm* clsGrid = nullptr;

    void LeggComm();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_loaded = false;
    bool m_unloaded = false;
};

} // namespace fer
