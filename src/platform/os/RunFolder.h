#pragma once
// Folders of one run of the program in folders of the user's own: each run has its own under
// a base folder, marked live by a lock file beside it ("<run>.lock", platform/os/FileLock.h)
// that the run holds for as long as it lasts; a later run removes the folders of the runs
// that ended, normally or not (a crash, SIGKILL), never a live run's.
//
// The work folder is such a base: the user's cache folder, "ferlano/lavoro". Whatever a run
// makes on the way and does not keep (a document being made before it goes into the year's
// folder, LibreOffice's profile, its output and its own temporary files) stands in its
// folder there, so that a run stopped anywhere leaves nothing that the next start does not
// remove.
//
// Failures escape as AppError with an Italian text where said (a folder that cannot be made
// or is not the user's own).
#include <QString>

namespace fer::os {

// Makes `path` a folder of the user's own: a real folder (no link), owned by the user, 0700.
// Throws AppError (`what` names what the folder is for, in the message) when it cannot.
void makePrivateFolder(const QString& path, const QString& what);

// Removes a folder of the user's own with all it holds, write-protected files included (they
// are the user's all the same). Nothing escapes.
void removeFolderTree(const QString& path);

// A folder of the user's cache folder ("ferlano/<name>"), made private when missing; `what`
// as for makePrivateFolder. Throws AppError.
QString userCacheFolder(const QString& name, const QString& what);

// This run's folder under `base` (made, private, and marked live the first time); `what` as
// for makePrivateFolder. Throws AppError.
QString runFolder(const QString& base, const QString& what);
// Removes the folders under `base` of the runs that ended. Nothing escapes: a folder that
// cannot be removed stays for the next time.
void removeEndedRuns(const QString& base);

// The base of the runs' work folders (made 0700 when missing). Throws AppError.
QString workBase();
// This run's work folder; throws AppError.
QString workFolder();
// The template of a temporary folder of this run (for QTemporaryDir): in its work folder, or
// where QTemporaryDir puts its own when that cannot be made. Never throws.
QString workTemplate();
// Removes the work folders of the runs that ended. Nothing escapes.
void removeEndedWork();

} // namespace fer::os
