#pragma once
#include <QString>

namespace fer {
// The product name that titles every message box ("Ferlano: Errore non previsto.").
inline QString productName() { return QStringLiteral("Ferlano"); }
// Message-box title: the product name, ": " and the operation ("Apertura Ditta.").
inline QString msgTitle(const QString& operation) { return productName() + QStringLiteral(": ") + operation; }
} // namespace fer
