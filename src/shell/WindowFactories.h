#pragma once
// The windows and routines that the main window starts but other modules provide.
//
// Each module registers its windows once, by the window's name:
//
//     WindowFactories::set(QStringLiteral("frmBilM"), [](const WindowArgs&) { return new frmBilM; });
//
// and the routines that the shell runs on its behalf (the company-year choice, the
// taxonomy-release guard, the loads of the links):
//
//     ShellRoutines::setSeleDitt(&SeleDittImpl);
//
// Until a module is there, the main window tells the user plainly that the function is
// not available yet.
#include <QString>
#include <functional>

class QWidget;

namespace fer {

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
    static void set(const QString& name, WindowFactory factory);
    static bool has(const QString& name);
    // A new instance of the window, or nullptr when no module provides it.
    static QWidget* create(const QString& name, const WindowArgs& args = {});
    static void remove(const QString& name);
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
