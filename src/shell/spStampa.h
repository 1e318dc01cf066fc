#pragma once
// The print of a document on the printer chosen in "Imposta > Stampante" (the default one
// when none was chosen): LibreOffice turns it into PDF and lp hands the PDF to the print
// service (CUPS).
#include <QString>
#include <functional>

namespace fer {

// Prints `document` on `printer` ("" the default one). Without LibreOffice or lp, and when lp does not take the PDF (no
// printer, no print service running), the user is told so under `title` and nothing is
// printed; any other failure goes to ErrHndl under `module` and `routine`. `tick` runs while
// LibreOffice and lp work. Answers true when the print service took the document.
bool StampaDocumento(const QString& document, const QString& printer, const QString& title, const QString& module, const QString& routine,
                     const std::function<void()>& tick = {});

} // namespace fer
