#pragma once
// Write-protected copies of documents shown to the user for reading, so that changes made
// in the word processor cannot reach the file itself. They stand in a folder of the user's
// own (the user's cache folder, "ferlano/lettura", mode 0700), in one sub-folder per run of
// the program that a lock file marks as live while the run lasts; a later start removes the
// copies of the runs that ended.
//
// Failures escape as AppError with an Italian text (a folder that cannot be made or is not
// the user's own, a document that is not a regular file or is a link in its place, a copy
// that cannot be written).
#include <QString>

namespace fer::os {

// The folder of the user's read-only copies (made 0700 when missing).
QString readOnlyFolder();
// A write-protected copy of `document` (mode 0400) in this run's folder; its path.
QString readOnlyCopy(const QString& document);
// What the user reads of a document that is not opened, `why` saying why.
QString documentRefusedText(const QString& document, const QString& why);
// Removes a copy that was never shown (the program to show it was missing).
void dropReadOnlyCopy(const QString& copy);
// Removes the copies of the runs that ended, and those that earlier versions of the program
// left readable by everyone in the shared temporary folder ("ferlano-lettura") when they are
// the user's own. Nothing escapes: a copy that cannot be removed stays for the next start.
void removeStaleReadOnlyCopies();

} // namespace fer::os
