// The year's register copy together with the record of its pages: see spBollCopia.h.
#include "documents/spBollCopia.h"

#include "common/Conversions.h"
#include "common/ReplaceAsk.h"
#include "documents/spBollDoc.h"
#include "platform/db/CommitNotKnown.h"
#include "platform/db/Connection.h"
#include "platform/db/ConnectionLost.h"
#include "platform/db/LockWait.h"
#include "platform/os/FileLock.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "types/AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <cerrno>
#include <functional>
#include <memory>

namespace fer {

namespace {

constexpr long kErrFile = 75; // path/file access error

const QString kNewCopy = QStringLiteral(".BilanInv.nuova.docx");
const QString kNote = QStringLiteral(".BilanInv.docx.registrazione");
const QString kLock = QStringLiteral(".BilanInv.docx.lock");
QString newCopyPath(const QString& folder) { return QDir(folder).filePath(kNewCopy); }
QString notePath(const QString& folder) { return QDir(folder).filePath(kNote); }
QString lockPath(const QString& folder) { return QDir(folder).filePath(kLock); }

// The files of a record of the year's copy, and what a run stopped while it wrote them
// leaves: the new copy and the note, the temporaries of their writing (named as every
// file's writer names them, platform/os/StagedFile.h), the lock's file, and the files with
// which earlier versions of the program took over a lock (".BilanInv.docx.lock.rmlock",
// ".rmlock.rmlock", ...).
const QStringList kWorkFiles = {kNewCopy + u'*', kNote + u'*', kLock + u'*',
                                os::stagedPrefix(kNewCopy) + u'*', os::stagedPrefix(kNote) + u'*'};
QStringList workFiles(const QString& folder) {
    return QDir(folder).entryList(kWorkFiles, QDir::Files | QDir::Hidden | QDir::System);
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// What the record of a print stores, as the note beside its copy keeps it: a line
// "pagbol <year> <last page>" or "blocchi <year> <block's row key> <sheets used> <date> <user>",
// then "stampa <mark>": the print's own mark, which its record stores with the register's row
// of the year. Notes of earlier versions have no mark.
struct Nota {
    bool blocchi = false;
    int anno = 0;
    int ultimaPagina = 0;
    qint64 nBloc = 0;
    int utilizzo = 0;
    QDate data;
    QString utente;
    QString stampa;
    qint64 unita = -1; // the record's unit, when its outcome was not known as the run ended

    QByteArray lines() const {
        const QString first = !blocchi ? QStringLiteral("pagbol %1 %2").arg(anno).arg(ultimaPagina)
                                       : QStringLiteral("blocchi %1 %2 %3 %4 %5")
                                             .arg(anno)
                                             .arg(nBloc)
                                             .arg(utilizzo)
                                             .arg(data.toString(Qt::ISODate), utente);
        QString out = first + QStringLiteral("\nstampa ") + stampa + u'\n';
        if (unita >= 0) out += QStringLiteral("unita %1\n").arg(unita);
        return out.toUtf8();
    }
    static std::optional<Nota> read(const QString& file) {
        const os::SmallFile f = os::readSmallFile(file, os::kMaxKeptFileBytes);
        if (!f.ok()) return std::nullopt;
        const QList<QByteArray> lines = f.bytes.split('\n');
        const QStringList items = QString::fromUtf8(lines.value(0)).trimmed().split(u' ');
        const QStringList mark = QString::fromUtf8(lines.value(1)).trimmed().split(u' ');
        Nota n;
        if (mark.size() == 2 && mark[0] == u"stampa") n.stampa = mark[1];
        const QStringList unit = QString::fromUtf8(lines.value(2)).trimmed().split(u' ');
        if (unit.size() == 2 && unit[0] == u"unita") n.unita = unit[1].toLongLong();
        bool ok = items.size() >= 3;
        if (ok) n.anno = items[1].toInt(&ok);
        if (ok && items[0] == u"pagbol" && items.size() == 3) {
            n.ultimaPagina = items[2].toInt(&ok);
            return ok ? std::optional(n) : std::nullopt;
        }
        if (!ok || items[0] != u"blocchi" || items.size() < 5) return std::nullopt;
        n.blocchi = true;
        n.nBloc = items[2].toLongLong(&ok);
        if (ok) n.utilizzo = items[3].toInt(&ok);
        n.data = QDate::fromString(items[4], Qt::ISODate);
        n.utente = items.mid(5).join(u' ');
        return ok && n.data.isValid() ? std::optional(n) : std::nullopt;
    }
};

// Writes the file whole and synced (platform/os/StagedFile.h): the step `writing` is passed
// while its temporary is being written. Before the record a file that the disk did not make
// sure is not written: the run that wrote it removes it.
void writeWhole(const QString& file, const QByteArray& bytes, const char* writing) {
    os::StagedFile f(file);
    if (f.isOpen() && f.write(bytes)) {
        BollStep(writing);
        if (f.publish()) return;
    }
    throw AppError(kErrFile,
                   QStringLiteral("Impossibile scrivere il file %1: %2.").arg(native(file), f.error()) +
                       f.fault().detailLine());
}

// The copy made in the work folder, read whole: only the regular file, not through a link.
QByteArray readWhole(const QString& file) {
    QFile in;
    QByteArray bytes;
    os::DiskFault why;
    if (const QString no = os::openRegularFile(in, file, os::Links::Refused); !no.isEmpty())
        why = os::DiskFault::ofCause(no);
    else if (bytes = in.readAll(); in.error() != QFileDevice::NoError)
        why = os::DiskFault::ofCause(os::diskCause(EIO), in.errorString());
    if (why)
        throw AppError(kErrFile,
                       QStringLiteral("Impossibile leggere il file %1: %2.").arg(native(file), why.cause()) +
                           why.detailLine());
    return bytes;
}

// What follows "... la copia" of recorded pages that the disk refused its name: why, where it
// waits, and the system's words.
QString restaDaParte(const QString& folder, const os::DiskFault& why) {
    return QStringLiteral(
               "non ha potuto prendere il nome\r\n%1\r\nperché %2. La copia resta nella cartella "
               "dell'esercizio come %3 e prende il suo nome alla prossima apertura della finestra.")
               .arg(native(BollCopyPath(folder)), why.cause(), kNewCopy) +
           why.detailLine(u"\r\n");
}

// What follows "... la copia" of recorded pages that has its name, but whose folder's sync
// failed: what could not be made sure, what its note does then, and the system's words.
QString nomeNonConfermato(const QString& folder, const os::DiskFault& why) {
    return QStringLiteral("ha preso il nome\r\n%1\r\n").arg(native(BollCopyPath(folder))) +
           os::notMadeSure(why) +
           QStringLiteral(
               ". In quel caso la copia torna al suo posto alla prossima apertura della finestra.") +
           why.detailLine(u"\r\n");
}

// Puts the copy of recorded pages in the place of the year's copy (a link there is replaced,
// never followed), its folder synced: Placed, or Unsure (in place, the folder's sync failed).
// A rename that the disk refuses leaves the copy aside with its note, to take its name at
// the next opening: an AppError says so.
os::DiskOutcome putInPlace(const QString& folder) {
    const os::DiskOutcome o = os::placeFile(newCopyPath(folder), BollCopyPath(folder));
    if (!o.inPlace())
        throw AppError(kErrFile, QStringLiteral("La copia per il Libro Inventari delle pagine registrate ") +
                                     restaDaParte(folder, o.fault));
    return o;
}

// Whether the note's own record was committed: the register's row of the year carries the
// print's mark. A note of an earlier version, without one, cannot tell whose copy it is: it is
// taken as recorded only when no print that marks its record recorded the year (another
// station's print, whatever its documents folder, recorded it then, and the copy beside the
// note is no print's of this archive) and the register stores what the note says (the year's
// rows are written by the prints of the year alone, the block's sheets also by the other
// years'): a register that stands elsewhere was not moved by its record.
bool recorded(db::Connection& cn, const Nota& n) {
    const QList<StampaRegistrata> stampe = StampeRegistrateAnno(cn, n.anno);
    if (!n.stampa.isEmpty()) return MarcheStampe(stampe).contains(n.stampa);
    if (!stampe.isEmpty()) return false;
    if (!n.blocchi) {
        db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = ? AND registro = '02' "
                                                           "AND attiv_iva = '0' AND num_reg = 0"),
                                            {n.anno});
        return !rs.eof() && !rs.field(0).isNull() && int(FldDble(rs.field(0))) == n.ultimaPagina;
    }
    db::Recordset block = cn.openRecordset(QStringLiteral("SELECT utilizzo FROM blocchi WHERE rowid = ?"), {n.nBloc});
    if (block.eof() || int(FldDble(block.field(0))) < n.utilizzo) return false;
    db::Recordset year = cn.openRecordset(QStringLiteral("SELECT pagine, data_stampa, utente FROM blcanno WHERE anno = ? "
                                                         "AND registro = '02' AND attiv_iva = '0'"),
                                          {n.anno});
    return !year.eof() && int(FldDble(year.field(0))) == n.utilizzo && FldDate(year.field(1)).date() == n.data &&
           FldText(year.field(2)).trimmed() == n.utente;
}

// Whether the unit `unita` has no outcome yet: the server still carries it out (its COMMIT
// under way), or the file's log may still take it (its COMMIT failed on the disk, and the disk
// still fails what would decide it).
bool stillUnderWay(db::Connection& cn, qint64 unita) {
    if (unita < 0) return false;
    if (cn.mode() != db::ArchiveMode::Server) return !cn.decideFileUnits();
    const db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT txid_status(?)"), {unita});
    return !rs.eof() && !rs.field(0).isNull() && FldText(rs.field(0)) == u"in progress";
}

// Whether the file in the place of the year's copy is held against a copy of recorded pages:
// one the user may not write, or one whose LibreOffice lock file stands beside it, unless the
// user agreed (`agreed`) to replace it all the same.
bool heldAgainst(const QString& folder, const ReplaceConsent* agreed) {
    for (const os::FileHold& h : os::fileHolds({BollCopyPath(folder)}))
        if (h.refusal || !agreed || !agreed->go) return true;
    return false;
}

// Under the lock: the new copy of a stopped run is put in place when its record was
// committed, else it goes; then its note goes, with what the run left half-written and the
// lock files of earlier versions whose holders stopped. A copy whose record the server still
// carries out stays aside with its note, and so does one of recorded pages whose place is held
// (heldAgainst). A copy put in place whose folder's sync failed keeps its note too, to be put
// back should its name be lost; `notSure` (when given) gets why; `placedIt` (when given),
// whether a copy went in place.
SospesaOutcome settle(db::Connection& cn, const QString& folder, os::DiskFault* notSure = nullptr,
                      const ReplaceConsent* agreed = nullptr, bool* placedIt = nullptr) {
    const QString made = newCopyPath(folder), note = notePath(folder);
    SospesaOutcome out = SospesaOutcome::None;
    bool noteKept = false;
    if (QFileInfo::exists(made)) {
        const std::optional<Nota> n = Nota::read(note);
        const bool told = n && n->unita >= 0; // its user was told that the outcome was not known
        bool stored = n && recorded(cn, *n);
        if (told && !stored) {
            // Its unit still under way: aside. Once ended, the mark is read again (the COMMIT
            // may have ended between the two reads).
            if (stillUnderWay(cn, n->unita)) return SospesaOutcome::Pending;
            stored = recorded(cn, *n);
        }
        if (stored && os::isRegularFile(made) && heldAgainst(folder, agreed)) {
            noteKept = true;
            out = SospesaOutcome::Held;
        } else if (stored && os::isRegularFile(made)) {
            const os::DiskOutcome placed = putInPlace(folder);
            if (placedIt) *placedIt = true;
            noteKept = !placed.done();
            if (noteKept && notSure) *notSure = placed.fault;
            if (told) out = SospesaOutcome::Placed;
        } else {
            QFile::remove(made);
            if (told) out = SospesaOutcome::Removed;
        }
    }
    // Without its copy the note says nothing more (the copy was put in place, or went).
    if (!noteKept) QFile::remove(note);
    const QString lock = QFileInfo(lockPath(folder)).fileName();
    for (const QString& name : workFiles(folder)) {
        const QString path = QDir(folder).filePath(name);
        if (name == lock || path == made || path == note) continue;
        if (name.startsWith(lock)) os::removeUnheldLock(path);
        else if (name.startsWith(kNewCopy) || name.startsWith(kNote))
            QFile::remove(path);
    }
    // The temporaries of a stopped writing of the copy or its note go as every file's do,
    // once their writer ended.
    for (const QString& written : {kNewCopy, kNote})
        os::removeStagedLeftovers(QDir(folder).filePath(os::stagedPrefix(written)));
    return out;
}

// The year's folder does not take the lock's file: not another station's doing.
AppError lockRefused(const QString& folder, const os::FileLock& lock) {
    return AppError(kErrFile,
                    QStringLiteral("Impossibile scrivere il file %1: %2. Verificare che la cartella "
                                   "dell'esercizio esista e sia scrivibile, e che permetta di bloccare i "
                                   "file.")
                            .arg(native(lockPath(folder)), lock.fault().cause()) +
                        lock.fault().detailLine());
}

// Takes the year's lock, waiting while another station holds it: shown after a moment as a
// statement's wait is, given up by the user or ended by `limitMs` (0: no limit) with
// db::WaitEnded.
void takeWaiting(os::FileLock& lock, const QString& folder, int anno, int limitMs) {
    const QString awaited = MsgBollInRegistrazione(anno);
    std::unique_ptr<db::WaitShown> shown;
    bool asked = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        switch (lock.tryTake()) {
        case os::FileLock::State::Taken:
            return;
        case os::FileLock::State::Refused:
            // What stands in the lock file's place is no file (a pipe would be waited on).
            if (const QString no = os::notRegularFile(lock.path()); !no.isEmpty())
                throw AppError(
                    kErrFile,
                    QStringLiteral("Impossibile usare il file %1: %2.").arg(native(lock.path()), no));
            throw lockRefused(folder, lock);
        case os::FileLock::State::Held:
            break;
        }
        if (limitMs > 0 && clock.elapsed() >= limitMs)
            throw db::WaitEnded(db::WaitEnd::TooLong, db::waitTooLongText(awaited), QString());
        if (!asked && clock.elapsed() >= db::kWaitShownAfterMs) {
            asked = true;
            shown = db::showWait(awaited);
        }
        if (shown && !shown->goOn()) throw db::WaitEnded(db::WaitEnd::GivenUp, db::waitGivenUpText(awaited), QString());
        QThread::msleep(shown ? 20 : 50);
    }
}

