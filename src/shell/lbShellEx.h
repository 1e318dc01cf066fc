#pragma once
// The shell launcher: opens a file or starts a program through the desktop, with an
// argument list (never a command line for a shell to split).
#include <QString>
#include <QStringList>

class QWidget;

namespace fer {

struct ShellError {
    long number = 0;
    QString message;
    QString source; // the program's executable name and ".GShell"
};

// Runs `verb` on `file` with the arguments in `folder`. When the arguments and the folder
// are both empty, the program's window is shown normally, else hidden. True when the
// launch succeeded; otherwise false, with the error of the shell's result code in `error`.
bool ShellExec(const QString& file, const QStringList& params, const QString& folder, const QString& verb,
               QWidget* owner, ShellError* error = nullptr);

// The error number and message of a shell result code that is not a success.
ShellError ShellExecError(int resultCode);

} // namespace fer
