#pragma once
// The work-date dialog: a month calendar on the work date g_dOggi; "Con&ferma" applies the
// chosen date (SetOggi), "Ann&ulla" leaves it, "&Esci" asks when the date was changed.
// Registers itself under the main window's item "&Data Lavoro" while it is open.
#include <QDialog>
#include <QDate>

class QCalendarWidget;
class QLabel;
class QPushButton;

namespace fer {

class frmOggi : public QDialog {
    Q_OBJECT
public:
    explicit frmOggi(QWidget* parent = nullptr);
    ~frmOggi() override;

    QString x_Form;
    QCalendarWidget* mvwOggi() const { return m_cal; }

    // Applies the calendar's date: g_dOggi, panel 8 of the main window's status bar and,
    // while no company year is open, the fiscal year g_Annc.
    void SetOggi();

public Q_SLOTS:
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void cmdEsci_Click();
    QCalendarWidget* m_cal;
    QWidget* m_bar;
    QPushButton* m_conf;
    QPushButton* m_annu;
    QPushButton* m_esci;
    QLabel* m_help;
    bool m_unloaded = false;
};

// "&Data Lavoro" and the toolbar button: a new dialog, shown modally, then unloaded.
void ShowOggi();

} // namespace fer
