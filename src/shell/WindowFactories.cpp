/*
 * Keeps two process-wide tables, one of window factories indexed by WindowKey and one of shell
 * routines, which start empty and are filled by the set functions. A command then goes through
 * create or one of the free functions, which look up the entry at the moment of the call, so a
 * provider must be registered before the command runs, not before the menu exists. A missing
 * window gives nullptr without a message, while a missing routine tells the user.
 */
#include "shell/WindowFactories.h"

#include "common/prompt/Prompt.h"
#include "types/Product.h"

#include <array>

namespace fer {
namespace {

// The table is built on the first call, so a registration never finds it unconstructed, whatever
// the start-up order.
std::array<WindowFactory, kWindowKeys>& factories() {
    static std::array<WindowFactory, kWindowKeys> table;
    return table;
}

struct Routines {
    std::function<void()> seleDitt;
    std::function<bool()> aggiTass;
    std::function<void()> cariDefa;
    std::function<void()> cariSalv;
    std::function<void()> tipoRicl;
};

Routines& routines() {
    static Routines r;
    return r;
}

} // namespace

QList<WindowKey> windowKeys() {
    QList<WindowKey> keys;
    for (int i = 0; i < kWindowKeys; ++i) keys << WindowKey(i);
    return keys;
}

QString windowName(WindowKey key) {
    // Names are matched to keys by position: frmBilM is key 9 and takes names[9]. The assertion
    // below checks the count only, so a reordered enum needs the same reordering here.
    static constexpr const char* names[] = {"frmDefn", "frmPCEE", "frmOrdi", "frmDeNi", "frmRicl",
                                            "frmRicB", "frmRicC", "frmRicP", "frmRicF", "frmBilM",
                                            "frmBilD", "frmBilX", "frmBoll", "frmNota", "frmQuad"};
    static_assert(std::size(names) == kWindowKeys, "one name for each window key");
    return QString::fromLatin1(names[int(key)]);
}

void WindowFactories::set(WindowKey key, WindowFactory factory) { factories()[size_t(key)] = std::move(factory); }
bool WindowFactories::has(WindowKey key) { return bool(factories()[size_t(key)]); }
void WindowFactories::remove(WindowKey key) { factories()[size_t(key)] = nullptr; }

QWidget* WindowFactories::create(WindowKey key, const WindowArgs& args) {
    // The copy keeps the running factory alive even if it replaces or removes its own entry. A
    // factory may itself return nullptr, as the one for frmOrdi does when no year is open.
    const WindowFactory f = factories()[size_t(key)];
    return f ? f(args) : nullptr;
}

void ShellRoutines::setSeleDitt(std::function<void()> fn) { routines().seleDitt = std::move(fn); }
void ShellRoutines::setAggiTass(std::function<bool()> fn) { routines().aggiTass = std::move(fn); }
void ShellRoutines::setCariDefa(std::function<void()> fn) { routines().cariDefa = std::move(fn); }
void ShellRoutines::setCariSalv(std::function<void()> fn) { routines().cariSalv = std::move(fn); }
void ShellRoutines::setTipoRicl(std::function<void()> fn) { routines().tipoRicl = std::move(fn); }
bool ShellRoutines::hasSeleDitt() { return bool(routines().seleDitt); }

void NotAvailable(const QString& what, const QString& operation) {
    MsgBox(QStringLiteral("La funzione «") + what +
               QStringLiteral("» non è ancora disponibile in questa versione del programma."),
           MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(operation));
}

void SeleDitt() {
    if (routines().seleDitt) {
        routines().seleDitt();
        return;
    }
    MsgBox(QStringLiteral("La scelta della ditta e dell'esercizio non è ancora disponibile in questa versione "
                          "del programma."),
           MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Selezione Ditta.")));
}

bool AggiTass() {
    if (routines().aggiTass) return routines().aggiTass();
    NotAvailable(QStringLiteral("Aggiornamento Tassonomia"), QStringLiteral("Aggiornamento Tassonomia."));
    return false;
}

void CariDefa() {
    // Returning the void call ends the function here, so the message appears only without a
    // provider.
    if (routines().cariDefa) return routines().cariDefa();
    NotAvailable(QStringLiteral("Carica Riclassificazione di Default"),
                 QStringLiteral("Caricamento Riclassificazione Tassonomia di Default"));
}

void CariSalv() {
    if (routines().cariSalv) return routines().cariSalv();
    NotAvailable(QStringLiteral("Carica Riclassificazione Salvata"),
                 QStringLiteral("Caricamento Riclassificazione Tassonomia Salvata"));
}

void TipoRicl() {
    if (routines().tipoRicl) return routines().tipoRicl();
    NotAvailable(QStringLiteral("Tipo Riclassificazione"), QStringLiteral("Tipo Riclassificazione."));
}

} // namespace fer
