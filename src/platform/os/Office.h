#pragma once
// Documents turned into PDF by LibreOffice headless and printed with CUPS `lp`.
// Both programs are optional at run time: callers ask first and tell the user.
#include "types/AppError.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace fer::os {

// The LibreOffice program (soffice or libreoffice on the PATH); "" when not installed.
QString officeProgram();
// The `lp` program; "" when not installed.
QString lpProgram();

// LibreOffice or lp could not be started, failed, or did not finish within its time: the
// description says which and what the program wrote.
struct ProgramFailed : AppError {
    using AppError::AppError;
};

// Converts a document into a PDF file in outDir and returns its path. `tick` runs while
// waiting (progress, repaint). Throws ProgramFailed when LibreOffice fails or makes no PDF.
QString convertToPdf(const QString& document, const QString& outDir, const std::function<void()>& tick = {});

// The longest a conversion is waited for: kPdfConversionTimeoutMs, or what was set for the
// run (the tests, whose many conversions at once on a busy computer take long, wait longer;
// 0 gives kPdfConversionTimeoutMs again).
inline constexpr int kPdfConversionTimeoutMs = 180000;
int pdfConversionTimeoutMs();
void setPdfConversionTimeoutMs(int ms);

// How LibreOffice is run to convert a document into PDF in outDir, with its own profile in
// profileDir (so that a LibreOffice already open on the desktop does not take the conversion
// over): the program, its arguments and the PDF it writes. Throws AppError when LibreOffice
// is not installed.
struct PdfConversion {
    QString program;
    QStringList args;
    QString pdf;       // the first document's
    QStringList pdfs;  // each document's, in their order
};
PdfConversion pdfConversion(const QString& document, const QString& outDir, const QString& profileDir);
// Several documents in one run (their names without extension must differ).
PdfConversion pdfConversion(const QStringList& documents, const QString& outDir, const QString& profileDir);
// Runs a conversion to its end, waiting as convertToPdf does; throws ProgramFailed when it
// fails or a PDF is missing.
void runPdfConversion(const PdfConversion& conversion, const std::function<void()>& tick = {});

// A program started in a process group of its own, so that ending it ends what it started
// (LibreOffice's launcher leaves its office process running when only the launcher is
// killed), with its temporary files in this run's work folder (platform/os/RunFolder.h).
// endProcessGroup kills the whole group and waits for the program. The group also ends with
// the program, however the program ends (SIGKILL included): a guard process that the program
// starts once, and tells of each group, kills the groups still running when the program's
// end closes their link.
void startInOwnGroup(QProcess& process, const QString& program, const QStringList& args);
void endProcessGroup(QProcess& process);

// The number of pages of a PDF file (as LibreOffice writes them); throws AppError when the
// file cannot be read.
int pdfPageCount(const QString& pdf);

// `lp` did not take the file (it could not be started, no printer, no print service, time
// out): the description is what lp said.
struct PrintRefused : ProgramFailed {
    using ProgramFailed::ProgramFailed;
};

// Sends a file to the printer (the default one when `printer` is empty) and answers the
// print service's request id ("<queue>-<job>"; empty when lp said none). Throws
// PrintRefused when `lp` does not take it, AppError when lp is not installed.
QString printFile(const QString& file, const QString& printer, const std::function<void()>& tick = {});
// The queue of a request id as lp gives it; empty when it names none.
QString queueOfRequest(const QString& requestId);

// The print queues of the computer as the print service (CUPS) lists them to `lpstat`, the
// system's default one, and, when the list cannot be had, why (in Italian). Never throws.
struct PrintQueues {
    QStringList names;
    QString defaultName; // empty: none
    QString problem;     // empty: the list is the service's
};
PrintQueues printQueues();

} // namespace fer::os
