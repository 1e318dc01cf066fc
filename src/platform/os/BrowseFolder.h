#pragma once
// The system folder dialog: the chosen folder as a full path, "" when cancelled.
#include <QString>
#include <functional>

class QWidget;

namespace fer::os {

QString BrowseFolder(QWidget* owner, const QString& title, const QString& start = QString());

// Answers the folder dialog without showing it (tests); an empty function restores it.
void setBrowseFolderHook(std::function<QString(const QString& title, const QString& start)> hook);

} // namespace fer::os
