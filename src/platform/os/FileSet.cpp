#include "platform/os/FileSet.h"

#include "platform/os/FileHolds.h"
#include "platform/os/FileLock.h"
#include "platform/os/RunFolder.h"
#include "platform/os/SharedMode.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::os {
namespace {

const QString kLockEnd = QStringLiteral(".lock");

bool lstatOf(const QString& path, struct stat& st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

bool exists(const QString& path) {
    struct stat st {};
    return lstatOf(path, st);
}

bool isFolder(const QString& path) {
    struct stat st {};
    return lstatOf(path, st) && S_ISDIR(st.st_mode);
}

// Whether nothing in the folder (nor the folder) changed for an hour: a staging folder of an
// earlier version, which held no lock, is nobody's then.
bool untouched(const QString& folder) {
    const time_t before = std::time(nullptr) - kUnlockedLeftoverSeconds;
    struct stat st {};
    if (!lstatOf(folder, st) || st.st_mtime >= before) return false;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (lstatOf(it.next(), st) && st.st_mtime >= before) return false;
    return true;
}

// Removes the staging folder `path` with what it holds: whether it is gone. The folder
// itself goes last, through the disk calls.
bool removeStaging(const QString& path) {
    const QFileInfoList inside =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : inside) {
        if (f.isDir() && !f.isSymLink()) removeFolderTree(f.filePath());
        else ::unlink(QFile::encodeName(f.filePath()).constData());
    }
    const int e = diskCalls().removeFolder(path);
    return e == 0 || e == ENOENT;
}

} // namespace

void removeEndedSets(const QString& folder, const QString& stem) {
    const QDir dir(folder);
    const QString head = stem + QLatin1Char('-');
    const QString pattern = head + QString(kRandomPartLength, u'?');
    for (const QString& name :
         dir.entryList({pattern}, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isRandomPart(QStringView(name).mid(head.size()))) continue;
        const QString path = dir.filePath(name), lockPath = path + kLockEnd;
        if (exists(lockPath)) {
            // A set of this version: its writer ended when its lock is free.
            FileLock lock(lockPath);
            if (lock.tryTake() != FileLock::State::Taken) continue;
            // A folder that stays keeps its lock file, for the next set to try again.
            if (removeStaging(path)) lock.release();
            else lock.letGo();
        } else if (untouched(path)) {
            removeStaging(path);
        }
    }
    // The lock of a set whose writer ended after its folder went.
    for (const QString& name : dir.entryList({pattern + kLockEnd}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (isRandomPart(QStringView(name).mid(head.size(), kRandomPartLength)) &&
            !exists(path.chopped(kLockEnd.size())))
            removeUnheldLock(path);
    }
}

FileSet::FileSet(const QString& folder, const QString& stem) : m_folder(QFileInfo(folder).absoluteFilePath()) {
    removeEndedSets(m_folder, stem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(m_folder).filePath(stem + QLatin1Char('-') + randomPart());
        if (exists(path)) continue;
        // The lock first: a staging folder stands only while its lock is held.
        auto lock = std::make_unique<FileLock>(path + kLockEnd);
        const FileLock::State state = lock->tryTake();
        if (state == FileLock::State::Held) continue;
        if (state == FileLock::State::Refused) lock.reset(); // a folder without locks: it goes once untouched
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
            const int e = errno;
            if (e == EEXIST) continue;
            m_fault = DiskFault::ofSystem(e);
            return;
        }
        shareFolderWithGroup(path);
        m_staging = path;
        m_lock = std::move(lock);
        return;
    }
    m_fault = DiskFault::ofSystem(EEXIST);
}

FileSet::~FileSet() {
    const bool gone = m_staging.isEmpty() || removeStaging(m_staging);
    // A staging folder that stays keeps its lock file: the next set of the stem removes it.
    if (m_lock) gone ? m_lock->release() : m_lock->letGo();
}

DiskOutcome FileSet::write(const QString& name, const QByteArray& bytes) {
    if (m_staging.isEmpty()) return {Placement::NotPlaced, m_fault};
    const QString path = QDir(m_staging).filePath(name);
    const QByteArray n = QFile::encodeName(path);
    const int fd = ::open(n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return {Placement::NotPlaced, DiskFault::ofSystem(errno)};
    shareWithFolderGroup(fd, m_staging);
    int e = writeAll(fd, bytes);
    if (e == 0) e = diskCalls().syncFile(fd, path);
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0) return {};
    ::unlink(n.constData());
    return {Placement::NotPlaced, DiskFault::ofSystem(e)};
}