CopiaOutcome registra(db::Connection& cn, const QString& folder, const QString& draft, Nota n,
                      const std::function<CopiaOutcome(const QString& stampa)>& record,
                      os::DiskFault* disco) {
    os::FileLock held(lockPath(folder));
    takeWaiting(held, folder, n.anno, cn.commandTimeout() * 1000);
    BollStep("bloccata");
    // The copy of an earlier run whose record the server still carries out: until it ends,
    // nothing else is recorded. One whose record was committed goes in place, and what the
    // disk did not confirm of it is said with the year's copy in place.
    switch (settle(cn, folder, disco)) {
    case SospesaOutcome::Pending:
        throw AppError(kErrFile, MsgCopiaInSospeso());
    case SospesaOutcome::Held:
        // Asked at the window's next opening, not here under the lock.
        throw AppError(kErrFile, MsgCopiaSistemata(SospesaOutcome::Held, folder));
    case SospesaOutcome::None:
    case SospesaOutcome::Placed:
    case SospesaOutcome::Removed:
        break;
    }
    // Only a file is the year's copy: a link in its place (whatever it names) is neither
    // written through nor taken for it, and nothing is recorded.
    if (const QString no = BollCopyRefusal(folder); !no.isEmpty()) throw AppError(kErrFile, no);
    if (BollCopyExists(folder)) return CopiaOutcome::InPlace;
    const QString made = newCopyPath(folder), note = notePath(folder);
    n.stampa = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The copy and its note are on the disk before the record commits.
    try {
        writeWhole(made, readWhole(draft), "copia in scrittura");
        writeWhole(note, n.lines(), "nota in scrittura");
    } catch (const AppError& e) {
        // Nothing was recorded: what this run wrote beside the year's copy is its own, and goes.
        QFile::remove(made);
        QFile::remove(note);
        throw NullaRegistrato(e);
    }
    CopiaOutcome written = CopiaOutcome::Moved;
    try {
        written = record(n.stampa);
    } catch (const AppError& e) {
        // The record failed. Its COMMIT went out and the archive has not told what became of
        // it (a wait given up or ended, a lost link, a file's COMMIT that the disk failed): the
        // copy stays aside, its note naming the unit, until the archive tells
        // (BollCopiaSospesa). A wait or a lost link whose outcome is known stored nothing: the
        // copy and its note are this run's alone and go.
        const std::optional<db::Outcome> outcome = db::unitOutcome(e);
        if (outcome == db::Outcome::NotKnown) {
            n.unita = cn.unitNotKnown();
            if (n.unita >= 0) {
                try {
                    writeWhole(note, n.lines(), "nota in scrittura");
                } catch (const AppError&) {
                    // The note without the unit: the register settles the copy at the next opening.
                }
            }
            // What the folder holds meanwhile, after what the archive was told (before the
            // engine's own words, which come last).
            const QString told = os::beforeDetail(e.description(), MsgCopiaDaParte());
            if (const auto* w = dynamic_cast<const db::WaitEnded*>(&e))
                throw db::WaitEnded(w->how(), told, w->sql(), w->outcome());
            if (dynamic_cast<const db::CommitNotKnown*>(&e)) throw db::CommitNotKnown(told, e.sql());
        } else if (outcome) {
            QFile::remove(made);
            QFile::remove(note);
        } else {
            // Any other failure: settled by the register as it stands (unless it cannot be
            // read: then the next opening settles it).
            try {
                settle(cn, folder);
            } catch (const AppError&) {
            }
        }
        throw;
    }
    if (written != CopiaOutcome::Recorded) {
        QFile::remove(made);
        QFile::remove(note);
        return written;
    }
    BollStep("registrata");
    // The pages are recorded: what the disk refuses from here on is said, the copy kept.
    const os::DiskOutcome placed = os::placeFile(made, BollCopyPath(folder));
    if (disco) *disco = placed.fault;
    if (!placed.inPlace()) return CopiaOutcome::RecordedAside; // settled at the next opening, by its note
    BollStep("al suo posto");
    // Its note goes once the copy's name stands on the disk; until then it puts the copy back
    // in place, should the name be lost.
    if (!placed.done()) return CopiaOutcome::RecordedNotSure;
    QFile::remove(note);
    return CopiaOutcome::Recorded;
}

} // namespace

