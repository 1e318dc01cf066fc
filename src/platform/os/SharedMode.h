#pragma once
// What the program makes in a folder that the users of an office share: a folder of the
// office's group with the setgid bit (the office's documents folder, mode 2770, and the
// folders made inside it, which inherit the bit), where everything made inside gets the
// folder's group. There the group gets the owner's rights on the files and folders that the
// program makes, whatever the session's umask: the other users of the office write in the
// company's and the year's folders that one station made, replace its documents and take
// its lock files, also when the station runs in a session that never set a umask leaving
// them to the group (a desktop session that does not read ~/.profile). Elsewhere (the user's
// own folders, without the bit) what the program makes keeps what the umask gives.
//
// Nothing throws: a right that cannot be given leaves the file as the umask made it.
#include <QString>

namespace fer::os {

// Gives the group the owner's rights on the file or folder open as `fd`, which the program
// has just made in `folder`, when `folder` has the setgid bit and the program's user owns
// the file or folder (one that another user made is left alone).
void shareWithFolderGroup(int fd, const QString& folder);

// The same for the folder `path`, made by another road (a temporary folder).
void shareFolderWithGroup(const QString& path);

// Makes the folder `path` with every folder it lacks (as QDir::mkpath does), each one it
// makes shared as above; a folder that another station made meanwhile is taken as it is.
// Whether `path` is a folder now.
bool makeFolders(const QString& path);

} // namespace fer::os
