#pragma once
// A file written whole under a temporary name beside the file it replaces, and given that
// name by one rename: rename(2) replaces a file in one step, so the old file stays whole
// until then and no reader ever meets a half-written one.
//
// The one road for every file the program writes for itself (its configuration, the link
// files, the page counts and the register copy's note beside the documents, the documents it
// writes whole): only the new temporary is ever opened for writing, made anew (never taken
// over, not through a link), and the rename puts it in the place of whatever had the name, so
// that a symbolic link there is replaced, never followed (its target stays as it was), and a
// named pipe or a device there is replaced, never written into.
//
// The file gets the permissions of any new file of the user (0666 less the umask), as the
// user's other files have them, so that colleagues sharing the folder read it as they read
// those; never the 0600 of a private temporary file, and a file that an earlier version
// left readable by its owner alone gets them back when it is written again. In a folder of
// the office's group with the setgid bit the group gets the owner's rights too (SharedMode.h).
//
// Nothing escapes: each step answers whether it worked and error() says why it did not, so
// that the caller tells the user in its own words.
#include <QFile>
#include <QString>

namespace fer::os {

class StagedFile {
public:
    // The temporary for `target`: `prefix` (a name in the target's folder; by default "."
    // and the file name and ".") followed by six letters or digits, made empty and open for
    // writing. isOpen() is false when it could not be made.
    explicit StagedFile(const QString& target, const QString& prefix = QString());
    // Removes the temporary unless it was published.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    // The temporary, open for writing until publish() (or close(), for a writer that opens
    // the path itself).
    QFile& file() { return m_file; }
    QString path() const { return m_temp; }
    QString target() const { return m_target; }
    // Why the last step failed, as the system says it.
    QString error() const { return m_error; }

    // Writes all of `bytes`; false (error() set) when the disk took less.
    bool write(const QByteArray& bytes);
    // Closes the temporary and renames it over the target.
    bool publish();
    // Closes the temporary and gives it the target's name only while nothing has that name
    // (false, with error() empty, when something has: the temporary then goes).
    bool publishIfAbsent();

private:
    QString m_target, m_temp, m_error;
    QFile m_file;
    bool m_published = false;

    bool close();
};

// Writes `bytes` as the whole of `target` through a StagedFile (`prefix` as there). Answers
// why not, in the system's words; empty when written.
QString writeFileWhole(const QString& target, const QByteArray& bytes, const QString& prefix = QString());

} // namespace fer::os
