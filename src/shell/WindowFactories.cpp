#include "shell/WindowFactories.h"

#include "common/prompt/Prompt.h"
#include "types/Product.h"

#include <QMap>

namespace fer {
namespace {

QMap<QString, WindowFactory>& factories() {
    static QMap<QString, WindowFactory> map;
    return map;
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

void WindowFactories::set(const QString& name, WindowFactory factory) { factories().insert(name, std::move(factory)); }
bool WindowFactories::has(const QString& name) { return bool(factories().value(name)); }
void WindowFactories::remove(const QString& name) { factories().remove(name); }

QWidget* WindowFactories::create(const QString& name, const WindowArgs& args) {
    const WindowFactory f = factories().value(name);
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
