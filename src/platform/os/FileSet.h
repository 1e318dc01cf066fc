#pragma once
// A set of files of one folder replaced together (a section's table documents, the two link
// files), so that a failure or a stop at any point leaves every file the user had:
//  - the new files are written whole (StagedFile.h) into a staging folder of the set, inside
//    the folder (the same disk), while the folder stays as it was;
//  - then each new file takes its name in the folder by one rename, in the place of the file
//    that had it: at every moment the name holds the old file or the new one;
//  - the folder is synced, and only then do the old files that have no successor go (and the
//    folder is synced again): they stay until every new file is in place on the disk.
// What replace() answers says what the folder holds: which names hold their new file, which
// still hold what they held, which old files went and which stayed, and what could not be
// made sure. A name where a folder stands, and a file of the set that the user may not write
// (a name to replace, an old file to remove; FileHolds.h), are refused before anything is
// renamed, so that a set is replaced whole or not at all unless the disk fails between two
// renames.
//
// The staging folder ("<stem>-XXXXXX") is marked live by a lock file beside it
// ("<stem>-XXXXXX.lock", FileLock.h), taken before the folder is made and removed only once
// the folder is gone, so that a set that another station is writing in a folder the office
// shares is never taken for a leftover: the next set of the same stem removes the staging
// folders whose writer ended (killed, its computer stopped, or its removal of the folder
// failed: the lock file stays, unheld, beside it), and those of earlier versions of the
// program, which had no lock, once nobody touched them for an hour.
//
// Nothing throws.
#include "platform/os/DiskFault.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace fer::os {

class FileLock;
class StagedFile;

struct SetReport {
    QStringList replaced;  // names that held a file and hold their new one
    QStringList added;     // names that held nothing and hold their new one
    QStringList unchanged; // names whose new file is not in place: they hold what they held
    QStringList removed;   // old files without a successor that went
    QStringList kept;      // old files without a successor that stay
    // NotPlaced: some new file is not in place (failedName, fault); Unsure: every one is in
    // place, but the folder's sync failed (fault); Placed: every one is in place on the disk.
    Placement placement = Placement::Placed;
    DiskFault fault;
    QString failedName;
    // Of `unchanged`, those that hold an old file (the others hold nothing).
    QStringList unchangedOld;
};

class FileSet {
public:
    // The set of `folder` whose staging folder's names start with `stem` (".prospetti"): the
    // leftovers of earlier sets of the stem whose writer ended are removed, then its staging
    // folder is made. isValid() is false (fault() says why) when it cannot be made.
    FileSet(const QString& folder, const QString& stem);
    // Removes the staging folder with what is left in it, then, once it is gone, its lock.
    ~FileSet();
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    bool isValid() const { return !m_staging.isEmpty(); }
    const DiskFault& fault() const { return m_fault; }
    // Where the new files are written, each whole and synced under its name in the folder.
    QString staging() const { return m_staging; }
    QString folder() const { return m_folder; }
    // Writes `bytes` as the new file `name`, whole and synced, where it waits for its place
    // (the staging folder needs no sync of its own: the folder's, once the file has its name,
    // makes it last). NotPlaced (fault) when the disk took it not whole, else Placed.
    DiskOutcome write(const QString& name, const QByteArray& bytes);

    // Puts the new files `names` of the staging folder in place, in that order, then removes
    // the files `olds` of the folder that are not among them (see the top of this file).
    SetReport replace(const QStringList& names, const QStringList& olds = {});

private:
    QString m_folder, m_staging;
    std::unique_ptr<FileLock> m_lock;
    DiskFault m_fault;
};

// Removes what the sets of `stem` in `folder` left when their writer ended: their staging
// folders and lock files (as a FileSet does before it makes its own).
void removeEndedSets(const QString& folder, const QString& stem);

// What removeFiles answers: the names that went (or were gone already), and those that stay,
// each with why, in the order given.
struct RemovalReport {
    QStringList removed;
    QList<std::pair<QString, DiskFault>> kept;
};
// Removes the files `names` of `folder` (a request of the user's: the documents he deletes),
// each by one unlink, the folder synced once after: a file the user may not write (FileHolds.h)
// and a folder in a name's place stay, as a failed removal does.
RemovalReport removeFiles(const QString& folder, const QStringList& names);

// A few files of one folder replaced together without a staging folder: each written whole
// under its temporary beside its target (StagedFile.h, not yet published), all synced (each
// started to the disk before the first sync, so that the disk commits them together) before
// any takes its name, then each renamed over its target in the order given (stopping at the
// first that fails; a folder in a target's place is refused before any rename), and the
// folder synced once for all. What it answers says what the folder holds, as replace() does;
// each file's outcome() says where it stands.
//
// The set's note, kept beside the files (".<first name>.insieme", a few short lines), says
// which files the names hold: written and synced between the syncs and the renames, it names
// each new file (whole by then), its temporary and its target, and stays so once they have
// their names (rewritten in place by the next set when it is the user's own file with no
// other name; else replaced by a new one, FileLock.h). Its writer holds its lock from then
// until the folder is synced. So a stop of the program between two renames (killed, its
// session ended) leaves what the next settleTogether() needs to put the rest in place, and a
// set that another program publishes at this moment is never taken for one that stopped:
// while that program holds the note, nothing is renamed here (NotPlaced, "un altro programma
// sta scrivendo gli stessi file in questo momento"). A note that cannot be written (a folder
// or a link in its place, a file the user may not write, the disk's refusal) renames nothing
// either (NotPlaced, "il file di servizio <note> non si può scrivere perché ..."): the
// renames never go on with an earlier set's note beside them. Where some files took their
// names and the others could not, the note says which are older.
SetReport publishTogether(const std::vector<StagedFile*>& files);

// Settles what a publication of the same `targets` (their order as publishTogether had it)
// left when it stopped, before they are written again or read: stopped once some file had
// taken its name, the others whose temporaries the note names, whole, take theirs and the
// folder is synced; stopped before, the set stays as it was. Then the temporaries of the
// targets whose writer ended are removed. Answers the names of the targets that still hold a
// file older than the others of the set (the disk refused their renames, or their new file is
// gone): empty when the set is one, old or new. A set that another program publishes at this
// moment is left to it; a note that cannot be taken (its disk read-only) is only read.
// Nothing throws.
QStringList settleTogether(const QStringList& targets);

} // namespace fer::os