namespace {

// From `from` on, nothing more of `names` is put in place (in `folder`), because of `fault`.
void stopAt(SetReport& r, const QDir& folder, const QStringList& names, qsizetype from, const DiskFault& fault,
            const QStringList& stale) {
    r.placement = Placement::NotPlaced;
    r.fault = fault;
    r.failedName = names.value(from);
    for (qsizetype j = from; j < names.size(); ++j) {
        r.unchanged << names[j];
        if (exists(folder.filePath(names[j]))) r.unchangedOld << names[j];
    }
    r.kept = stale;
}

// Removes the files `names` of `folder`, each by one unlink through the disk calls, then syncs
// the folder once when any went: each name with why it stayed (no fault: gone, or already
// gone). A removal that the disk does not confirm may bring the file back after a power cut.
QList<std::pair<QString, DiskFault>> removeEach(const QString& folder, const QStringList& names) {
    const QDir dir(folder);
    DiskCalls& calls = diskCalls();
    QList<std::pair<QString, DiskFault>> out;
    bool any = false;
    for (const QString& name : names) {
        const int e = calls.remove(dir.filePath(name));
        const bool gone = e == 0 || e == ENOENT;
        any = any || gone;
        out.append({name, gone ? DiskFault() : DiskFault::ofSystem(e)});
    }
    if (any) calls.syncFolder(folder);
    return out;
}

// Gives each file of `from` (whole and synced, on the folder's disk) its name of `names` in
// `folder`, in order, then removes the files `olds` that are not among them: see the top of
// FileSet.h.
SetReport placeInFolder(const QString& folder, const QStringList& from, const QStringList& names,
                        const QStringList& olds) {
    SetReport r;
    const QDir dir(folder);
    QStringList stale;
    for (const QString& old : olds)
        if (!names.contains(old)) stale << old;
    // A folder in a new file's place, or a file of the set that the user may not write (a
    // name to replace, an old file to remove; FileHolds.h): nothing is renamed.
    for (const QString& name : names + stale) {
        const QString path = dir.filePath(name);
        if (const DiskFault no = isFolder(path) ? DiskFault::ofSystem(EISDIR) : replaceRefusal(path)) {
            stopAt(r, dir, names, 0, no, stale);
            r.failedName = name;
            return r;
        }
    }
    DiskCalls& calls = diskCalls();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString target = dir.filePath(names[i]);
        const bool had = exists(target);
        if (const int e = calls.rename(from[i], target); e != 0) {
            stopAt(r, dir, names, i, DiskFault::ofSystem(e), stale);
            // What took its place is made sure as far as the disk lets it.
            if (i > 0) calls.syncFolder(folder);
            return r;
        }
        (had ? r.replaced : r.added) << names[i];
    }
    if (!names.isEmpty())
        if (const int e = calls.syncFolder(folder); e != 0) {
            r.placement = Placement::Unsure;
            r.fault = DiskFault::ofSystem(e);
            r.kept = stale;
            return r;
        }
    // Every new file is in place on the disk: the old ones without a successor go.
    for (const auto& [old, fault] : removeEach(folder, stale)) {
        if (!fault) {
            r.removed << old;
        } else {
            r.kept << old;
            if (!r.fault) {
                r.fault = fault;
                r.failedName = old;
            }
        }
    }
    return r;
}

} // namespace

SetReport FileSet::replace(const QStringList& names, const QStringList& olds) {
    QStringList from;
    for (const QString& name : names) from << QDir(m_staging).filePath(name);
    return placeInFolder(m_folder, from, names, olds);
}

