#pragma once
// The window "Stampa Bilancio CEE" that prints the balance on the inventory register:
// at load it refuses a year already printed (BilanInv.docx exists) or without
// Bilancio.docx, else counts the balance's pages and looks up the register's next page
// and the visaed block; "&Crea" writes the register copy (spBollDoc) and then records the
// pages used (spBoll); "&Stampa" prints Bilancio.docx and "Stampa &Libro" the register copy
// already recorded (again, without recording its pages twice), both on the printer chosen
// in "Imposta > Stampante".
#include "documents/spBoll.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace fer {

namespace controls {
class edtCampo;
}

class frmBoll : public QWidget {
    Q_OBJECT
public:
    explicit frmBoll(QWidget* parent = nullptr);
    ~frmBoll() override;

    QString x_Form;

    void Stampa_Bilancio();
    void cmd_Print_Click();
    void cmd_PrintCopy_Click();

    // Window state.
    int nPagi = 0;
    int nIniz = 0;
    QString sInte;
    PagbolStart pagbol; // the register as read at load, where a numbered print starts from
    std::optional<Blocco>
        blocco; // the block found at load, or after a print took its sheets (fBloc: has_value)

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Bilancio_Inizio();
    // The block a print would use, in the block fields (emptied when none).
    void showBlocco(const std::optional<Blocco>& b);
    void AbilComa(bool on);
    void AbilBoll(bool on);
    void AbilPagb(bool on);
    void AbilBloc(bool on);
    void chk_bollato_Click();
    void opt_Click();
    void AvanProg(int step);
    void showBar(const QString& help, int max);
    void hideBar();
    // Gives the keyboard back to the window after its commands were off.
    void focusBack();
    // The closing question and the copy shown on Yes.
    void AskShow();
    // Prints a document of the year's folder on the chosen printer.
    void Print(const QString& document, const QString& routine);
    // The commands as they stand, and back (a run that yields keeps every command off).
    struct Commands {
        bool create, print, printCopy, exit;
    };
    Commands commands() const;
    void setCommands(const Commands& c);

    bool m_loaded = false;
    QCheckBox* m_chk_bollato;
    QGroupBox* m_frm_bollato;
    QLabel* m_lbl_bollato;
    QRadioButton* m_opt_pagbol;
    QRadioButton* m_opt_blocco;
    controls::edtCampo* m_txt_pagine_bilancio;
    QGroupBox* m_frm_pagbol;
    QLabel* m_lbl_pagbol;
    controls::edtCampo* m_txt_pagbol;
    QGroupBox* m_frm_blocco;
    QLabel* m_lbl_blocco[4];
    controls::edtCampo* m_txt_data_vidim;
    controls::edtCampo* m_txt_soggetto;
    controls::edtCampo* m_txt_residuo;
    controls::edtCampo* m_txt_blocco;
    QLabel* m_lbl_generato;
    QPushButton* m_cmd_Create;
    QPushButton* m_cmd_Print;
    QPushButton* m_cmd_PrintCopy;
    QPushButton* m_cmd_Exit;
    QProgressBar* m_prbProg;
    QLabel* m_lblHelp;
};

} // namespace fer
