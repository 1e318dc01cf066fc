/*
 * Returns the folder picked in the shared file dialog, or the hook's answer while a hook is set.
 */
#include "platform/os/BrowseFolder.h"

#include "platform/controls/FileDialogs.h"

namespace fer::os {
namespace {
std::function<QString(const QString&, const QString&)> g_browseHook;
}

QString BrowseFolder(QWidget* owner, const QString& title, const QString& start) {
    // The hook is not given `owner`.
    if (g_browseHook) return g_browseHook(title, start);
    return controls::ExistingFolder(owner, title, start);
}

void setBrowseFolderHook(std::function<QString(const QString&, const QString&)> hook) {
    g_browseHook = std::move(hook);
}

} // namespace fer::os