SospesaOutcome SistemaCopiaInterrotta(db::Connection& cn, const QString& folder, os::DiskFault* notSure,
                                      const QString& title, ReplaceConsent* consent) {
    if (workFiles(folder).isEmpty()) return SospesaOutcome::None;
    bool placed = false;
    const auto settleLocked = [&](const ReplaceConsent* agreed) {
        os::FileLock held(lockPath(folder));
        return held.tryTake() == os::FileLock::State::Taken ? settle(cn, folder, notSure, agreed, &placed)
                                                            : SospesaOutcome::None;
    };
    const SospesaOutcome o = settleLocked(nullptr);
    if (o != SospesaOutcome::Held || title.isEmpty()) return o;
    const ReplaceConsent asked = AskReplace({BollCopyPath(folder)}, title);
    if (!asked.go) return SospesaOutcome::Held;
    const SospesaOutcome now = settleLocked(&asked);
    // What was replaced while it may be open is said only of a copy that took its place.
    if (consent && placed) *consent = asked;
    return now;
}

qint64 BollCopiaSospesa(const QString& folder) {
    if (!QFileInfo::exists(newCopyPath(folder))) return -1;
    const std::optional<Nota> n = Nota::read(notePath(folder));
    return n ? n->unita : -1;
}

QString MsgCopiaInSospeso() {
    return QStringLiteral("L'archivio non ha ancora detto se la stampa precedente del Bilancio è stata registrata: "
                          "la sua copia resta da parte finché non lo dice. Riprovare tra qualche istante.");
}

