#pragma once
// The choice of the reclassification source of the year: "W" the reclassification
// archive (tempcee2, "Windows"), "X" the per-item balance and the computed notes tables
// ("Unix"). The caller sets `x_fRic` to the current source, shows the dialog modally and
// reads `x_fRic` back.
#include <QDialog>

class QPushButton;
class QRadioButton;

namespace fer {

class frmfRic : public QDialog {
    Q_OBJECT
public:
    explicit frmfRic(QWidget* parent = nullptr);
    ~frmfRic() override;

    QString x_fRic;
    QString x_Form;

    int exec() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void optfRic_Click(int index);
    void cmdEsci_Click();
    void Form_Unload();

    QRadioButton* m_opt[2];
    QPushButton* m_conf;
    QPushButton* m_annu;
    QPushButton* m_esci;
    QString m_mode;
    QString m_choice;
    bool m_loaded = false;
};

} // namespace fer
