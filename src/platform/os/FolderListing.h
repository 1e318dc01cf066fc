#pragma once
// What one read of a folder found: the names of the regular files in it, answered from that
// read alone, so that a run that asks after many names (the documents of a year's notes, most
// of which are never made) reads the folder once and asks the disk for nothing more. A file
// made or removed meanwhile is the next listing's.
//
// Only regular files count; a symbolic link counts where it leads to one and links are
// followed (Links::Followed, as the documents it lists are then read), never where they are
// refused. A folder that cannot be read lists nothing.
#include "platform/os/SmallFile.h"

#include <QSet>
#include <QString>

namespace fer::os {

class FolderListing {
public:
    // An empty listing: it has no file.
    FolderListing() = default;
    // Reads `folder` once.
    explicit FolderListing(const QString& folder, Links links = Links::Followed);

    // Whether the read found a regular file named `name` (a plain name, no folder in it).
    bool has(const QString& name) const;
    // The path of `name` in the folder, whether the read found it or not.
    QString path(const QString& name) const;
    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
    QSet<QString> m_files;
};

} // namespace fer::os
