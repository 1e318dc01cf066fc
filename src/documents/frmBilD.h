#pragma once
// "Crea Documento": the balance document of the open company year (Bilancio.docx, with the
// notes on request) or the notes alone (Nota.docx), made from the templates of the program
// folder and offered for reading at the end.
#include "documents/spBilD.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QLabel;

namespace fer {

namespace controls {
class edtCampo;
}
namespace doc {
class PageCounting;
}
class frmProg;
class BollCopie;

class frmBilD : public QWidget {
    Q_OBJECT
public:
    explicit frmBilD(QWidget* parent = nullptr);
    ~frmBilD() override;

    QString x_Form;
    bool fBila = true, fNota = true, fOrdi = true, fMovi = false, fAnnu = false;
    QDate dBila, dPrec;
    BilaTotals body; // the balance body's state, kept as long as the window
    QString sFBil;   // the form heading of the window's last run
    // How the finished document is shown (the desktop's program unless a test replaces it).
    std::function<void(const QString&)> showDocument;

    void CreaDocs();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void DispOpzi();
    void chkBila_Click();
    // The page count of the document is over (counted, failed or stopped).
    void countOver();

    controls::edtCampo* m_txtFlds[6] = {};
    QPlainTextEdit* m_note = nullptr;
    QCheckBox *m_chkBila, *m_chkNota, *m_chkOrdi, *m_chkMovi;
    QPushButton *m_crea, *m_annu, *m_esci;
    QLabel* m_help;
    frmProg* m_prog = nullptr;
    std::unique_ptr<BollCopie> m_copie;         // the register copies of the last document, while counted
    std::unique_ptr<doc::PageCounting> m_count; // their page count, while it runs
    bool m_loaded = false, m_unloaded = false;
};

} // namespace fer
