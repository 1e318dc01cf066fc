// The year's register copy together with the record of its pages: see spBollCopia.h.
#include "documents/spBollCopia.h"

#include "common/Conversions.h"
#include "documents/spBollDoc.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "types/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <functional>

namespace fer {

namespace {

constexpr long kErrFile = 75; // path/file access error
// A lock whose holder stopped on another computer is taken over after this long; the steps
// under it take a second or two.
constexpr int kStaleLock = 120000;
// How long a station waits for another's record of the year's copy.
constexpr int kWaitLock = 5000;

QString inFolder(const QString& folder, const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); }
QString newCopyPath(const QString& folder) { return inFolder(folder, ".BilanInv.nuova.docx"); }
QString notePath(const QString& folder) { return inFolder(folder, ".BilanInv.docx.registrazione"); }
QString lockPath(const QString& folder) { return inFolder(folder, ".BilanInv.docx.lock"); }

// What the record of a print stores, as the note beside its copy keeps it: one line,
// "pagbol <year> <last page>" or "blocchi <year> <block's row key> <sheets used> <date> <user>".
struct Nota {
    bool blocchi = false;
    int anno = 0;
    int ultimaPagina = 0;
    qint64 nBloc = 0;
    int utilizzo = 0;
    QDate data;
    QString utente;

    QByteArray line() const {
        if (!blocchi) return QStringLiteral("pagbol %1 %2\n").arg(anno).arg(ultimaPagina).toUtf8();
        return QStringLiteral("blocchi %1 %2 %3 %4 %5\n")
            .arg(anno)
            .arg(nBloc)
            .arg(utilizzo)
            .arg(data.toString(Qt::ISODate), utente)
            .toUtf8();
    }
    static std::optional<Nota> read(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        const QStringList items = QString::fromUtf8(f.readLine(1000)).trimmed().split(u' ');
        Nota n;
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

void writeWhole(const QString& file, const QByteArray& bytes) {
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit()) return;
    throw AppError(kErrFile, QStringLiteral("Impossibile scrivere il file %1 (%2).")
                                 .arg(QDir::toNativeSeparators(file), out.errorString()));
}

QByteArray readWhole(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(kErrFile, QStringLiteral("Impossibile leggere il file %1 (%2).")
                                     .arg(QDir::toNativeSeparators(file), in.errorString()));
    return in.readAll();
}

// Whether the register stores what the note says its record stored. The year's rows are
// written by the prints of the year alone (the block's sheets also by the other years'):
// a register that stands elsewhere was not moved by this record.
bool recorded(db::Connection& cn, const Nota& n) {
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

// Under the lock: the new copy of a stopped run is put in place when its record was
// committed (and no copy is there), else it goes; then its note goes.
void settle(db::Connection& cn, const QString& folder) {
    const QString made = newCopyPath(folder), note = notePath(folder), copy = BollCopyPath(folder);
    if (QFileInfo::exists(made)) {
        const std::optional<Nota> n = Nota::read(note);
        if (n && !QFileInfo::exists(copy) && recorded(cn, *n)) {
            if (!QFile::rename(made, copy))
                throw AppError(kErrFile, QStringLiteral("Impossibile rinominare il file %1 in %2.")
                                             .arg(QDir::toNativeSeparators(made), QDir::toNativeSeparators(copy)));
        } else {
            QFile::remove(made);
        }
    }
    // Without its copy the note says nothing more (the copy was put in place, or went).
    QFile::remove(note);
}

struct Locked {
    QLockFile lock;
    explicit Locked(const QString& folder) : lock(lockPath(folder)) { lock.setStaleLockTime(kStaleLock); }
    bool take() { return lock.tryLock(kWaitLock); }
};

CopiaOutcome registra(db::Connection& cn, const QString& folder, const QString& draft, const Nota& n,
                      const std::function<bool()>& record) {
    Locked held(folder);
    if (!held.take()) {
        if (held.lock.error() == QLockFile::LockFailedError) return CopiaOutcome::Busy;
        // Not another station's: the year's folder does not take the lock file.
        throw AppError(kErrFile,
                       QStringLiteral("Impossibile scrivere il file %1: verificare che la cartella dell'esercizio "
                                      "esista e sia scrivibile.")
                           .arg(QDir::toNativeSeparators(lockPath(folder))));
    }
    settle(cn, folder);
    if (QFileInfo::exists(BollCopyPath(folder))) return CopiaOutcome::InPlace;
    const QString made = newCopyPath(folder), note = notePath(folder);
    writeWhole(made, readWhole(draft));
    writeWhole(note, n.line());
    bool written = false;
    try {
        written = record();
    } catch (const AppError& e) {
        // The record failed: settled by the register as it stands (unless it cannot be read,
        // or the server has not told yet whether it was recorded: then the next opening
        // settles it).
        const auto* waited = dynamic_cast<const db::WaitEnded*>(&e);
        if (!waited || waited->outcomeKnown()) {
            try {
                settle(cn, folder);
            } catch (const AppError&) {
            }
        }
        throw;
    }
    if (!written) {
        QFile::remove(made);
        QFile::remove(note);
        return CopiaOutcome::Moved;
    }
    BollStep("registrata");
    if (!QFile::rename(made, BollCopyPath(folder)))
        throw AppError(kErrFile, QStringLiteral("Impossibile rinominare il file %1 in %2.")
                                     .arg(QDir::toNativeSeparators(made), QDir::toNativeSeparators(BollCopyPath(folder))));
    BollStep("al suo posto");
    QFile::remove(note);
    return CopiaOutcome::Recorded;
}

} // namespace

void SistemaCopiaInterrotta(db::Connection& cn, const QString& folder) {
    if (!QFileInfo::exists(newCopyPath(folder)) && !QFileInfo::exists(notePath(folder))) return;
    Locked held(folder);
    if (held.take()) settle(cn, folder);
}

CopiaOutcome RegistraCopiaPagbol(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                 const PagbolStart& from, int lastPage, PagbolStart* now) {
    Nota n;
    n.anno = anno;
    n.ultimaPagina = PaginaRegistrata(from, lastPage);
    return registra(cn, folder, draft, n,
                    [&] { return RegistraPagbol(cn, anno, from, lastPage, now) == PagbolOutcome::Recorded; });
}

CopiaOutcome RegistraCopiaBlocchi(db::Connection& cn, const QString& folder, const QString& draft, int anno,
                                  const Blocco& block, int nPagi, int residuoShown, QDate today, const QString& user,
                                  std::optional<Blocco>* now) {
    Nota n;
    n.blocchi = true;
    n.anno = anno;
    n.nBloc = block.nBloc;
    n.utilizzo = block.nUtil + nPagi;
    n.data = today;
    n.utente = user.trimmed();
    return registra(cn, folder, draft, n, [&] {
        return RegistraBlocchi(cn, anno, block, nPagi, residuoShown, today, user, now) == BlocchiOutcome::Recorded;
    });
}

} // namespace fer