namespace {

// ---- the note of a set being published ------------------------------------------------------
//
// Beside the files, named after the first (".<name>.insieme"), and locked by its writer while
// it publishes: a line for each file, "<inode> <size> <modified> <temporary> <name>" (the
// modification in nanoseconds, the names percent-encoded), what the new file keeps through
// the rename. Written once every file is whole and synced, before the first rename; it stays
// once all have their names, until the next set rewrites it. A note that a stopped writer left
// says which temporaries are whole and what each target holds: its new file, or not (yet).

const QString kNoteEnd = QStringLiteral("insieme");

QString notePath(const QString& firstTarget) {
    const QFileInfo info(firstTarget);
    return info.absolutePath() + QLatin1Char('/') + stagedPrefix(info.fileName()) + kNoteEnd;
}

// Which file a name holds: its inode, size and last modification.
struct FileId {
    qulonglong inode = 0, size = 0, modified = 0;
    bool operator==(const FileId&) const = default;
};

// The regular file (not a link) at `path`; none (all zero) when there is none.
FileId fileIdOf(const QString& path) {
    struct stat st {};
    if (!lstatOf(path, st) || !S_ISREG(st.st_mode)) return {};
    return {qulonglong(st.st_ino), qulonglong(st.st_size),
            qulonglong(st.st_mtim.tv_sec) * 1000000000ULL + qulonglong(st.st_mtim.tv_nsec)};
}

struct NoteLine {
    FileId id;
    QString temp, name; // file names in the set's folder
};

QByteArray noteOf(const std::vector<NoteLine>& lines) {
    QByteArray out;
    for (const NoteLine& l : lines)
        out += QByteArray::number(l.id.inode) + ' ' + QByteArray::number(l.id.size) + ' ' +
               QByteArray::number(l.id.modified) + ' ' + QFile::encodeName(l.temp).toPercentEncoding() + ' ' +
               QFile::encodeName(l.name).toPercentEncoding() + '\n';
    return out;
}

// The lines of a note, read with care (a file of a folder others write): only those that
// name one of `names` and a temporary of it, as its writer makes them.
std::vector<NoteLine> linesOf(const QByteArray& note, const QStringList& names) {
    std::vector<NoteLine> out;
    for (const QByteArray& line : note.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 5) continue;
        bool ok[3] = {};
        NoteLine l{{f[0].toULongLong(&ok[0]), f[1].toULongLong(&ok[1]), f[2].toULongLong(&ok[2])},
                   QFile::decodeName(QByteArray::fromPercentEncoding(f[3])),
                   QFile::decodeName(QByteArray::fromPercentEncoding(f[4]))};
        const QString head = stagedPrefix(l.name);
        if (ok[0] && ok[1] && ok[2] && l.id.inode != 0 && names.contains(l.name) && l.temp.startsWith(head) &&
            isRandomPart(QStringView(l.temp).mid(head.size())))
            out.push_back(std::move(l));
    }
    return out;
}

} // namespace

SetReport publishTogether(const std::vector<StagedFile*>& files) {
    QStringList from, names;
    QString folder;
    for (const StagedFile* f : files) {
        from << f->m_temp;
        names << QFileInfo(f->m_target).fileName();
        folder = QFileInfo(f->m_target).absolutePath();
    }
    const QDir dir(folder);
    const auto notPlaced = [&](qsizetype at, const DiskFault& fault) {
        SetReport r;
        stopAt(r, dir, names, 0, fault, {});
        r.failedName = names.value(at);
        for (StagedFile* f : files)
            f->m_outcome = {Placement::NotPlaced, fault};
        return r;
    };
    if (files.empty()) return {};
    // Every file whole on the disk before any takes its name.
    if (const qsizetype failed = StagedFile::syncTogether(files); failed >= 0)
        return notPlaced(failed, files[size_t(failed)]->fault());
    // The note of the set, for a stop between the renames. Another program that publishes the
    // same files now holds it: nothing is renamed. Nor is anything when the note cannot be
    // written (what stands in its place, the user's rights, the disk): a stop between the
    // renames would leave the note of an earlier set, which would tell the files wrong. A
    // folder that refuses locks gets its note all the same, written as any file, unheld.
    const QString notePlace = notePath(files[0]->m_target);
    FileLock note(notePlace, FileLock::Holds::Note);
    const FileLock::State noted = note.tryTake();
    if (noted == FileLock::State::Held)
        return notPlaced(
            0, DiskFault::ofCause(QStringLiteral("un altro programma sta scrivendo gli stessi file in "
                                                 "questo momento")));
    const auto noteRefused = [&](const DiskFault& why) {
        return notPlaced(0, DiskFault::ofCause(QStringLiteral("il file di servizio %1 non si può scrivere perché %2")
                                                   .arg(notePlace, why.cause()),
                                               why.said()));
    };
    if (noted == FileLock::State::Refused && !note.locksRefused()) return noteRefused(note.fault());
    std::vector<NoteLine> lines;
    for (qsizetype i = 0; i < names.size(); ++i)
        lines.push_back({fileIdOf(from[i]), QFileInfo(from[i]).fileName(), names[i]});
    QByteArray before;
    if (noted == FileLock::State::Taken) {
        // What an earlier set left unsettled, in the note's own lines.
        before = noteOf(linesOf(note.note(kMaxKeptFileBytes), names));
        if (const DiskFault no = note.setNote(noteOf(lines))) {
            // The note as it was: an earlier set's left unsettled stays to be read.
            if (before.isEmpty()) {
                note.release();
            } else {
                note.setNote(before, false);
                note.letGo();
            }
            return noteRefused(no);
        }
    } else if (const DiskOutcome o = writeFile(notePlace, noteOf(lines)); !o.inPlace()) {
        return noteRefused(o.fault);
    }
    const SetReport r = placeInFolder(folder, from, names, {});
    if (noted == FileLock::State::Taken) {
        if (r.unchanged.size() == names.size()) {
            // Nothing renamed: the note as it was (what an earlier set left unsettled).
            if (before.isEmpty())
                note.release();
            else
                note.setNote(before, false);
        }
        // Every file has its name, or some have and the others not: the note says which.
        note.letGo();
    }
    for (size_t i = 0; i < files.size(); ++i) {
        StagedFile& f = *files[i];
        if (r.unchanged.contains(names[qsizetype(i)])) {
            f.m_outcome = {Placement::NotPlaced, r.fault};
            continue;
        }
        f.m_published = true;
        f.m_outcome = r.placement == Placement::Placed ? DiskOutcome{} : DiskOutcome{Placement::Unsure, r.fault};
        f.letGo();
    }
    return r;
}