AppError NullaRegistrato(const AppError& e) {
    return AppError(
        e.number(),
        os::beforeDetail(e.description(), QStringLiteral(" Nulla è stato registrato sul Libro Inventari.")),
        e.source(), e.sql(), e.systemError());
}

QString MsgCopiaDaParte() {
    return QStringLiteral(
        "\r\nLa copia per il Libro Inventari resta da parte nella cartella dell'esercizio finché "
        "l'archivio non lo dice: va al suo posto se le pagine risultano registrate, altrimenti "
        "viene eliminata.");
}

QString MsgCopiaRegistrata(CopiaOutcome o, const QString& folder, const QString& pagine,
                           const os::DiskFault& why) {
    switch (o) {
    case CopiaOutcome::RecordedAside:
        return QStringLiteral("Il Libro Inventari registra %1 di questa stampa, ma la copia ").arg(pagine) +
               restaDaParte(folder, why);
    case CopiaOutcome::RecordedNotSure:
        return QStringLiteral("Il Libro Inventari registra %1 di questa stampa e la copia ").arg(pagine) +
               nomeNonConfermato(folder, why);
    case CopiaOutcome::Recorded:
    case CopiaOutcome::Moved:
    case CopiaOutcome::InPlace:
    case CopiaOutcome::YearRecorded:
        break;
    }
    return QString();
}

