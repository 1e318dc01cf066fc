#pragma once
// The XBRL taxonomy of the Italian accounting principles as the common database keeps it
// (`tasson`, every release side by side; `pdctas`, the link of each CEE item to its element
// per release), the three files of the program folder that carry their contents, the
// release update `AggiTass` and the two loads of the links `CariDefa` and `CariSalv`.
//
// Files: `tasson.agg` (one element a line, nine fields), `pdctas.def` and `pdctas.sav`
// (one link a line, ten fields in the order of the table's columns, the date as
// dd/mm/yyyy). Every field is followed by a comma; text after the last comma is ignored.
// They are read as UTF-8, or as the old Windows code page when they are not valid UTF-8,
// with CR LF or LF line ends, within the limit of their kind (platform/os/SmallFile.h), a line
// at a time; they are written in UTF-8 with LF, under a temporary name
// beside the file ("pdctas.def.tmp-XXXXXX") renamed over it at the end, with the
// permissions of any new file of the user (os::StagedFile). A null column is written as an
// empty field and read back as null.
//
// The readers check every line before anything is written (see LinkFileError); the update
// and the loads each run in one transaction of the common connection.
//
// The default links follow the database; the saved links are the user's copy, written only
// by the update the user runs and by a default load told to save them. One program at a
// time writes the link files of a program folder: it holds the folder's lock
// (LinkFilesLock) from before its first temporary until its files have their names, so a
// temporary is removed only once the program that wrote it is gone. The update marks the folder (".pdctas.da-scrivere")
// inside its transaction and writes its files once the transaction is committed; a mark
// left by a program that ended before writing them is resolved by the next start or update
// (CompleteLinkFiles): with the release in the database the files are written from it,
// without it the mark goes.
#include "platform/db/Connection.h"
#include "platform/os/DiskFault.h"
#include "platform/os/StagedFile.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

namespace fer::os {
class FileLock;
class FileSet;
}

