#include "notes_docs/spProsRun.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_docs/spGenePros.h"
#include "platform/os/SharedMode.h"
#include "platform/os/StagedFile.h"
#include "shell/lbShellEx.h"
#include "shell/spNota.h"
#include "shell/spPros.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace fer {
namespace {

const QString kGenera = QStringLiteral("Generazione Prospetti.");

QString sectionPattern(int quadro) { return QDir(g_PthEser).filePath(TablesDocumentPattern(quadro)); }

void setWord(int quadro, ProsRunResult& r) {
    if (quadro > 0 && quadro < g_QuadNota.size()) g_QuadNota[quadro].StaPros = QStringLiteral("WORD");
    r.statusWord = true;
}

void failed(const QString& why) {
    MsgBox(QStringLiteral("Generazione dei prospetti non riuscita:\n") + why +
               QStringLiteral("\n\nI documenti dei prospetti già presenti non sono stati modificati."),
           MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(kGenera));
}

// The new documents take the place of the section's documents: the old ones are removed
// first, then each new one is moved in (a rename inside the folder, in the place of whatever
// has its name: a link there is replaced, never followed; the folder synced after it).
void replaceDocuments(int quadro, const QString& staging, const QStringList& written) {
    QDir folder(g_PthEser);
    for (const QString& old : SectionDocuments(quadro))
        if (!folder.remove(old))
            throw AppError(ErrPathNotFound,
                           QStringLiteral("Il documento %1 non si può sostituire (è aperto?).")
                               .arg(QDir::toNativeSeparators(folder.filePath(old))),
                           productName());
    for (const QString& name : written)
        if (const QString why = os::moveIntoPlace(QDir(staging).filePath(name), folder.filePath(name)); !why.isEmpty())
            throw AppError(ErrPathNotFound,
                           QStringLiteral("Il documento %1 non si può scrivere (%2).")
                               .arg(QDir::toNativeSeparators(folder.filePath(name)), why),
                           productName());
}

// What of a loaded table gets no document because it has no amount: the due dates of the
// shareholder loans, the leasing contracts (the last sub-table of the loaded table is their
// total), else the table itself.
QStringList withoutAmounts(int quadro, int prospetto, const LoadedPros& t) {
    QStringList out;
    if (quadro == 16 || quadro == 19) {
        for (int s = 0; s <= (quadro == 19 ? t.NumSubP - 1 : t.NumSubP); ++s) {
            if (CntrImpo(t, s, quadro, prospetto)) continue;
            const QString d = t.row(s, 0).des_subprospetto.trimmed();
            if (quadro == 16)
                out << QStringLiteral("dei finanziamenti con scadenza ") + YmdToDmy(d);
            else
                out << QStringLiteral("del contratto ") + d.left(20).trimmed();
        }
    } else if (!CntrImpo(t, -1, 0, 0)) {
        out << QStringLiteral("del prospetto %1.%2").arg(quadro).arg(prospetto);
    }
    return out;
}

// A run that wrote no document says why: the tables (due dates, contracts) whose amounts are
// all 0 get none, nor does a table without a layout of its own.
void nothingWritten(const QStringList& empty) {
    QString why = empty.isEmpty()
                      ? QStringLiteral("i prospetti del quadro non hanno un modello di documento.")
                      : QStringLiteral("sono tutti a zero gli importi ") + empty.join(QStringLiteral(", ")) +
                            QStringLiteral(".\n\nInserire gli importi con \"Modifica\" e generare di nuovo.");
    MsgBox(QStringLiteral("Nessun documento dei prospetti è stato generato: ") + why, MsgButtons::OKOnly,
           MsgIcon::Information, msgTitle(kGenera));
}

} // namespace

QStringList SectionDocuments(int quadro) {
    if (g_PthEser.trimmed().isEmpty()) return {};
    return QDir(g_PthEser).entryList({TablesDocumentPattern(quadro)}, QDir::Files, QDir::Name);
}

QList<int> ListPros(int quadro, bool withZero) {
    const QString table = g_fRic == QLatin1String("W") ? QStringLiteral("tempcee2") : QStringLiteral("notaimp");
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT quadro, prospetto FROM ") + table +
            QStringLiteral(" WHERE anno = ? AND quadro = ?") +
            (withZero ? QString() : QStringLiteral(" AND prospetto > 0")) +
            QStringLiteral(" GROUP BY quadro, prospetto ORDER BY quadro, prospetto"),
        {g_Annc.toInt(), quadro});
    QList<int> out;
    for (; !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull() && !rs.field(1).isNull()) out << rs.value(1).toInt();
    return out;
}

