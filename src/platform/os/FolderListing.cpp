#include "platform/os/FolderListing.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace fer::os {

FolderListing::FolderListing(const QString& folder, Links links) : m_folder(folder) {
    if (folder.trimmed().isEmpty()) return;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return;
    const int fd = ::dirfd(dir);
    // The type the entry gives is taken as it is; only a link (or an entry of a file system
    // that gives no type) is asked after, relative to the folder already open.
    auto regular = [&](const char* name, unsigned char type) {
        if (type == DT_REG) return true;
        if (type != DT_LNK && type != DT_UNKNOWN) return false;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISREG(st.st_mode)) return true;
        if (!S_ISLNK(st.st_mode) || links == Links::Refused) return false;
        return ::fstatat(fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
    };
    while (const dirent* e = ::readdir(dir))
        if (regular(e->d_name, e->d_type)) m_files.insert(QFile::decodeName(e->d_name));
    ::closedir(dir);
}

bool FolderListing::has(const QString& name) const { return m_files.contains(name); }

QString FolderListing::path(const QString& name) const { return QDir(m_folder).filePath(name); }

} // namespace fer::os
