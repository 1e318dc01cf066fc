#pragma once
// The sign-in dialog of server mode: login and password, both required. Confirming sets
// g_Login and g_Password as typed and `Ok`; the dialog is hidden, not unloaded, so that a
// new sign-in shows what was typed last.
#include "platform/controls/edtCampo.h"

#include <QDialog>

namespace fer {

class frmLogin : public QDialog {
    Q_OBJECT
public:
    explicit frmLogin(QWidget* parent = nullptr);
    bool Ok = false;

    controls::edtCampo* txtLogin() const { return m_login; }
    controls::edtCampo* txtPassword() const { return m_password; }

protected:
    // Shown, the dialog is the active window, with the cursor in the first empty field.
    void showEvent(QShowEvent* e) override;

private:
    void cmdOK_Click();
    controls::edtCampo* m_login;
    controls::edtCampo* m_password;
};

} // namespace fer