ProsRunResult GeneraProspetti(int quadro, const ProsRunHooks& hooks) {
    ProsRunResult result;
    auto open = [&] {
        try {
            result.opened = ApriPros(quadro, hooks);
        } catch (const AppError& e) {
            MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(QStringLiteral("Apertura Prospetti.")));
        }
    };

    // Documents of an earlier run: overwrite them only when the user says so.
    if (!SectionDocuments(quadro).isEmpty()) {
        const MsgAnswer a = MsgBox(QStringLiteral("I Documenti relativi ai prospetti\n(") + sectionPattern(quadro) +
                                       QStringLiteral(")\nsono già esistenti.\n\nSovrascrivo i file già esistenti?"),
                                   MsgButtons::YesNoCancel, MsgIcon::Question, msgTitle(kGenera));
        if (a != AnsYes) {
            setWord(quadro, result);
            result.outcome = ProsRunOutcome::Kept;
            return result;
        }
    }

    QList<int> tables;
    try {
        tables = ListPros(quadro, false);
    } catch (const AppError& e) {
        failed(e.description());
        result.outcome = ProsRunOutcome::Failed;
        return result;
    }

    if (tables.isEmpty()) {
        MsgBox(QStringLiteral("Non ho trovato dati da elaborare"), MsgButtons::OKOnly, MsgIcon::Information,
               msgTitle(QStringLiteral("Generazione prospetti.")));
        result.outcome = ProsRunOutcome::NoTables;
    } else if (g_fRic == QLatin1String("W")) {
        MsgBox(QStringLiteral("Con i dati presi dall'archivio di riclassificazione i documenti dei prospetti non "
                              "vengono generati."),
               MsgButtons::OKOnly, MsgIcon::Information, msgTitle(kGenera));
        result.outcome = ProsRunOutcome::SourceW;
    } else {
        if (hooks.progressStart) hooks.progressStart(QStringLiteral("Generazione prospetto in corso ..."), int(tables.size()));
        bool cancelled = false;
        QStringList empty; // what got no document for want of amounts
        try {
            if (!os::makeFolders(g_PthEser))
                throw AppError(ErrPathNotFound,
                               QStringLiteral("La cartella %1 non si può creare.").arg(QDir::toNativeSeparators(g_PthEser)),
                               productName());
            // The new documents are written beside the old ones, under a folder of the run.
            QTemporaryDir staging(QDir(g_PthEser).filePath(QStringLiteral(".prospetti-XXXXXX")));
            if (!staging.isValid())
                throw AppError(ErrPathNotFound,
                               QStringLiteral("La cartella %1 non è scrivibile.").arg(QDir::toNativeSeparators(g_PthEser)),
                               productName());
            os::shareFolderWithGroup(staging.path());
            ProsWriter writer(staging.path());
            LoadedPros t;
            for (int i = 0; i < tables.size(); ++i) {
                if (hooks.progressStep && !hooks.progressStep(i + 1)) {
                    cancelled = true;
                    break;
                }
                LeggPros(qint16(quadro), qint16(tables[i]), t.RighPros, t.TotaPros, t.NumRighe, t.NumSubP);
                empty << withoutAmounts(quadro, tables[i], t);
                GenePros(writer, t, quadro, tables[i]);
            }
            if (!cancelled) {
                replaceDocuments(quadro, staging.path(), writer.saved());
                result.written = writer.saved();
            }
        } catch (const AppError& e) {
            if (hooks.progressEnd) hooks.progressEnd();
            failed(e.description());
            result.outcome = ProsRunOutcome::Failed;
            if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
            return result;
        }
        if (hooks.progressEnd) hooks.progressEnd();
        if (cancelled) {
            result.outcome = ProsRunOutcome::Cancelled;
            if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
            return result;
        }
        if (result.written.isEmpty()) {
            nothingWritten(empty);
            result.outcome = ProsRunOutcome::NothingWritten;
        }
    }

    if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
    open();
    return result;
}

QStringList ApriPros(int quadro, const ProsRunHooks& hooks) {
    const QList<int> tables = ListPros(quadro, true);
    QStringList paths;
    if (tables.isEmpty()) return paths;
    if (hooks.progressStart) hooks.progressStart(QStringLiteral("Apertura prospetto in corso ..."), int(tables.size()));
    for (int i = 0; i < tables.size(); ++i) {
        if (hooks.progressStep) hooks.progressStep(i + 1);
        for (int n = 0; n <= 50; ++n) {
            const QString path = QDir(g_PthEser).filePath(TableDocumentName(quadro, tables[i], n));
            if (QFileInfo::exists(path)) paths << path;
        }
    }
    if (hooks.progressEnd) hooks.progressEnd();
    for (const QString& path : paths)
        if (!ApriDocumento(path, true, msgTitle(QStringLiteral("Apertura Prospetti.")), hooks.show)) break;
    return paths;
}

} // namespace fer
