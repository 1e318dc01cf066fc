#pragma once
// The record editor of the reclassification archive: the account rows of the open year
// (tempcee2, numero = the company's chart), one at a time in 25 boxes, on the record form
// with its navigation bar. Each save leaves the manual-change mark of the day and login
// ('V' row). Each time the window comes to the front while nothing is being edited it
// warns that the archive is generated elsewhere and closes unless the user goes on.
//
// A change or a delete goes by the row key of the row shown, under the lock of the year's
// archive that the grid windows take, and only while that row is stored as it was shown:
// a row that another window or station changed, replaced or deleted is left alone, the
// user is told and the selection is read again.
#include "chart/RecordForm.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QLabel;
class QMdiSubWindow;

namespace fer {

namespace controls {
class edtCampo;
}

class frmRicl : public QWidget, public RecordFormHost {
    Q_OBJECT
public:
    frmRicl(const QString& xForm, QAction* menuItem, QWidget* parent = nullptr);
    ~frmRicl() override;

    QString x_Form;
    RecordForm& form() { return *m_form; }
    controls::edtCampo* txtFlds(int k) const { return m_txt[k]; }

    // The warning of the activation; false when the user did not go on (the window closes).
    bool Warn();

    // RecordFormHost
    qint64 recordKey(const db::Recordset& rs) override;
    bool checkRecord(const QString& mode) override;
    SaveLock saveLock() const override;
    qint64 writeRecord(const QString& mode) override;
    QString deleteQuestion() const override;
    void deleteRecord(qint64 key) override;
    bool showInsertedAlone() const override { return false; }
    bool keepPositionAfterSave() const override { return true; }
    void dispDone(bool hasRecord) override;
    void newDone() override;
    void searchDone() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void requestWarning();

    RecordForm* m_form = nullptr;
    controls::edtCampo* m_txt[25] = {};
    QPointer<QMdiSubWindow> m_lastActive;
    bool m_shown = false;
    bool m_warnQueued = false;
    bool m_subClosing = false;
};

} // namespace fer
