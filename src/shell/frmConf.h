#pragma once
// The configuration dialog: archive mode, folders, user company, default login and
// password, server. It tests the connection to the common database before it saves, and
// writes Ferlano.CFG whole. The password is remembered (in the desktop keyring) only when
// "Memorizza la password" is ticked.
#include "platform/controls/edtCampo.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace fer {

class frmConf : public QDialog {
    Q_OBJECT
public:
    explicit frmConf(QWidget* parent = nullptr);
    bool Ok = false;

    // The archive mode the dialog holds, "0" or "1".
    QString mode() const { return m_mode; }
    controls::edtCampo* txtFlds(int i) const { return m_txt[i]; }
    QRadioButton* optFlds(int i) const { return m_opt[i]; }
    QCheckBox* chkFlds0() const { return m_chk; }
    QComboBox* cmbFlds0() const { return m_cmb; }

    // Fills the server list from the PostgreSQL service files.
    void LoadServers();
    // The help line at the bottom: what the field with the focus takes.
    QLabel* lblHelp() const { return m_help; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The help line's text for a field ("" for the fields without one).
    QString helpFor(QObject* field) const;
    void optFlds_Click(int index);
    void cmdExplore_Click(int index);
    void txtServerPath_LostFocus();
    void cmdConf_Click();

    QString m_path;
    QString m_mode;
    QString m_server; // line 9 as read
    QLabel* m_lbl[11];
    QRadioButton* m_opt[2];
    controls::edtCampo* m_txt[8];
    QPushButton* m_explore[2];
    QCheckBox* m_chk;
    QComboBox* m_cmb;
    QLabel* m_help = nullptr;
    bool m_storedPassword = false; // line 8 held a password when the dialog loaded
};

// The help line of the "Server:" field and of "Memorizza la password".
QString ServerFieldHelp();
QString RememberPasswordHelp();
// "Memorizza la password" ticked on a desktop without a keyring.
QString NoKeyringHelp();

} // namespace fer
