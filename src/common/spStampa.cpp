/*
 * Prints a document by turning it into a PDF in a temporary folder, then copying that PDF to a
 * chosen file or handing it to the print service. The destination is one choice kept for the whole
 * process, which a print copies at its start. StampaDocumento first makes the checks and asks the
 * question that can end a print early, then does the work under the wait pointer and collects the
 * result in one of two texts. The box that tells the result comes after the pointer is gone and
 * the caller was told that the wait is over.
 */
#include "common/spStampa.h"

#include "common/ErrHndl.h"
#include "common/WaitCursor.h"
#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"
#include "platform/os/RunFolder.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace fer {

namespace {

// Built at the first call and handed out by reference, so the getter and the setter below work on
// one object. Until something is set it holds the Default kind with an empty name.
PrinterChoice& choice() {
    static PrinterChoice c;
    return c;
}

// "predefinita", or the queue's name in quotes.
QString printerName(const QString& queue) {
    return queue.isEmpty() ? QStringLiteral("predefinita") : QStringLiteral("\"") + queue + QLatin1Char('"');
}

} // namespace

PrinterChoice currentPrinter() { return choice(); }
void setCurrentPrinter(const PrinterChoice& c) { choice() = c; }

// A file given wins over the queue. Two pages of a.docx with neither read "Stampa inviata alla
// stampante predefinita:" and, on the next line, "a.docx, 2 pagine."; one page gives "1 pagina".
QString MsgStampaEseguita(const QString& document, int pages, const QString& queue, const QString& file) {
    const QString what =
        QFileInfo(document).fileName() + QStringLiteral(", ") +
        (pages == 1 ? QStringLiteral("1 pagina") : QString::number(pages) + QStringLiteral(" pagine"));
    if (!file.isEmpty())
        return QStringLiteral("Stampa eseguita nel file ") + QDir::toNativeSeparators(file) +
               QStringLiteral(":\r\n") + what + QLatin1Char('.');
    return QStringLiteral("Stampa inviata alla stampante ") + printerName(queue) + QStringLiteral(":\r\n") +
           what + QLatin1Char('.');
}

QString MsgSostituireFile(const QString& file) {
    return QStringLiteral("Il file %1 esiste già.\r\nVuoi sostituirlo con questa stampa?\r\n\r\n"
                          "(No: la stampa non viene eseguita; un altro file si sceglie in \"Imposta > Stampante\".)")
        .arg(QDir::toNativeSeparators(file));
}

