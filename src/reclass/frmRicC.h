#pragma once
// The CEE item reclassification window "Riclassificazione Conto CEE": the account rows of
// one CEE item chosen in `TDBPCEE`, with their maturity splits (the only values edited
// here) and their notes rows, beside the panel of the current account on this item and
// the totals of the item. Conferma checks the item's accounts and rewrites its rows.
#include "reclass/frmRiclGrid.h"

namespace fer {

class frmRicC : public frmRiclAccounts {
    Q_OBJECT
public:
    enum Column { ColN = 1, ColConto, ColImp1Att, ColImp2Att, ColImp3Att, ColImp1Pre, ColImp2Pre, ColQuad, ColPros,
                  ColRiga, ColCount };
    static constexpr int Fixed = 2;

    explicit frmRicC(QWidget* parent = nullptr);

    controls::TDBCombo* TDBPCEE;
    QLabel* lblTota[12];
    QLabel* lblQuad[2];
    QLabel* lblFlds[5];

    // The load of the item in the chooser (after the save prompt when it changed).
    void LeggCCEE();
    void ListCCEE();

protected:
    void EditRicl(int& key) override;
    void AggiRicl() override;
    bool WritRicl() override;
    void Reload() override;
    void DispPanel() override { DispCCEE(); }
    QList<QWidget*> choosers() const override;
    void writeRow(int r) override;
    void Activate() override { ListCCEE(); }

private:
    void DispCCEE();
    void loadItem(const QString& code);

    std::unique_ptr<TDBUbnd_Array> m_srcPCEE;
    QString m_loadedCode;
};

} // namespace fer