QString MsgCopiaSistemata(SospesaOutcome o, const QString& folder, const os::DiskFault& notSure) {
    switch (o) {
    case SospesaOutcome::Placed:
        if (notSure)
            return QStringLiteral(
                       "L'archivio ha registrato le pagine della stampa del Bilancio: la copia per il Libro "
                       "Inventari ") +
                   nomeNonConfermato(folder, notSure);
        return QStringLiteral(
                   "L'archivio ha registrato le pagine della stampa del Bilancio: la copia per il Libro "
                   "Inventari è al suo posto.\r\n(File: %1)")
            .arg(native(BollCopyPath(folder)));
    case SospesaOutcome::Removed:
        return QStringLiteral("L'archivio non ha registrato le pagine della stampa del Bilancio: la copia preparata "
                              "è stata eliminata e il documento può essere creato di nuovo.");
    case SospesaOutcome::None:
        // A stopped run's copy, or one that the disk refused its name: said only when the disk
        // did not make its name sure.
        if (notSure)
            return QStringLiteral("La copia per il Libro Inventari delle pagine registrate ") +
                   nomeNonConfermato(folder, notSure);
        break;
    case SospesaOutcome::Held:
        return QStringLiteral(
                   "Il Libro Inventari registra le pagine della stampa del Bilancio, ma la loro copia non ha preso "
                   "il nome\r\n%1\r\nperché il documento con quel nome non è stato sostituito. La copia resta "
                   "nella cartella dell'esercizio come\r\n%2\r\ne alla prossima apertura di questa finestra viene "
                   "chiesto di nuovo di metterla al suo posto.")
            .arg(native(BollCopyPath(folder)), native(newCopyPath(folder)));
    case SospesaOutcome::Pending:
        break;
    }
    return QString();
}