bool StampaDocumento(const QString& document, const QString& title, const QString& module,
                     const QString& routine, const PrintWait& wait) {
    auto warn = [&title](const QString& text) { MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title); };
    // A copy: a choice changed while the print runs does not send the rest of it elsewhere.
    const PrinterChoice to = currentPrinter();
    if (os::officeProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve LibreOffice (il comando soffice), che su questo computer "
                            "non è installato."));
        return false;
    }
    // lp is needed only when the print goes to a printer, so a computer without it can still print
    // on a PDF file.
    if (to.kind != PrinterChoice::File && os::lpProgram().isEmpty()) {
        warn(QStringLiteral("Per stampare il documento serve il comando lp (CUPS), che su questo computer non è "
                            "installato.\r\nIn \"Imposta > Stampante\" si può scegliere di stampare su un file PDF."));
        return false;
    }
    // A PDF file of that name is replaced only when the user says so, before anything runs.
    if (to.kind == PrinterChoice::File && QFileInfo::exists(to.name) &&
        MsgBox(MsgSostituireFile(to.name), MsgButtons::YesNo, MsgIcon::Question, title, MsgDefault::Second) != AnsYes)
        return false;
    // The folder and the PDF in it are removed when this function returns, so the copy or the lp
    // call must have finished with the PDF by then.
    QTemporaryDir work(os::workTemplate());
    QString pdf;
    int pages = 0;
    // What the print ends with: a failure to tell, or the message of the print done.
    QString failure, done;
    {
        // The wait pointer while LibreOffice and lp work (message boxes show the normal one).
        const WaitCursor busy;
        // The callbacks of PrintWait may be empty, and calling an empty std::function throws.
        auto step = [&wait](const QString& text) {
            if (wait.step) wait.step(text);
        };
        Routine r(module, routine);
        step(QStringLiteral("Conversione in PDF con LibreOffice di ") + QFileInfo(document).fileName() +
             QStringLiteral(" ..."));
        // A failed conversion is caught inside the step and leaves its text in `failure`, so the
        // step itself still succeeds; the early return is for the other failures, which r.step
        // deals with.
        if (!r.step([&] {
                try {
                    pdf = os::convertToPdf(document, work.path(), wait.tick);
                    pages = os::pdfPageCount(pdf);
                } catch (const os::ProgramFailed& e) {
                    // LibreOffice did not make the PDF (failed, or not within its time): a
                    // print not done, told; the program goes on.
                    failure = QStringLiteral("La stampa non è riuscita: LibreOffice non ha convertito in PDF il "
                                             "documento %1.\r\n(%2)\r\n\r\nRiprovare la stampa tra qualche "
                                             "istante.")
                                  .arg(QFileInfo(document).fileName(), e.description());
                }
            }))
            return false;
        if (failure.isEmpty() && to.kind == PrinterChoice::File) {
            step(QStringLiteral("Scrittura del file ") + QDir::toNativeSeparators(to.name) +
                 QStringLiteral(" ..."));
            // Written whole and synced, in the place of whatever had the name (platform/os/StagedFile.h).
            const os::DiskOutcome o = os::copyFile(pdf, to.name);
            // In place but not done means that the file has its name while the disk did not
            // confirm the write: the print still counts as made, with the doubt added to its
            // message.
            if (o.inPlace())
                done = MsgStampaEseguita(document, pages, {}, to.name) +
                       (o.done() ? QString()
                                 : QStringLiteral("\r\n") +
                                       os::writtenNotSure(QStringLiteral("Il file ") + QDir::toNativeSeparators(to.name),
                                                          o.fault));
            else
                failure = QStringLiteral("La stampa non è riuscita: il file %1 non può essere scritto: %2.%3\r\n\r\n"
                                         "Scegliere un altro file in \"Imposta > Stampante\".")
                              .arg(QDir::toNativeSeparators(to.name), o.fault.cause(), o.fault.detailLine(u"\r\n"));
        } else if (failure.isEmpty()) {
            // An empty queue name stands for the system's default printer.
            const QString queue = to.kind == PrinterChoice::Queue ? to.name : QString();
            step(QStringLiteral("Invio alla stampante ") + printerName(queue) + QStringLiteral(" ..."));
            // The step's result is not looked at: after a failure other than a refusal both texts
            // stay empty, so no box follows here and the answer is false.
            r.step([&] {
                try {
                    const QString request = os::printFile(pdf, queue, wait.tick);
                    // The default queue as the print service named it in its answer.
                    done = MsgStampaEseguita(document, pages,
                                             queue.isEmpty() ? os::queueOfRequest(request) : queue);
                } catch (const os::PrintRefused& e) {
                    failure =
                        QStringLiteral("La stampa non è riuscita: il servizio di stampa non ha accettato il "
                                       "documento.\r\n(") +
                        e.description() +
                        QStringLiteral(
                            ")\r\n\r\nControllare la stampante scelta in \"Imposta > Stampante\" e "
                            "che il servizio di stampa (CUPS) sia attivo.");
                }
            });
        }
    }
    // The block above has ended, so the wait pointer is already gone when the caller clears its
    // progress.
    if (wait.over) wait.over();
    if (!failure.isEmpty()) warn(failure);
    if (!done.isEmpty()) MsgBox(done, MsgButtons::OKOnly, MsgIcon::Information, title);
    return !done.isEmpty();
}

} // namespace fer
