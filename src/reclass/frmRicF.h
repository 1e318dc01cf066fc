#pragma once
// The derived notes table window "Riclassificazione Prospetti Derivati": the rows of one
// derived table (the titled rows of the table in the notes titles) with the amounts typed
// for them ('P' rows of the archive), set against the totals of its principal table. The
// quadro, the principal table and the derived table are chosen above; Conferma asks when
// the totals do not match and rewrites the derived table's rows.
#include "reclass/frmRiclGrid.h"

class QGroupBox;

namespace fer {

class frmRicF : public frmRiclGrid {
    Q_OBJECT
public:
    enum Column { ColRiga = 1, ColSaldoi, ColDare, ColAvere, ColImp1, ColImp2, ColImp3, ColCount };
    static constexpr int Fixed = 2;

    explicit frmRicF(QWidget* parent = nullptr);

    QVector<RigaProF> aProF; // by grid row
    int nProF = 0;
    qint16 aSele[3] = {0, 0, 0}; // quadro, principal table, derived table shown
    Currency TotP[6];
    bool fQuad = true;

    controls::TDBCombo* TDBQuad;
    controls::TDBCombo* TDBProP;
    controls::TDBCombo* TDBProF;
    QLabel* lblFlds0;
    QLabel* lblTotP[18];
    QLabel* lblTotF[18];
    QLabel* lblQuad[18];
    QGroupBox* fmeTota[5];

    void LeggRicF();
    void ListQuad();
    void TDBQuad_Change();

protected:
    void EditRicl(int& key) override;
    void AggiRicl() override;
    bool WritRicl() override;
    void Reload() override;
    void DispPanel() override { DispRicF(); }
    QList<QWidget*> choosers() const override;
    void Activate() override { ListQuad(); }

private:
    void DispRicF();
    void InitRicF();
    void ListProP();
    void ListProF();
    void loadTable(qint16 q, qint16 pp, qint16 pf);
    void chooserValidate(controls::TDBCombo* c, bool& cancel);
    QVector<RigaProF> dataRows() const;

    std::unique_ptr<TDBUbnd_Array> m_srcQuad, m_srcProP, m_srcProF;
    QList<qint64> m_loaded;
    RiclSet m_set; // the stored 'P' rows of the table shown, as read
    QString m_texts[3]; // the choosers' texts of the table shown
};

} // namespace fer
