#pragma once
// Starting a program or opening a file, as the desktop shell would: a program is started
// with an argument list (never through a shell command line), any other file is opened
// with the desktop's program for its kind (xdg-open). The answer is a shell result code:
// above 32 when the launch succeeded, else 2 file not found, 3 path not found, 5 access
// denied, 31 no program for the file.
//
// Whether a program was there to show the file is known only from the opener: the launch
// waits a moment for its verdict. An opener that ends at once with a failure (xdg-open
// without a program for the file, the XBRL viewer without a browser) answers 31; one that
// succeeds, or still runs when the moment is over (a viewer it started in its place), is a
// success, and keeps running on its own. The caller holds the program's wait pointer
// meanwhile (the user's input waits; a dialog shown in the wait gets the arrow).
#include <QString>
#include <QStringList>
#include <functional>

namespace fer::os {

struct LaunchRequest {
    QString file;
    QStringList arguments;
    QString folder;     // working folder; empty: the current one
    QString verb;       // "open" or empty
    bool shown = true;  // false: the started program's window hidden (where the platform has one)
};

enum LaunchCode : int {
    LaunchFileNotFound = 2,
    LaunchPathNotFound = 3,
    LaunchAccessDenied = 5,
    LaunchNoAssociation = 31,
    LaunchOk = 42,
};

int launch(const LaunchRequest& request);

// Replaces the launcher (tests); an empty function restores it.
void setLaunchHook(std::function<int(const LaunchRequest&)> hook);

} // namespace fer::os
