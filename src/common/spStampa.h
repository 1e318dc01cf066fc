#pragma once
// The prints of the program, all on the printer chosen with "Imposta > Stampante": the
// system's default printer, a print queue of the computer (CUPS), or a PDF file. LibreOffice
// turns the document into PDF; lp hands it to the print service, or the PDF is written to
// the chosen file (under a temporary name, then renamed).
#include <QString>
#include <functional>

namespace fer {

// Where the prints go. The choice lasts as long as the program runs.
struct PrinterChoice {
    enum Kind { Default, Queue, File };
    Kind kind = Default;
    QString name; // the queue (Queue) or the PDF file's path (File)
    bool operator==(const PrinterChoice&) const = default;
};
PrinterChoice currentPrinter();
void setCurrentPrinter(const PrinterChoice& choice);

// What a print tells its window while LibreOffice and lp work: each step as a line for the
// user, `tick` now and then while a step runs (progress, repaint), and `over` when the
// wait is over, before the message that says how the print went.
struct PrintWait {
    std::function<void(const QString& step)> step;
    std::function<void()> tick;
    std::function<void()> over;
};

// Prints `document` where the current choice says, with the wait pointer while LibreOffice
// and lp work. A PDF file that exists already is replaced only when the user answers Yes
// to MsgSostituireFile (No prints nothing). A print that succeeds is said under `title`,
// with the queue or the file and the pages. Without LibreOffice or lp, when LibreOffice does
// not make the PDF (it fails, or takes longer than its limit), when lp does not take the PDF
// (no printer, no print service running) and when the PDF file cannot be written, the user
// is told so under `title` and nothing is printed; any other failure goes to ErrHndl under
// `module` and `routine`. Answers true when the document reached the print service or the
// file.
bool StampaDocumento(const QString& document, const QString& title, const QString& module,
                     const QString& routine, const PrintWait& wait = {});

// The question before a print replaces the PDF file `file`.
QString MsgSostituireFile(const QString& file);

// The message of a print that succeeded: on a queue (`queue` empty: the system's default
// one) or, with `file`, in a PDF file.
QString MsgStampaEseguita(const QString& document, int pages, const QString& queue, const QString& file = {});

} // namespace fer
