/*
 * Asks for login and password and hands them over through g_Login and g_Password. The constructor
 * fills the fields from those globals, and a confirmation writes them back once both fields hold
 * text. The caller reads `Ok` after the dialog ends; cancelling leaves the globals as they were.
 */
#include "shell/frmLogin.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace fer {

using controls::twipsToPx;

// With the customize hint the title bar gets just the parts named here, so it has no close button.
frmLogin::frmLogin(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(signInCaption());
    setModal(true);
    setFixedSize(twipsToPx(4650), twipsToPx(1635));

    m_login = new controls::edtCampo(this);
    m_login->setObjectName(QStringLiteral("txtFlds(0)"));
    m_password = new controls::edtCampo(this);
    m_password->setObjectName(QStringLiteral("txtFlds(1)"));
    m_password->setEchoMode(QLineEdit::Password);
    for (controls::edtCampo* f : {m_login, m_password}) f->setMaxLength(50);

    auto* lblLogin = new QLabel(QStringLiteral("&Login:"), this);
    // The buddy makes the access key work: Alt+L moves to the login field, Alt+P to the password.
    lblLogin->setBuddy(m_login);
    auto* lblPassword = new QLabel(QStringLiteral("&Password:"), this);
    lblPassword->setBuddy(m_password);

    auto* ok = new QPushButton(QStringLiteral("Con&ferma"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Ann&ulla"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(lblLogin, 0, 0);
    grid->addWidget(m_login, 0, 1);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(lblPassword, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(cancel, 1, 2);

    connect(ok, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Cleared again because the same dialog may be shown once more after an earlier
        // confirmation.
        Ok = false;
        reject();
    });

    // Load
    Ok = false;
    m_login->setText(g_Login);
    m_password->setText(g_Password);
}

void frmLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // At start-up the main window is not shown yet: nothing of the program is active, and a
    // window manager gives the focus to a new window only when asked.
    controls::edtCampo* first = m_login->text().isEmpty() ? m_login : m_password;
    // With a login present the password gets the focus even if it is filled; its text is selected,
    // so typing replaces it.
    first->setFocus(Qt::ActiveWindowFocusReason);
    first->selectAll();
    activateWindow();
    raise();
    // Asks a second time once the event loop runs, if the window is still visible and not active.
    QTimer::singleShot(0, this, [self = QPointer<frmLogin>(this)] {
        if (self && self->isVisible() && !self->isActiveWindow()) self->activateWindow();
    });
}

void frmLogin::cmdOK_Click() {
    for (controls::edtCampo* f : {m_login, m_password}) {
        // Stops at the first empty field, login before password. Text is not trimmed, so a single
        // space counts as filled.
        if (f->text().isEmpty()) {
            MsgBox(QStringLiteral("Login e Password"), MsgButtons::OKOnly, MsgIcon::Exclamation,
                   msgTitle(signInCaption() + QLatin1Char('.')));
            f->setFocus();
            return;
        }
    }
    // Written after both checks, so a refused confirmation changes neither global.
    g_Login = m_login->text();
    g_Password = m_password->text();
    Ok = true;
    accept();
}

} // namespace fer
