#pragma once
// The XBRL export window "Crea File XBRL": the taxonomy release, the balance date, the
// memorandum accounts option, the three answers of the company's legal status with the
// name of the directing body, and "&Crea", which writes the instance and its trace into
// the company-year folder (spBilX). A run in progress is cancelled by "Ann&ulla"; closing
// the window during a run cancels it and closes the window when the run has stopped.
#include "xbrl/spBilX.h"

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace fer {

namespace controls {
class edtCampo;
class OptionFrame;
} // namespace controls
class frmProg;

class frmBilX : public QWidget {
    Q_OBJECT
public:
    explicit frmBilX(QWidget* parent = nullptr);
    ~frmBilX() override;

    QString x_Form;

    // The run of "&Crea".
    void CreaXBRL();

    XbrlExport& run() { return m_run; }
    bool isRunning() const { return m_running; }
    frmProg* frProg() const { return m_prog.get(); }

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void cmbFlds_Click();
    void cmdAnnu_Click();
    void setRunning(bool on);
    void closeWindow();
    frmProg& progress();

    XbrlExport m_run;
    QComboBox* m_cmbFlds;
    controls::edtCampo* m_txtData;
    controls::OptionFrame* m_fmeOrdi;
    controls::OptionFrame* m_fmeSLiq;
    controls::OptionFrame* m_fmeSUni;
    controls::OptionFrame* m_fmeSDir;
    controls::edtCampo* m_txtSDir;
    QWidget* m_picCntr;
    QPushButton* m_cmdCrea;
    QPushButton* m_cmdAnnu;
    QPushButton* m_cmdEsci;
    QLabel* m_lblHelp;
    std::unique_ptr<frmProg> m_prog;
    bool m_loaded = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
};

} // namespace fer
