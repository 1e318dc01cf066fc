#pragma once
// The account reclassification window "Riclassificazione Bilancio": every account row of
// the open year, one grid row each, ordered by account, with its maturity splits, its
// shares of the account's trial balance, its notes row and its CEE item; the panel of the
// account under the cursor with its five remainders. Rows can be split (Enter on the last
// row, Insert) and deleted; Conferma checks and rewrites the year's account rows.
#include "reclass/frmRiclGrid.h"

class QGroupBox;

namespace fer {

class frmRicB : public frmRiclAccounts {
    Q_OBJECT
public:
    enum Column { ColN = 1, ColConto, ColImp1Att, ColImp2Att, ColImp3Att, ColSaldoi, ColDare, ColAvere, ColImp1Pre,
                  ColImp2Pre, ColQuad, ColPros, ColRiga, ColCodice, ColCount };
    static constexpr int Fixed = 3;

    explicit frmRicB(QWidget* parent = nullptr);

    controls::TDBCombo* TDBQuad;
    controls::TDBCombo* TDBPros;
    controls::TDBCombo* TDBRiga;
    controls::TDBCombo* TDBPCEE;
    QLabel* lblTota[10];
    QLabel* lblQuad[5];
    QLabel* lblFlds[5];

    void LeggRicl();

protected:
    void EditRicl(int& key) override;
    void AggiRicl() override;
    bool WritRicl() override;
    void Reload() override { LeggRicl(); }
    void DispPanel() override { DispQuad(); }
    void Activate() override;

private:
    void DispQuad();
    void writeRow(int r) override;
    void renumber(int from);
    void commitKey(int col, const QString& text);
    // The quadro (level 0) or the table (level 1) typed: its title, or none with the levels
    // below it after a message when it has no title; a changed key clears the levels below.
    void commitLevel(int r, int level, qint16 typed);
    // Clears the notes keys from a level down (0 quadro, 1 table, 2 row).
    void clearFrom(int r, int level);
    void AzzeQuad(int r);
    void AzzePros(int r);
    void AzzeRiga(int r);
    void AzzeCCEE(int r);
    static RigaRicl splitOf(const RigaRicl& r);

    std::unique_ptr<TDBUbnd_Array> m_srcQuad, m_srcPros, m_srcRiga, m_srcPCEE;
    ListEntries m_entQuad, m_entPros, m_entRiga, m_entPCEE;
    int m_rowOfEvent = 0;
    bool m_activated = false;
};

} // namespace fer
