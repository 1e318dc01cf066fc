#pragma once
// The windows and routines that the main window starts but other modules provide.
//
// Each module registers its windows once, under the window's key, and the main window's
// commands open them by the same key: a key that does not exist does not compile.
//
//     WindowFactories::set(WindowKey::frmBilM, [](const WindowArgs&) { return new frmBilM; });
//
// and the routines that the shell runs on its behalf (the company-year choice, the
// taxonomy-release guard, the loads of the links):
//
//     ShellRoutines::setSeleDitt(&SeleDittImpl);
//
// Until a module is there, the main window tells the user plainly that the function is
// not available yet.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace fer {

// The windows that the main window's commands open and other modules provide, by the name
// of the window.
enum class WindowKey {
    frmDefn, // definition of balance and notes (modal)
    frmPCEE, // CEE chart archive, its edit and print variants
    frmOrdi, // memorandum accounts
    frmDeNi, // notes titles archive, edit and print
    frmRicl, // reclassification archive
    frmRicB, // reclassification by balance
    frmRicC, // reclassification by CEE item
    frmRicP, // principal notes tables fed by accounts
    frmRicF, // derived notes tables
    frmBilM, // CEE balance editor
    frmBilD, // balance documents
    frmBilX, // XBRL instance export
    frmBoll, // register print
    frmNota, // notes workbench
    frmQuad, // notes tables editor (modal, opened by the workbench)
};
inline constexpr int kWindowKeys = int(WindowKey::frmQuad) + 1;
// Every key, in the order above.
QList<WindowKey> windowKeys();
// The window's name ("frmBilM"), its object name.
QString windowName(WindowKey key);

// The public members that a command sets on the window it opens.
struct WindowArgs {
    QString x_Form;
    int x_Anno = 0;
    QString x_fAbb;
    int quadro = 0; // the notes section of the notes tables editor
};

using WindowFactory = std::function<QWidget*(const WindowArgs&)>;

class WindowFactories {
public:
    static void set(WindowKey key, WindowFactory factory);
    static bool has(WindowKey key);
    // A new instance of the window, or nullptr when no module provides it.
    static QWidget* create(WindowKey key, const WindowArgs& args = {});
    static void remove(WindowKey key);
};

class ShellRoutines {
public:
    // The company and year choice (sets g_cDit, g_eDit, g_Annc and opens the year).
    static void setSeleDitt(std::function<void()> fn);
    // The taxonomy-release guard: true when the command may go on.
    static void setAggiTass(std::function<bool()> fn);
    // Loads of the item-to-element links from the default and the saved file.
    static void setCariDefa(std::function<void()> fn);
    static void setCariSalv(std::function<void()> fn);
    // The reclassification-source choice (with the store and reload of the notes state).
    static void setTipoRicl(std::function<void()> fn);

    static bool hasSeleDitt();
};

// The routines as the shell calls them. Without a provider each one says in Italian that
// the function is not available yet and does nothing (SeleDitt leaves no year chosen,
// AggiTass answers false).
void SeleDitt();
bool AggiTass();
void CariDefa();
void CariSalv();
void TipoRicl();

// "La funzione «<what>» non è ancora disponibile in questa versione del programma."
void NotAvailable(const QString& what, const QString& operation);

} // namespace fer