namespace fer {

// The releases the system knows.
inline QDate tassRelease2009() { return QDate(2009, 2, 16); }
inline QDate tassRelease2011() { return QDate(2011, 1, 4); }

// The file names in the program folder.
inline QString tassFileName() { return QStringLiteral("tasson.agg"); }
inline QString defaultLinksFileName() { return QStringLiteral("pdctas.def"); }
inline QString savedLinksFileName() { return QStringLiteral("pdctas.sav"); }

// A bad file: the Italian text names the file and the line ("Il file pdctas.def, alla riga
// 12, ..."). Nothing has been written when it is raised.
struct LinkFileError {
    QString text;
};

// One row of `tasson`.
struct TassElement {
    qint32 id = 0;
    QDate data_rilascio;
    QString tipo_tassonomia; // "P" reported, "C" totals
    QString tipo_bilancio;   // "O", "A", "S", "C"
    QString tipo_conto;      // "P", "E", "O", "I"
    QString descrizione;     // at most 150 characters
    qint32 ordine = 0;
    qint32 id_padre = 0;
    qint32 operazione = 0;
};

// One row of `pdctas`; an absent value is a null column.
struct TassLink {
    std::optional<QDate> data_rilascio;
    std::optional<qint32> anno_pdccee;
    std::optional<QString> abbreviato;
    std::optional<qint32> sezione;
    std::optional<QString> titolo;
    std::optional<qint32> sotto_titolo;
    std::optional<qint32> progressivo;
    std::optional<qint32> sub_progressivo;
    std::optional<qint32> id_tasson;
    std::optional<QString> operazione; // "+" or "-"; "0" and empty are read as null
};

// Reads a release file whole and checks each line: nine fields, whole numbers, the date of
// `release`, known letters, a name, ids not repeated, and in the tree of reported
// elements each parent before its children with the same letters. Raises LinkFileError.
QVector<TassElement> LeggTassFile(const QString& path, const QDate& release = tassRelease2011());

// Reads a link file whole and checks the form of each line: ten fields, whole numbers,
// dates of a known release, a sign "+", "-", "0" or empty. Raises LinkFileError.
QVector<TassLink> LeggLinkFile(const QString& path);
// Checks the links against the database: each element is in `tasson` under the link's
// release (else LinkFileError naming the file's line). Returns the lines (1-based, in the
// order of `links`) whose item the CEE chart no longer has: the chart may lose an item
// after its links were written, and such a link is left out of a load, not the file.
QList<int> CntrLinks(db::Connection& cn, const QVector<TassLink>& links, const QString& fileName);

// The line of a link file for one link (without the line end).
QString LinkLine(const TassLink& link);
// Every row of `pdctas`, in the order of the item keys.
QVector<TassLink> LeggPdctas(db::Connection& cn);
// The lock of the link files of a program folder (".pdctas.lock", platform/os/FileLock.h),
// tried once, held until destroyed: a living program holds it, however long it works; the
// lock file's presence, empty or naming a program, holds nothing, so that the lock of a
// program that ended, however it ended, is free at once.
class LinkFilesLock {
public:
    explicit LinkFilesLock(const QString& folder);
    ~LinkFilesLock();
    LinkFilesLock(const LinkFilesLock&) = delete;
    LinkFilesLock& operator=(const LinkFilesLock&) = delete;
    // Whether this program holds it. When it does not, busy() is true when another living
    // program holds it, false when the lock cannot be taken in the folder at all; refusal()
    // then says why (what stands in the lock file's place is not a file, or the system's
    // cause), fault() with the system's own words.
    bool held() const { return m_held; }
    bool busy() const { return m_busy; }
    QString refusal() const;
    const os::DiskFault& fault() const;
    QString path() const;

private:
    std::unique_ptr<os::FileLock> m_lock;
    bool m_held = false, m_busy = false;
};

// Writes the links to each file (all written whole first, then put in place), under the lock
// of their folder. Raises AppError when a file is not in place (the words say which files
// are) or another program is writing the link files of the folder. Answers, when the files
// are in place but the disk did not confirm them, the words that say so; empty otherwise.
QString WritLinkFiles(const QStringList& paths, const QVector<TassLink>& links);

// Link files written whole into a staging folder beside their files and given their names
// only by publish(): a draft destroyed before that leaves the files as they were and its
// staging folder removed. The caller holds the lock of the folder. Raises AppError when a
// file cannot be written (nothing is in place then), or is not in place (the words say which
// files are and which keep what they held).
class LinkFilesDraft {
public:
    LinkFilesDraft(const QStringList& paths, const QVector<TassLink>& links);
    ~LinkFilesDraft();
    LinkFilesDraft(const LinkFilesDraft&) = delete;
    LinkFilesDraft& operator=(const LinkFilesDraft&) = delete;
    // Puts every file in place, in the order given: whether the disk confirmed them all
    // (false: in place, notSure() says what could not be made sure).
    bool publish();
    // The words of a publish() that the disk did not confirm, `then` before the detail line.
    QString notSure(const QString& then = QString()) const;

private:
    QStringList m_paths;
    std::vector<std::unique_ptr<os::FileSet>> m_sets;
    os::DiskFault m_notSure;
};

// The mark of an update whose link files are not written yet, in the program folder.
QString PendingLinksMarkName();
// What a program that ended while writing link files left in the program folder, resolved
// when no other program is writing them: its temporaries removed, and on an update's mark
// the files written from the database (when it holds the release the update stored) or
// the mark removed (when the update's transaction never committed). Raises AppError when a
// file cannot be written (the mark then stays for the next time).
//
// The default links follow the release of the database, also when another station updated
// it: with the new release stored, a default file whose links are of some of the releases
// the database links, not all, was written (or shipped) before that update, and is written
// again from the database (LinkFilesBehind names it). A load of such a file would take the
// links of the other release away from every station. The saved links stay as the user
// saved them: their load asks first when they lack a release the database links.
//
// First, with the release stored, the rows of the folder's tasson.agg that the database lacks
// (a release stored from an earlier file) are added, matched by id, in one transaction under
// the folder's lock; no stored row is changed. A bad tasson.agg raises AppError.
//
// Answers the files still behind the database: those another program of the folder, at
// work on them, kept this one from writing (none otherwise).
QStringList CompleteLinkFiles(db::Connection& cn);
// The default link file of the program folder when its releases are some, not all, of
// those the links of the database have, once the new release is stored (none before: the
// update writes it). A missing, empty or bad file is not named: its load tells.
QStringList LinkFilesBehind(db::Connection& cn);
// Inserts one `pdctas` row.
void InseLink(db::Connection& cn, const TassLink& link);

// The label of a link's item in the warnings ("Abbreviato: Passivo D 7").
QString ItemLabel(const TassLink& link);

// The module's routines. The shell calls them through its own fer::AggiTass, fer::CariDefa
// and fer::CariSalv, which the registration points here.
namespace spComTas {

// The taxonomy-release guard: true at once when release 2011-01-04 is stored (after
// CompleteLinkFiles); otherwise offers the update (load of tasson.agg, links of release
// 2009-02-16 carried over, both link files written) and answers true when it ran to its end.
bool AggiTass();
// Loads the default links (pdctas.def), after offering to save the current ones.
void CariDefa();
// Loads the saved links (pdctas.sav); saved links that lack a release the database links
// are loaded only when the user says so.
void CariSalv();

} // namespace spComTas

} // namespace fer