CopiaOutcome RegistraCopiaPagbol(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                 const PagbolStart& from, int firstPage, int lastPage, PagbolStart* now,
                                 const QStringList& viste, os::DiskFault* disco) {
    Nota n;
    n.anno = anno;
    n.ultimaPagina = PaginaRegistrata(from, lastPage);
    return registra(
        cn, folder, draft, n,
        [&](const QString& stampa) {
            switch (RegistraPagbol(cn, anno, from, lastPage, now, {stampa, firstPage, lastPage}, viste)) {
            case PagbolOutcome::Recorded:
                return CopiaOutcome::Recorded;
            case PagbolOutcome::Moved:
                return CopiaOutcome::Moved;
            case PagbolOutcome::YearRecorded:
                break;
            }
            return CopiaOutcome::YearRecorded;
        },
        disco);
}

CopiaOutcome RegistraCopiaBlocchi(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                  const Blocco& block, int nPagi, int residuoShown, QDate today,
                                  const QString& user, std::optional<Blocco>* now, const QStringList& viste,
                                  os::DiskFault* disco) {
    Nota n;
    n.blocchi = true;
    n.anno = anno;
    n.nBloc = block.nBloc;
    n.utilizzo = block.nUtil + nPagi;
    n.data = today;
    n.utente = user.trimmed();
    return registra(
        cn, folder, draft, n,
        [&](const QString& stampa) {
            switch (RegistraBlocchi(cn, anno, block, nPagi, residuoShown, today, user, now,
                                    {stampa, block.nUtil + 1, n.utilizzo}, viste)) {
            case BlocchiOutcome::Recorded:
                return CopiaOutcome::Recorded;
            case BlocchiOutcome::BlockGone:
                return CopiaOutcome::Moved;
            case BlocchiOutcome::YearRecorded:
                break;
            }
            return CopiaOutcome::YearRecorded;
        },
        disco);
}

} // namespace fer
