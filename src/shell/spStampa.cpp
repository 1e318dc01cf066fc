#include "shell/spStampa.h"

#include "common/ErrHndl.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"

#include <QTemporaryDir>

namespace fer {

bool StampaDocumento(const QString& document, const QString& printer, const QString& title, const QString& module, const QString& routine,
                     const std::function<void()>& tick) {
    auto warn = [&title](const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title); };
    if (os::officeProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve LibreOffice (il comando soffice), che su questo computer "
                            "non è installato."));
        return false;
    }
    if (os::lpProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve il comando lp (CUPS), che su questo computer non è "
                            "installato."));
        return false;
    }
    QTemporaryDir work;
    QString pdf;
    Routine r(module, routine);
    if (!r.step([&] { pdf = os::convertToPdf(document, work.path(), tick); })) return false;
    bool printed = false;
    r.step([&] {
        try {
            os::printFile(pdf, printer, tick);
            printed = true;
        } catch (const os::PrintRefused& e) {
            warn(QStringLiteral("La stampa non è riuscita: il servizio di stampa non ha accettato il documento.\r\n(") +
                 e.description() +
                 QStringLiteral(")\r\n\r\nControllare la stampante scelta in \"Imposta > Stampante\" e che il servizio "
                                "di stampa (CUPS) sia attivo."));
        }
    });
    return printed;
}

} // namespace fer
