#pragma once
// The shell launcher: opens a file or starts a program through the desktop, with an
// argument list (never a command line for a shell to split).
#include <QString>
#include <QStringList>
#include <functional>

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

// The one way a document is shown to the user: with the desktop's program for its kind
// (readOnly: a write-protected copy of the user's own, so that changes cannot reach the
// file). When it cannot be shown (no program for it, a file that is gone or unreadable)
// the user is told why under `title`. True when the document is shown. `show` stands in for
// the desktop in the windows' tests (false: no program for the document).
bool ApriDocumento(const QString& path, bool readOnly, const QString& title,
                   const std::function<bool(const QString&)>& show = {});
// Why a document could not be opened, for a shell result code that is not a success:
// "Non è stato possibile aprire il documento …: manca un programma per i documenti .docx …".
QString MsgApriDocumento(const QString& path, int resultCode);

} // namespace fer
