#pragma once
// Starting a program or opening a file, as the desktop shell would: a program is started
// with an argument list (never through a shell command line), any other file is opened
// with the desktop's default program. The answer is a shell result code: above 32 when
// the launch succeeded, else 2 file not found, 3 path not found, 5 access denied,
// 31 no program associated with the file.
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
