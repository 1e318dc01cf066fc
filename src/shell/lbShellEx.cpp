/*
 * Opens files through the desktop and turns numeric launch results into errors or messages.
 * ShellExec reports a failure to its caller as a ShellError, while ApriDocumento tells the user
 * itself in a message box. Both read the result in the same way: 0 to 32 is a failure, anything
 * else a success.
 */
#include "shell/lbShellEx.h"

#include "common/WaitCursor.h"
#include "common/prompt/Pointer.h"
#include "common/prompt/Prompt.h"
#include "platform/doc/Render.h"
#include "platform/os/Launcher.h"
#include "types/AppError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace fer {

namespace {

// The shell's result codes that are not a success; number 0 stands for the general
// number -2147220456 + code.
struct ShellCode {
    int code;
    long number;
    const char* message;
};
constexpr ShellCode kCodes[] = {
    {0, 7, "Out of memory"},
    {2, 53, "File not found"},
    {3, 76, "Path not found"},
    {5, 75, "Path/file access error"},
    {8, 7, "Out of memory"},
    {11, 0, "The executable file is invalid or corrupt"},
    {26, 75, "A sharing violation occurred."},
    {27, 0, "This file type does not have a valid file association."},
    {28, 286, "The file could not be opened due to time out. Please try again in a moment."},
    {29, 285, "The file could not be opened because the DDE transaction failed. Please try again in a moment."},
    {30, 285, "The file could not be opened because the target application is busy. Please try again in a moment."},
    {31, 0, "No application is associated with this file type."},
    {32, 48, "The specified dynamic-link library was not found."},
};
constexpr const char* kGeneral = "An error occurred occurred whilst trying to open or print the selected file.";

} // namespace

ShellError ShellExecError(int n) {
    ShellError e;
    // The general number and text are set first and replaced on a match. Code 2 becomes 53, "File
    // not found"; code 31 keeps the general number, -2147220425, but gets its own text; code 4 is
    // not in the table and keeps both, with number -2147220452.
    e.number = -2147220456L + n;
    e.message = QString::fromLatin1(kGeneral);
    for (const ShellCode& c : kCodes) {
        if (c.code != n) continue;
        if (c.number != 0) e.number = c.number;
        e.message = QString::fromLatin1(c.message);
    }
    // completeBaseName drops just the last suffix, so an executable "a.b.bin" gives "a.b.GShell".
    e.source = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".GShell");
    return e;
}

bool ShellExec(const QString& file, const QStringList& params, const QString& folder, const QString& verb,
               QWidget* /*owner*/, ShellError* error) {
    os::LaunchRequest r;
    r.file = file;
    r.verb = verb;
    if (params.isEmpty() && folder.isEmpty()) {
        r.shown = true;
    } else {
        r.arguments = params;
        r.folder = folder;
        r.shown = false;
    }
    int code = 0;
    try {
        const BusyPointer busy; // until the opener's verdict
        code = os::launch(r);
    } catch (...) {
        // An exception thus takes the failure path below, where code 0 gives error number 7.
        code = 0; // the launch never lets a failure escape
    }
    if (code > 32 || code < 0) return true;
    if (error) *error = ShellExecError(code);
    return false;
}

QString MsgApriDocumento(const QString& path, int resultCode) {
    QString why;
    switch (resultCode) {
    case os::LaunchFileNotFound:
    case os::LaunchPathNotFound:
        why = QStringLiteral("il file non esiste");
        break;
    case os::LaunchAccessDenied:
        why = QStringLiteral("il file non è leggibile dall'utente");
        break;
    // Any other code is explained as a missing program, with the suffix in lower case: "Nota.DOCX"
    // is reported as ".docx" with a word processor as example, while an unlisted suffix gets no
    // example.
    default: {
        // The program the user is missing, by the kind of document.
        const QString ext = QFileInfo(path).suffix().toLower();
        QString example;
        if (ext == QLatin1String("docx") || ext == QLatin1String("dotx") || ext == QLatin1String("doc"))
            example = QStringLiteral(" (ad esempio LibreOffice Writer)");
        else if (ext == QLatin1String("xbrl") || ext == QLatin1String("html") || ext == QLatin1String("xml"))
            example = QStringLiteral(" (ad esempio un browser come Firefox)");
        else if (ext == QLatin1String("pdf"))
            example = QStringLiteral(" (ad esempio un lettore di PDF)");
        why = QStringLiteral("manca un programma per i documenti .") + ext + example;
    }
    }
    return QStringLiteral("Non è stato possibile aprire il documento %1: %2.").arg(QDir::toNativeSeparators(path), why);
}

bool ApriDocumento(const QString& path, bool readOnly, const QString& title,
                   const std::function<bool(const QString&)>& show) {
    int code = 0;
    try {
        // Its scope is the try block, so the wait cursor has ended before either message box
        // opens.
        const WaitCursor busy(QStringLiteral("Apertura del documento ") +
                              QDir::toNativeSeparators(path) + QStringLiteral(" ..."));
        // A given `show` replaces the desktop altogether, and readOnly then has no effect. Its yes
        // or no is turned into a launch code so that both routes share the handling below.
        // Exceptions other than AppError pass on to the caller.
        code = show ? (show(path) ? int(os::LaunchOk) : int(os::LaunchNoAssociation)) : doc::show(path, readOnly);
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return false;
    }
    if (code > 32 || code < 0) return true;
    MsgBox(MsgApriDocumento(path, code), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
    return false;
}

} // namespace fer
