#pragma once
// The notes titles archive: the titles of the notes sections, of their tables and of the
// tables' rows (table desni), one at a time, as a record form. Edit mode ("1") pages, finds,
// adds, changes and deletes titles; print mode ("2") takes print criteria.
#include "chart/RecordForm.h"

#include <QWidget>

class QAction;
class QLabel;

namespace fer {

namespace controls {
class edtCampo;
}

class frmDeNi : public QWidget, public RecordFormHost {
    Q_OBJECT
public:
    // `menuItem`: the main window's item the window registers with (may be null).
    frmDeNi(const QString& xForm, QAction* menuItem, QWidget* parent = nullptr);
    ~frmDeNi() override;

    // The menu item of a mode: "mnuArchDeNI" for "1", "mnuArchStamDeNI" for "2".
    static QString menuItemName(const QString& xForm);

    QString x_Form;
    RecordForm& form() { return *m_form; }

    // The field check run when the focus leaves box `index` (public for the key events).
    void txtFlds_Validate(int index, bool& cancel);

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
    void deleteRecord(qint64 key) override;
    void print() override;

private:
    void PuliQuad();
    void PuliPros();
    void PuliRiga();
    void placeDescription(QWidget* over);
    void placeSearchDescription();
    int number(int box) const;

    RecordForm* m_form = nullptr;
    controls::edtCampo* m_txt[6] = {};
    QLabel* m_lblFlds[3] = {};
    QLabel* m_lblLabels[5] = {};
    QWidget* m_fields = nullptr;
};

} // namespace fer
