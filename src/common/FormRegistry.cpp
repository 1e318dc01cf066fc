/*
 * Keeps account of the open windows and ties the main window's exit item to them. OpenForm
 * registers a window under a key, makes an MDI child fill the client area, then disables the exit
 * item and the window's own menu item. CloseForm stores the window's place, removes the key and
 * enables the items again, the exit item only once the registry is empty. Both must be given the
 * same xForm, since the key is built from it.
 */
#include "common/FormRegistry.h"
#include "platform/os/SettingsStore.h"

#include "common/ErrHndl.h"
#include "types/Product.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>

namespace fer {
namespace {

MainWindowLink* g_main = nullptr;

constexpr int TwipsPerPixel = 15;

// The frame that the main window's client area holds, when the window is a child.
QMdiSubWindow* childFrame(QWidget* window) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window)) return sub;
    // A top-level window has no parent; the cast of null then gives null, which callers read as
    // "not a child".
    return qobject_cast<QMdiSubWindow*>(window->parentWidget());
}

// The window as the desktop sees it: the child's frame, or the window itself.
QWidget* outerWindow(QWidget* window) {
    if (QMdiSubWindow* sub = childFrame(window)) return sub;
    return window->window();
}

QString xFormOf(const QWidget* window, const QString& xForm) {
    // A text given by the caller wins over the window's property; with neither, the result is
    // empty and the key ends in the hyphen.
    if (!xForm.isEmpty() || !window) return xForm;
    return window->property("x_Form").toString();
}

void requireWindow(const QWidget* window) {
    if (!window) throw AppError::objectNotSet();
}

void enableExit(bool on) {
    if (g_main)
        if (QAction* exit = g_main->exitItem()) exit->setEnabled(on);
}

} // namespace

void setMainWindowLink(MainWindowLink* main) { g_main = main; }
MainWindowLink* mainWindowLink() { return g_main; }

FormRegistry& FormRegistry::instance() {
    static FormRegistry registry;
    return registry;
}

void FormRegistry::add(const QString& key, QWidget* w) {
    // A key already present keeps its first window, so a step run again by Retry does not raise
    // the count.
    if (!m_forms.contains(key)) m_forms.insert(key, w);
}

void FormRegistry::remove(const QString& key) { m_forms.remove(key); }

int FormAperCount() { return FormRegistry::instance().count(); }

QString formKey(const QWidget* window, const QString& xForm) {
    return window->objectName() + QLatin1Char('-') + xFormOf(window, xForm);
}

void OpenForm(QWidget* window, const QString& xForm, QAction* menuItem) {
    Routine r(QStringLiteral("lbComGen"), QStringLiteral("OpenForm"));
    // Three separate steps: after Ignore on one, the next still runs.
    r.step([&] {
        requireWindow(window);
        FormRegistry::instance().add(formKey(window, xForm), window);
    });
    r.step([&] {
        requireWindow(window);
        if (QMdiSubWindow* sub = childFrame(window)) {
            QSize client = g_main ? g_main->clientAreaSize() : QSize();
            // A default QSize is invalid, so without a main window link the size comes from the
            // MDI area itself.
            if (!client.isValid() && sub->mdiArea()) client = sub->mdiArea()->viewport()->size();
            sub->setGeometry(0, 0, client.width(), client.height());
        }
    });
    r.step([&] {
        enableExit(false);
        if (menuItem) menuItem->setEnabled(false);
    });
}

void CloseForm(QWidget* window, const QString& xForm, QAction* menuItem) {
    requireWindow(window);
    const QString form = xFormOf(window, xForm);
    QWidget* outer = outerWindow(window);
    // A minimized, maximized or full-screen window stores nothing, and the values of an earlier
    // close stay.
    if (!(outer->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        // A child's place is its frame's place in the client area; a dialog's is its frame on the desktop.
        const QRect g = childFrame(window) ? outer->geometry() : outer->frameGeometry();
        QSettings settings(productName(), productName());
        // No hyphen here, unlike the registry key: "frmA" with "2" is group "frmA2" but key
        // "frmA-2".
        settings.beginGroup(window->objectName() + form);
        // Stored as text in twips: x = 100 pixels becomes "1500".
        os::storeSetting(settings, QStringLiteral("MainLeft"), QString::number(g.x() * TwipsPerPixel));
        os::storeSetting(settings, QStringLiteral("MainTop"), QString::number(g.y() * TwipsPerPixel));
        os::storeSetting(settings, QStringLiteral("MainWidth"), QString::number(g.width() * TwipsPerPixel));
        os::storeSetting(settings, QStringLiteral("MainHeight"), QString::number(g.height() * TwipsPerPixel));
        settings.endGroup();
    }

    // The registry's last resort: the failure is shown and the program ends.
    const auto lastResort = [](long number, const QString& description) {
        MsgBox(QString::number(number) + QLatin1Char(' ') + description, MsgButtons::OKOnly, MsgIcon::Critical,
               msgTitle(QStringLiteral("Errore non previsto.")));
        // Does not return, so after a failed removal the items below are not enabled.
        EndProgram();
    };
    try {
        FormRegistry::instance().remove(window->objectName() + QLatin1Char('-') + form);
    } catch (const AppError& e) {
        lastResort(e.number(), e.description());
    } catch (const std::exception& e) {
        lastResort(ErrInternal, QString::fromLocal8Bit(e.what()));
    }

    if (FormRegistry::instance().count() == 0) enableExit(true);
    if (menuItem) menuItem->setEnabled(true);
}

bool CloseWindow(QWidget* window) {
    requireWindow(window);
    // False when the window refuses to close.
    return outerWindow(window)->close();
}

} // namespace fer
