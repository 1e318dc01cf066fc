#pragma once
// A file written whole under a temporary name beside the file it replaces, and given that
// name by one rename: rename(2) replaces a file in one step, so the old file stays whole
// until then and no reader ever meets a half-written one.
//
// The one road for every file the program writes for itself (its configuration, the link
// files, the page counts and the register copy's note beside the documents, the documents it
// writes whole, the copies it makes of files): only the new temporary is ever opened for
// writing, made anew (never taken over, not through a link), and the rename puts it in the
// place of whatever had the name, so that a symbolic link there is replaced, never followed
// (its target stays as it was), and a named pipe or a device there is replaced, never
// written into. A regular file there that the user may not write (FileHolds.h) keeps its
// place: the rename would put the user's file there, its owner and rights changing behind its
// owner's back; the write is refused, its cause "manca il permesso di scrittura (...)".
//
// What is written lasts through a power cut: the temporary is synced to the disk (fsync)
// before its rename, and its folder after it, so that the name holds the old file or the new
// one whole, never an empty or missing file. A sync of the temporary that fails is a failed
// write, told as such: the name keeps what it held. A sync of the folder that fails comes
// after the rename: the new file is in place, and what is told says so, with what could not
// be made sure (outcome(): Placement::Unsure, platform/os/DiskFault.h).
//
// What a write stopped half-way leaves (a temporary, when the program was killed or the
// computer stopped) is removed by the next write of the same file, once nobody writes it: the
// writer holds the system's lock on its temporary (a lock of the open file, that the system
// lets go when the writer ends in any way) from its making until it has its name or is gone,
// so that a temporary of another station that still writes, in a folder the office shares, is
// never taken for a leftover. The temporaries of earlier versions of the program, which held
// no lock (and those the zip library made beside them), go once nobody touched them for an
// hour.
//
// The file gets the permissions of any new file of the user (0666 less the umask), as the
// user's other files have them, so that colleagues sharing the folder read it as they read
// those; never the 0600 of a private temporary file, and a file that an earlier version
// left readable by its owner alone gets them back when it is written again. In a folder of
// the office's group with the setgid bit the group gets the owner's rights too (SharedMode.h).
//
// Nothing escapes: each step answers whether it worked; error() says why it did not in
// Italian, fault() with the system's own words for a detail line, so that the caller tells
// the user in its own words.
#include "platform/os/DiskFault.h"

#include <QFile>
#include <QString>

#include <vector>

namespace fer::os {

struct SetReport;
class StagedFile;
// FileSet.h: several files published together.
SetReport publishTogether(const std::vector<StagedFile*>& files);

// The system calls that make a file durable and put it in place, the one seam through which
// every writer of the program makes them: the suite watches them (each writer syncs its file
// before the rename and the folder after it) and makes them fail. Each answers 0, or the
// system's error number.
class DiskCalls {
public:
    virtual ~DiskCalls() = default;
    // fsync(2) of the open file `fd`, which is `path`.
    virtual int syncFile(int fd, const QString& path);
    // fsync(2) of the folder `folder`, opened for reading as a folder (no link followed).
    virtual int syncFolder(const QString& folder);
    // rename(2): `from` takes the name `to`, in the place of whatever had it.
    virtual int rename(const QString& from, const QString& to);
    // `from` takes the name `to` only while nothing has it (a dangling link included):
    // renameat2(2) with RENAME_NOREPLACE, or link(2) and unlink(2) where the file system has
    // no such rename. EEXIST when something has the name.
    virtual int renameNoReplace(const QString& from, const QString& to);
    // unlink(2) of a file whose place a set of new files took (FileSet.h); ENOENT when gone.
    virtual int remove(const QString& path);
    // rmdir(2) of a set's staging folder once emptied (FileSet.h); ENOENT when gone.
    virtual int removeFolder(const QString& folder);
};

// The calls in use: the system's, or those set by setDiskCalls.
DiskCalls& diskCalls();
// Makes `calls` the calls in use (nullptr: the system's again); answers those it replaces.
DiskCalls* setDiskCalls(DiskCalls* calls);

class StagedFile {
public:
    // The temporary for `target`: `prefix` (a name in the target's folder; by default
    // stagedPrefix() of the file name) followed by six letters or digits, made empty and open
    // for writing, locked. The temporaries of earlier writes of the target whose writer ended
    // are removed first. isOpen() is false when it could not be made.
    explicit StagedFile(const QString& target, const QString& prefix = QString());
    // Removes the temporary unless it was published.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    // The temporary, open for writing (unbuffered) until publish() (or close(), for a writer
    // that writes the path itself: it is synced as it stands at the publishing).
    QFile& file() { return m_file; }
    QString path() const { return m_temp; }
    QString target() const { return m_target; }
    // Why the last step failed: its cause in Italian (DiskFault::cause()); empty when none.
    QString error() const { return m_outcome.fault.cause(); }
    // The same with the system's own words.
    const DiskFault& fault() const { return m_outcome.fault; }
    // Where the file stands after publish(): NotPlaced (the target holds what it held; so
    // before the publishing), Unsure (in place, its folder's sync failed) or Placed.
    const DiskOutcome& outcome() const { return m_outcome; }

