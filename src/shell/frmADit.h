#pragma once
// The choice of a company and of one of its fiscal years: the companies of the common
// database that have a registry name and a year from 2002, sorted by name, and the years
// of the highlighted company as its own database records them (ChooserCompanies and
// ChooserYears of spComDit).
//
// The caller sets the caption, shows the dialog modally, reads `Ok` and, when true,
// `n_cDit`, `n_eDit` and `n_Annc`, then deletes it. The dialog first highlights the company
// g_cDit and, for it, the year g_Annc.
#include "common/ListSources.h"
#include "shell/spComDit.h"

#include <QDialog>
#include <QString>
#include <QVector>
#include <memory>

class QPushButton;

namespace fer {
namespace controls {
class edtCampo;
class TDBList;
} // namespace controls
class frmADit : public QDialog {
    Q_OBJECT
public:
    explicit frmADit(QWidget* parent = nullptr);
    ~frmADit() override;

    bool Ok = false;
    QString n_cDit;
    QString n_eDit;
    QString n_Annc;

    controls::edtCampo* txtcDit() const { return m_txtcDit; }
    controls::TDBList* tdbDItt() const { return m_tdbDItt; }
    controls::TDBList* tdbEser() const { return m_tdbEser; }
    const QVector<ChooserCompany>& companies() const { return m_ditt; }
    const QStringList& years() const { return m_eser; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void LeggDitt();
    void Form_Activate();
    void LeggEser();
    void txtcDit_Validate(bool& cancel);
    void cmdConf_Click();
    void cmdAnnu_Click();
    void Form_Unload();
    int companyIndex() const; // the entry of the highlighted row, -1 when none
    void placeLists();        // the lists and the button panel for the window's size
    double eserLeft() const;  // the year list's left, twips: beside the companies

    controls::edtCampo* m_txtcDit;
    controls::TDBList* m_tdbDItt;
    controls::TDBList* m_tdbEser;
    QWidget* m_picCntr;
    QPushButton* m_conf;
    QPushButton* m_annu;
    std::unique_ptr<LstUbnd> m_srcDitt;
    std::unique_ptr<LstUbnd> m_srcEser;
    QVector<ChooserCompany> m_ditt;
    QStringList m_eser;
    bool m_activating = false;
    double m_eserWidth = 1095; // the year list's width, twips: what its heading needs
    double m_dittWidth = 4695; // the company list's width, twips: what its longest name needs
};

} // namespace fer
