#pragma once
// The window "Stampa Bilancio CEE" that prints the balance on the inventory register:
// at load it refuses a year already printed (BilanInv.docx exists) or without Bilancio.docx
// (or with something else than the file in its place); a year whose prints the register
// records, their copy not in this station's folder (another station's documents folder, or
// taken away), is printed again, after the pages recorded, only when the user says so. Else
// it looks up the register's next page, counts the pages of the register
// copy of each mode as it would be made (LibreOffice beside the user's work when they are
// not kept yet, the bar saying so and filling up to the count's time limit; "&Esci" or
// Escape closes the window meanwhile), and looks up the visaed block. One
// register window at a time: its menu item is off while it is open. "&Crea" writes the
// register copy (spBollDoc) in a folder of its own, counts its pages and then records them
// (spBoll) with the copy put in place (spBollCopia): the register takes the pages of the copy
// printed, and BilanInv.docx is always a copy whose pages it records; "&Stampa" prints
// Bilancio.docx and "Stampa &Libro" the
// register copy already recorded (again, without recording its pages twice), both on the
// printer chosen in "Imposta > Stampante".
#include "documents/spBoll.h"
#include "documents/spBollDoc.h"

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace fer {

class Routine;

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
    int nPagi = 0;     // pages of the register copy of the chosen mode (shown), then of the copy made
    int nPagiNume = 0; // pages of the copy numbered by the program, as it would be made
    int nPagiBloc = 0; // pages of the copy for pre-numbered sheets, as it would be made
    int nIniz = 0;
    QString sInte;
    PagbolStart pagbol; // the register as read at load, where a numbered print starts from
    std::optional<Blocco>
        blocco; // the block found at load, or after a print took its sheets (fBloc: has_value)

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Form_Load();
    void Form_Unload();
    void Bilancio_Inizio();
    // Where the register stands and the copies of both modes as they would be made now
    // (before Bilancio_Inizio counts them).
    void prepara(Routine& r);
    // The pages of the chosen mode's copy, in the window.
    void mostraPagine();
    // The pages of the register copy just made (`made`, not in place yet), counted on it.
    void contaCopia(const QString& made);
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
    // The closing question and the copy shown on Yes; `told`, when given, says what was made
    // in place of the plain words; `open`, what was replaced while open in LibreOffice.
    void AskShow(const QString& told = QString(), const QString& open = QString());
    // The register records prints of the year other than those the user saw (m_viste), their
    // copy not in this station's folder: asked whether to print the year again after them
    // (Confermata, the prints then taken as seen) or not (Rifiutata). Nessuna: nothing to ask.
    // With `perche` (why the year cannot be printed here) the prints are told with it, nothing
    // asked (Rifiutata). Throws AppError when the register cannot be read.
    enum class Ristampa { Nessuna, Confermata, Rifiutata };
    Ristampa chiediRistampa(const QString& perche = QString());
    // The register's next page read again (a print of the year recorded meanwhile), shown
    // when the window showed the one it had read.
    void riprendiRegistro();
    QStringList m_viste; // the marks of the year's prints that the user agreed to print after
    // Prints a document of the year's folder on the chosen printer; `help` names it on the
    // wait line.
    void Print(const QString& document, const QString& routine, const QString& help);
    // The commands as they stand, and back (a run that yields keeps every command off).
    struct Commands {
        bool create, print, printCopy, exit;
    };
    Commands commands() const;
    void setCommands(const Commands& c);

    // A copy kept aside because its record's outcome was not known: the window watches the
    // record's unit on a session of its own while it stays open, and settles the copy (and
    // says what became of it) once the server tells that the unit has ended.
    void watchSospesa();
    void settleSospesa();
    std::function<bool()> m_sospesaEnded; // the watch of the kept copy's unit, while it runs
    class QTimer* m_sospesaTimer = nullptr;

    std::unique_ptr<BollCopie> m_copie;         // the copies to count, while the window opens
    std::unique_ptr<doc::PageCounting> m_count; // their count beside the user's work, while it runs
    // The window while that count runs: what it waits for, the bar moving with the time
    // against the count's limit.
    void attendiConteggio();
    class QTimer* m_countTick = nullptr;
    QElapsedTimer m_countClock;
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