RemovalReport removeFiles(const QString& folder, const QStringList& names) {
    RemovalReport r;
    const QDir dir(folder);
    QStringList mayGo;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (const DiskFault no = isFolder(path) ? DiskFault::ofSystem(EISDIR) : replaceRefusal(path))
            r.kept.append({name, no});
        else
            mayGo << name;
    }
    for (const auto& [name, fault] : removeEach(folder, mayGo)) {
        if (fault)
            r.kept.append({name, fault});
        else
            r.removed << name;
    }
    return r;
}

QStringList settleTogether(const QStringList& targets) {
    if (targets.isEmpty()) return {};
    const QString folder = QFileInfo(targets[0]).absolutePath();
    const QDir dir(folder);
    QStringList names;
    for (const QString& t : targets)
        names << QFileInfo(t).fileName();
    const QString path = notePath(targets[0]);
    const auto sweep = [&] {
        for (const QString& n : std::as_const(names))
            removeStagedLeftovers(dir.filePath(stagedPrefix(n)));
        // A note that a stopped replacement of its own left (FileLock.h).
        removeStagedLeftovers(path + QLatin1Char('.'));
    };
    if (!exists(path)) {
        sweep();
        return {};
    }
    // A note that its writer still holds is that writer's. One that cannot be taken (its disk
    // read-only, its folder refusing locks) is only read: it says which files are older.
    FileLock note(path, FileLock::Holds::Note);
    const FileLock::State state = note.tryTake();
    if (state == FileLock::State::Held) return {};
    const bool taken = state == FileLock::State::Taken;
    DiskCalls& calls = diskCalls();
    // Only a regular file is read as a note, never through a link.
    const std::vector<NoteLine> lines = linesOf(
        taken ? note.note(kMaxKeptFileBytes)
              : isRegularFile(path) ? readSmallFile(path, kMaxKeptFileBytes).bytes : QByteArray(),
        names);
    // Stopped before any took its name: the set stays as it was, the temporaries go. Else the
    // rest take theirs: whole and synced before the note was written.
    const bool started = std::any_of(lines.begin(), lines.end(), [&](const NoteLine& l) {
        return fileIdOf(dir.filePath(l.name)) == l.id;
    });
    QStringList older;
    bool renamed = false;
    for (const NoteLine& l : started ? lines : std::vector<NoteLine>{}) {
        const QString target = dir.filePath(l.name), temp = dir.filePath(l.temp);
        if (fileIdOf(target) == l.id) continue;
        if (taken && fileIdOf(temp) == l.id && !replaceRefusal(target) && calls.rename(temp, target) == 0)
            renamed = true;
        else
            older << l.name;
    }
    if (!taken) return older;
    if (renamed && calls.syncFolder(folder) != 0) {
        // In place but not made sure: the note stays, for the next to finish.
        note.letGo();
        return {};
    }
    if (!older.isEmpty()) {
        // Some files of the set new, the others older: the note stays to say so.
        note.letGo();
        return older;
    }
    // One set, old or new: the temporaries left go.
    note.letGo();
    sweep();
    return {};
}

} // namespace fer::os
