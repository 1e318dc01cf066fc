#pragma once
#include <QString>

namespace fer {
// The product name that titles every message box ("Ferlano: Errore non previsto.") and that
// every caption naming the program reads (the main window, the sign-in, the About command).
// The accounting suite the program belongs to (ORVE) is named only where a text speaks of
// the suite's other programs.
inline QString productName() { return QStringLiteral("Ferlano"); }
// Message-box title: the product name, ": " and the operation ("Apertura Ditta.").
inline QString msgTitle(const QString& operation) { return productName() + QStringLiteral(": ") + operation; }
// The sign-in's caption, "Accesso a Ferlano"; the messages of the sign-in are titled by it
// and a full stop.
inline QString signInCaption() {
    return QStringLiteral("Accesso a ") + productName();
}
} // namespace fer
