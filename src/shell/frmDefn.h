#pragma once
// The definition of balance and notes of the open year: "&Definito" (defined, with the
// date and the login of who defined, after the reconciliation check when the year's source
// is the reclassification archive) or "&Sospeso" (not defined). Only the login that
// defined a year may change its state. The form of the statements is shown, never changed.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace fer {

class frmDefn : public QDialog {
    Q_OBJECT
public:
    explicit frmDefn(QWidget* parent = nullptr);
    ~frmDefn() override;

    QString x_Form;

    // Loads the dialog (once): registers it, reads the stored state and shows it.
    void Form_Load();
    int exec() override;

    void DispDefn();
    int ConfDefn();
    void WritDefn();
    bool QuadDefn();

    const QString& mode() const { return m_mode; }
    QRadioButton* optDefn(int i) const { return m_optDefn[i]; }
    QRadioButton* optfAbb(int i) const { return m_optfAbb[i]; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void optDefn_Click(int index);
    void optfAbb_Click(int index);
    void cmdAnnu_Click();
    void Form_Unload();
    void select(QRadioButton* const* group, int count, int index);

    QRadioButton* m_optfAbb[3];
    QRadioButton* m_optDefn[2];
    QLabel* m_dDef;
    QLabel* m_uten;
    QLabel* m_lblProg;
    QProgressBar* m_prbProg;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QPushButton* m_esci;
    QString m_mode;
    bool m_loaded = false;
};

} // namespace fer
