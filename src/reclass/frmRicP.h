#pragma once
// The principal notes table window "Riclassificazione Prospetto Nota Integrativa": the
// account rows of one notes table (quadro and table chosen above the grid), with their
// notes row, their shares of the trial balance and, for quadri 6 and 12, their maturity
// splits; the panel of the current account on this table and the table's totals in the
// layout of its quadro. Conferma checks the table's accounts and rewrites its rows.
#include "reclass/frmRiclGrid.h"

class QGroupBox;

namespace fer {

class frmRicP : public frmRiclAccounts {
    Q_OBJECT
public:
    enum Column { ColN = 1, ColRiga, ColCodice, ColSaldoi, ColDare, ColAvere, ColImp1, ColImp2, ColImp3, ColConto,
                  ColCount };
    static constexpr int Fixed = 2;

    explicit frmRicP(QWidget* parent = nullptr);

    controls::TDBCombo* TDBQuad;
    controls::TDBCombo* TDBPros;
    controls::TDBCombo* TDBRiga;
    QLabel* lblTota[25];
    QLabel* lblQuad[4];
    QLabel* lblFlds[3];
    QGroupBox* fmeTota[5];

    void LeggRicP();
    void ListQuad();
    // A quadro chosen: pending changes offered for saving, then the tables of the quadro.
    void TDBQuad_Change();

protected:
    void EditRicl(int& key) override;
    void AggiRicl() override;
    bool WritRicl() override;
    void Reload() override;
    void DispPanel() override { DispRicP(); }
    QList<QWidget*> choosers() const override;
    void writeRow(int r) override;
    void Activate() override { ListQuad(); }

private:
    void DispRicP();
    void InitRicP();
    void ListPros();
    void loadTable(qint16 q, qint16 p);

    std::unique_ptr<TDBUbnd_Array> m_srcQuad, m_srcPros, m_srcRiga;
    ListEntries m_entRiga;
    qint16 m_quadro = 0, m_prospetto = 0; // the table shown
    QString m_quadText, m_prosText;       // the choosers' texts of the table shown
};

// The totals frame of a quadro (-1 for none): 2, 8, 9 frame 0; 3, 4, 5, 10, 11, 13 frame 1;
// 6, 12 frame 2; 7 frame 3; 14 frame 4.
int TotalsFrameOf(int quadro);
// Shows the totals frame of a quadro, the others hidden; false when no quadro is chosen.
bool ShowTotalsFrame(QGroupBox* const (&frames)[5], int quadro);

} // namespace fer
