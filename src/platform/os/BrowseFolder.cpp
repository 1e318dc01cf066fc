#include "platform/os/BrowseFolder.h"

#include <QDir>
#include <QFileDialog>

namespace fer::os {
namespace {
std::function<QString(const QString&, const QString&)> g_browseHook;
}

QString BrowseFolder(QWidget* owner, const QString& title, const QString& start) {
    if (g_browseHook) return g_browseHook(title, start);
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, title, start.isEmpty() ? QDir::homePath() : start, QFileDialog::ShowDirsOnly);
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(QDir::cleanPath(chosen));
}

void setBrowseFolderHook(std::function<QString(const QString&, const QString&)> hook) {
    g_browseHook = std::move(hook);
}

} // namespace fer::os
