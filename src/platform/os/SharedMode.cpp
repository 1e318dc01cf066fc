/*
 * Widens the group's rights on new files and folders through an open descriptor, and makes missing
 * folders from the outermost inwards, so that each can inherit the setgid bit the next one's check
 * looks for.
 */
#include "platform/os/SharedMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fer::os {

void shareWithFolderGroup(int fd, const QString& folder) {
    struct stat in {}, made {};
    if (fd < 0 || ::stat(QFile::encodeName(folder).constData(), &in) != 0 || !(in.st_mode & S_ISGID)) return;
    if (::fstat(fd, &made) != 0 || made.st_uid != ::geteuid()) return;
    const mode_t mode = made.st_mode & 07777;
    // The owner's bits are copied onto the group's and none is taken away: 0644 becomes 0664, 0700
    // becomes 0770.
    const mode_t shared = mode | ((mode & S_IRWXU) >> 3);
    if (shared != mode) (void)::fchmod(fd, shared);
}

void shareFolderWithGroup(const QString& path) {
    // A link as the last name fails the open, so its target's rights stay untouched.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    shareWithFolderGroup(fd, QFileInfo(path).absolutePath());
    ::close(fd);
}

bool makeFolders(const QString& path) {
    if (path.isEmpty()) return false;
    // The folders that are missing, outermost first.
    QStringList missing;
    for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());; at = QFileInfo(at).absolutePath()) {
        if (QFileInfo(at).isDir()) break;
        missing.prepend(at);
        // The root is its own parent: without this stop the climb could go on forever.
        if (QFileInfo(at).absolutePath() == at) break;
    }
    for (const QString& folder : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0) shareFolderWithGroup(folder);
        else if (errno != EEXIST || !QFileInfo(folder).isDir()) return false;
    }
    return QFileInfo(path).isDir();
}

} // namespace fer::os
