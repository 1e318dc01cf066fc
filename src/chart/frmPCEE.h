#pragma once
// The CEE chart archive: the items of one variant of the CEE chart (table pdccee; chart
// year 2003 or 9999, ordinary or abbreviated layout), one at a time, as a record form, with
// the descriptions of the levels above the item, the checks of a new item's key while it
// is typed, and the "Tassonomia" panel with the item's link to a taxonomy element in the
// release chosen there.
#include "chart/RecordForm.h"
#include "chart/spPCEE.h"

#include <QDate>
#include <QWidget>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace fer {

namespace controls {
class edtCampo;
class OptionFrame;
} // namespace controls

class frmPCEE : public QWidget, public RecordFormHost {
    Q_OBJECT
public:
    frmPCEE(const QString& xForm, int xAnno, const QString& xfAbb, QAction* menuItem, QWidget* parent = nullptr);
    ~frmPCEE() override;

    QString x_Form;
    qint16 x_Anno;
    QString x_fAbb;

    RecordForm& form() { return *m_form; }
    const CeeKey& keyState() const { return m_key; }
    qint32 elementId() const { return m_elementId; }
    QDate release() const { return m_release; }

    // The check run when the focus leaves key box `index`.
    void txtFlds_Validate(int index, bool& cancel);
    // The panel's commands: release choice, "SFOGLIA", "CANCELLA".
    void cmbFlds_Click();
    void cmdTass_Click(int index);

    // RecordFormHost
    qint64 recordKey(const db::Recordset& rs) override;
    void dispPrepare() override;
    bool dispField(int pos, const db::Recordset& rs) override;
    void dispDone(bool hasRecord) override;
    void newPrepare() override;
    void newDone() override;
    void searchPrepare() override;
    void searchDone() override;
    void printPrepare() override;
    void printDone() override;
    bool checkRecord(const QString& mode) override;
    ReadSet storedKey() const override;
    void keyStored() override;
    qint64 writeRecord(const QString& mode) override;
    QString deleteQuestion() const override;
    QString deleteRefusal(qint64 key) override;
    void deleteRecord(qint64 key) override;
    QList<ReadSet> shownBeside() const override { return {m_linkRead}; }
    void print() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void optFlds_Click(controls::OptionFrame* frame);
    void CntrSezi();
    void PuliTito();
    void PuliSott();
    void PuliProg();
    void PuliSubP();
    void PuliTass();
    void LeggTass_();
    void EnblTass(bool on);
    void readKey();
    QString path(int index) const;
    void placeDescription(QWidget* over);
    void stretchToWidth();
    void allOptionsOff();

    RecordForm* m_form = nullptr;
    controls::edtCampo* m_txt[6] = {};
    QLabel* m_lblFlds[5] = {};
    QLabel* m_lblLabels[14] = {};
    controls::OptionFrame* m_fme[3] = {};
    QGroupBox* m_fmeTass = nullptr;
    QComboBox* m_cmbFlds = nullptr;
    QToolButton* m_cmdTass[2] = {};
    QWidget* m_fields = nullptr;

    CeeKey m_key;
    QString m_lastSection;
    QDate m_release;
    qint32 m_elementId = 0;
    ReadSet m_linkRead; // the stored link of the panel's release, as read
    QString m_lastPickerKey;
};

} // namespace fer