    // Writes all of `bytes`; false (error() set) when the disk took less.
    bool write(const QByteArray& bytes);
    // Syncs the temporary, renames it over the target and syncs the folder: whether all of it
    // was done (outcome() tells a file in place whose folder's sync failed apart).
    bool publish();
    // The same, giving it the target's name only while nothing has that name (false, with
    // error() empty, when something has: the temporary then goes).
    bool publishIfAbsent();

private:
    friend SetReport publishTogether(const std::vector<StagedFile*>& files);
    QString m_target, m_temp;
    QFile m_file;
    int m_lock = -1; // the temporary's lock, held until it has its name or is gone
    bool m_published = false;
    DiskOutcome m_outcome{Placement::NotPlaced, {}};

    bool fail(const DiskFault& fault);
    bool sync();
    // Syncs the temporaries of `files`, in their order, so that the disk commits them together
    // rather than one after the other: the index of the first that failed, or -1.
    static qsizetype syncTogether(const std::vector<StagedFile*>& files);
    bool place(bool ifAbsent);
    void letGo();
};

// The start of the temporaries' names of the file named `fileName` (".<name>."): what a write
// stopped half-way leaves (removeStagedLeftovers).
QString stagedPrefix(const QString& fileName);

// Six letters or digits, a capital or a digit among them, as the names of the temporaries
// (and the staging folders of FileSet.h) end; and whether a name's end is such.
inline constexpr int kRandomPartLength = 6;
QString randomPart();
bool isRandomPart(QStringView s);

// What a writer that held no lock left (an earlier version of the program, the zip library)
// is nobody's once nobody touched it for this long, in seconds.
inline constexpr int kUnlockedLeftoverSeconds = 3600;

// Removes the temporaries of `prefix` (a path: folder and the start of their names) that a
// write stopped half-way left, once nobody writes them (as StagedFile does before it writes).
// Nothing escapes: one that cannot be removed stays for the next time. How many stay because
// a writer still holds them (a write under way, of this program or another).
int removeStagedLeftovers(const QString& prefix);

// Writes all of `bytes` to the open file `fd` (again where the system takes less): 0, or the
// system's error number.
int writeAll(int fd, const QByteArray& bytes);

// Writes `bytes` as the whole of `target` through a StagedFile (`prefix` as there): where the
// file stands, and why not Placed.
DiskOutcome writeFile(const QString& target, const QByteArray& bytes, const QString& prefix = QString());
// The same, answering why the file was not written whole and made sure (the Italian cause, a
// file in place whose folder's sync failed included); empty when done.
QString writeFileWhole(const QString& target, const QByteArray& bytes, const QString& prefix = QString());

// Copies the file `source` (a regular file, opened without waiting, not through a link) as
// the whole of `target` through a StagedFile, in pieces: where the copy stands, and why not
// Placed ("non è un file ordinario, ma una pipe con nome", or the cause of the disk's error).
DiskOutcome copyFile(const QString& source, const QString& target);
DiskOutcome copyFile(QFile& source, const QString& target);

// Gives the whole, synced file `from` the name `to` in the same file system, in the place of
// whatever had it (a link is replaced, never followed; a file the user may not write is not,
// FileHolds.h), and syncs the folder of `to` (and
// that of `from`, when another): NotPlaced when the rename failed (`to` holds what it held),
// Unsure when a folder's sync failed after it, else Placed.
DiskOutcome placeFile(const QString& from, const QString& to);

} // namespace fer::os
