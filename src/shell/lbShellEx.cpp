#include "shell/lbShellEx.h"

#include "platform/os/Launcher.h"

#include <QCoreApplication>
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
    e.number = -2147220456L + n;
    e.message = QString::fromLatin1(kGeneral);
    for (const ShellCode& c : kCodes) {
        if (c.code != n) continue;
        if (c.number != 0) e.number = c.number;
        e.message = QString::fromLatin1(c.message);
    }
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
        code = os::launch(r);
    } catch (...) {
        code = 0; // the launch never lets a failure escape
    }
    if (code > 32 || code < 0) return true;
    if (error) *error = ShellExecError(code);
    return false;
}

} // namespace fer
