#pragma once
// The notes tables editor window: one section of the Nota Integrativa, its tables paged
// with the navigation bar, edited in the grid, cleared, computed again and saved. A thin
// layer over QuadEditor (spQuad.h): every table is drawn from the editor's cell plan.
//
// Failures of the commands and grid events are reported through ErrHndl under "frmQuad";
// the window stays open.
#include "notes_tables/spQuad.h"

#include <QDialog>
#include <QList>
#include <QVector>
#include <memory>

class QLabel;
class QPushButton;
class QRadioButton;

namespace trellar {
class ctlVarco;
}

namespace fer {

class grdComm;
namespace controls {
class FlexGrid;
class edtCampo;
class OptionFrame;
} // namespace controls

class frmQuad : public QDialog {
    Q_OBJECT
public:
    explicit frmQuad(QWidget* parent = nullptr);
    ~frmQuad() override;

    qint16 quadro = 0; // set by the opener before exec()
    QString x_Form;

    int exec() override;
    void done(int r) override;

    // The answer of the pending-changes question: 6 nothing to ask or saved, 7 discarded,
    // 2 cancelled or refused (stay).
    int f_conferma_modifiche();
    void f_abilita_comandi();
    void barPros_Click(int index);
    void cmdSave_Click();
    void cmdEla_Click();
    void cmdAzz_Click();
    // Commits the open editor or the current cell.
    void f_aggiorna_cella();
    // A save that stored nothing because another save held the connection or the table had
    // changed: the message, then the table as it now stands.
    void f_rifiuto_registrazione(QuadEditor::Esito esito, const QString& msg);

    std::unique_ptr<QuadEditor> editor;
    PianoQuad piano;
    trellar::ctlVarco* barPros = nullptr;
    QLabel *lblPros = nullptr, *lblSubPros = nullptr, *lblHelp = nullptr;
    controls::FlexGrid* GRDNota = nullptr;
    grdComm* clsGrid = nullptr;
    controls::edtCampo* txtNota[4] = {};
    controls::OptionFrame* fmeNota = nullptr;
    QList<QRadioButton*> optNota;
    QPushButton *cmdAzz = nullptr, *cmdEla = nullptr, *cmdSave = nullptr, *cmdPrec = nullptr, *cmdEsci = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // False when the user cancelled the section's first computation: the window does not open.
    bool Form_Load();
    void mostra();        // binds a new controller and draws the table from the plan
    void apri();          // mostra, then the grid focused on the table's first editable cell
    // A section computed and stored, not read again after it: read now in place of the
    // command (true: the command stops here). A failure goes on to the command's routine.
    bool rileggiPrima();
    void larghezze();     // column widths for the grid's present width
    void scriviCelle();   // rewrites every cell of the plan (same lines)
    QWidget* editorDi(int row, int col) const;
    void f_modifica_cella(int key);
    void beforeInsert();
    void beforeDelete();
    void dopoRiga(bool inserita);
    void enterCell();

    int m_savedRow = 0;
    bool m_closing = false;
    bool m_committing = false;
    bool m_drawing = false;
};

} // namespace fer
