/*
 * Prints a document in two stages: LibreOffice makes a PDF in a temporary folder, then the PDF is
 * written to a file or handed to the print service, as the stored printer choice says. That choice
 * is one value shared by the whole process and copied once per print, so a change made while
 * `tick` runs does not touch the print under way. The programs needed are looked for before any
 * work begins.
 */
#include "shell/spStampa.h"

#include "common/ErrHndl.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace fer {

namespace {

PrinterChoice& choice() {
    // Made at the first call and handed out by reference, which is how setCurrentPrinter writes
    // the value that currentPrinter later copies.
    static PrinterChoice c;
    return c;
}

// The PDF made by LibreOffice written whole to the chosen file; false with the reason.
bool writePdf(const QString& pdf, const QString& target, QString* why) {
    QFile in(pdf);
    // QSaveFile collects the bytes in a temporary file and puts it in the target's place at
    // commit(), so a failed write leaves an earlier file of that name as it was.
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit()) {
        *why = out.errorString();
        return false;
    }
    return true;
}

} // namespace

PrinterChoice currentPrinter() { return choice(); }
void setCurrentPrinter(const PrinterChoice& c) { choice() = c; }

bool StampaDocumento(const QString& document, const QString& title, const QString& module, const QString& routine,
                     const std::function<void()>& tick) {
    auto warn = [&title](const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title); };
    const PrinterChoice to = currentPrinter();
    if (os::officeProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve LibreOffice (il comando soffice), che su questo computer "
                            "non è installato."));
        return false;
    }
    // A print to file never calls lp, so it goes on without it.
    if (to.kind != PrinterChoice::File && os::lpProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve il comando lp (CUPS), che su questo computer non è "
                            "installato.\r\nIn \"Imposta > Stampante\" si può scegliere di stampare su un file PDF."));
        return false;
    }
    // The folder and the PDF in it are deleted when this object goes out of scope, so both roads
    // below must finish with the PDF before returning.
    QTemporaryDir work;
    QString pdf;
    Routine r(module, routine);
    if (!r.step([&] { pdf = os::convertToPdf(document, work.path(), tick); })) return false;
    if (to.kind == PrinterChoice::File) {
        QString why;
        if (writePdf(pdf, to.name, &why)) return true;
        warn(QStringLiteral("La stampa non è riuscita: il file %1 non può essere scritto.\r\n(%2)\r\n\r\nScegliere un "
                            "altro file in \"Imposta > Stampante\".")
                 .arg(QDir::toNativeSeparators(to.name), why));
        return false;
    }
    // A refusal is caught inside the step, which then ends normally; this flag, set only once
    // printFile has returned, tells the two cases apart.
    bool printed = false;
    r.step([&] {
        try {
            os::printFile(pdf, to.kind == PrinterChoice::Queue ? to.name : QString(), tick);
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
