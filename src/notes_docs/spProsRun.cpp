#include "notes_docs/spProsRun.h"

#include "common/Conversions.h"
#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_docs/spGenePros.h"
#include "platform/os/FileSet.h"
#include "platform/os/SharedMode.h"
#include "shell/lbShellEx.h"
#include "shell/spNota.h"
#include "shell/spPros.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fer {
namespace {

const QString kGenera = QStringLiteral("Generazione Prospetti.");

QString sectionPattern(int quadro) { return QDir(g_PthEser).filePath(TablesDocumentPattern(quadro)); }

void setWord(int quadro, ProsRunResult& r) {
    if (quadro > 0 && quadro < g_QuadNota.size()) g_QuadNota[quadro].StaPros = QStringLiteral("WORD");
    r.statusWord = true;
}

// A run that put no new document in place: why, its detail line (the system's words) kept
// at the end.
void failed(const QString& why) {
    MsgBox(os::beforeDetail(
               QStringLiteral("Generazione dei prospetti non riuscita:\n") + why,
               QStringLiteral("\n\nI documenti dei prospetti già presenti non sono stati modificati.")),
           MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(kGenera));
}

// The paths of documents of the year's folder.
QStringList inFolder(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) paths << QDir(g_PthEser).filePath(n);
    return paths;
}

// What the year's folder holds once the new documents were put in place as far as they
// went: the new ones, those of the earlier run that stay, those not written.
QString folderHolds(const os::SetReport& r) {
    QStringList fresh, missing;
    for (const QString& n : r.replaced + r.added) fresh << n;
    for (const QString& n : r.unchanged)
        if (!r.unchangedOld.contains(n)) missing << n;
    const QStringList old = r.unchangedOld + r.kept;
    QStringList lines;
    if (!fresh.isEmpty()) lines << QStringLiteral("Documenti nuovi nella cartella: %1.").arg(fresh.join(QStringLiteral(", ")));
    if (!old.isEmpty())
        lines << QStringLiteral("Documenti della generazione precedente rimasti: %1.").arg(old.join(QStringLiteral(", ")));
    if (!missing.isEmpty()) lines << QStringLiteral("Documenti non scritti: %1.").arg(missing.join(QStringLiteral(", ")));
    return lines.join(u'\n');
}

// The new documents take the place of the section's documents one by one, each renamed over
// the old one of its name; the old ones without a successor go once every new one is in place
// on the disk (platform/os/FileSet.h). Answers the documents in place; tells what the folder
// holds when the disk failed on the way (false when a new document is not in place).
bool replaceDocuments(int quadro, os::FileSet& set, const QStringList& written, QStringList& placed,
                      const ReplaceConsent& held) {
    const os::SetReport r = set.replace(written, SectionDocuments(quadro));
    for (const QString& n : written)
        if (r.replaced.contains(n) || r.added.contains(n)) placed << n;
    const QString folder = QDir::toNativeSeparators(g_PthEser);
    if (r.placement == os::Placement::NotPlaced) {
        const QString why = QStringLiteral("Il documento %1 non si può scrivere nella cartella %2: %3.")
                                .arg(r.failedName, folder, r.fault.cause());
        if (placed.isEmpty()) {
            failed(why + r.fault.detailLine());
        } else {
            MsgBox(QStringLiteral("Generazione dei prospetti non riuscita:\n") + why + QStringLiteral("\n\n") + folderHolds(r) +
                       r.fault.detailLine(),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(kGenera));
        }
        return false;
    }
    QString told;
    if (r.placement == os::Placement::Unsure)
        told = QStringLiteral("I documenti dei prospetti sono stati scritti nella cartella %1, ").arg(folder) +
               os::notMadeSure(r.fault, true) + QLatin1Char('.');
    if (!r.kept.isEmpty()) {
        const bool one = r.kept.size() == 1;
        told += (told.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                (one ? QStringLiteral("Il documento %1, che questa generazione non ha riscritto, resta nella cartella")
                     : QStringLiteral("I documenti %1, che questa generazione non ha riscritto, restano nella cartella"))
                    .arg(r.kept.join(QStringLiteral(", "))) +
                (r.placement == os::Placement::Unsure ? QStringLiteral(" fino alla prossima generazione.")
                 : one ? QStringLiteral(": non si può rimuovere (%1).").arg(r.fault.cause())
                       : QStringLiteral(": non si possono rimuovere (%1).").arg(r.fault.cause()));
    }
    // The documents written over, or removed, while open in LibreOffice.
    for (const QString& open : {ReplacedWhileOpen(held, inFolder(r.replaced + r.added)),
                                ReplacedWhileOpen(held, inFolder(r.removed), true)})
        if (!open.isEmpty()) told += (told.isEmpty() ? QString() : QStringLiteral("\n\n")) + open;
    if (!told.isEmpty()) MsgBox(told + r.fault.detailLine(), MsgButtons::OKOnly, MsgIcon::Exclamation, msgTitle(kGenera));
    return true;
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
            // The new documents are written beside the old ones, into a folder of the run.
            os::FileSet set(g_PthEser, QStringLiteral(".prospetti"));
            if (!set.isValid())
                throw AppError(ErrPathNotFound,
                               QStringLiteral("Nella cartella %1 non si può scrivere: %2.")
                                       .arg(QDir::toNativeSeparators(g_PthEser), set.fault().cause()) +
                                   set.fault().detailLine(),
                               productName());
            ProsWriter writer(set.staging(), g_PthEser);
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
                if (hooks.progressEnd) hooks.progressEnd();
                // Every document of the section goes: replaced by its new one, or removed. One
                // open in LibreOffice is replaced only when the user says so, none that the user
                // may not write.
                QStringList touched = SectionDocuments(quadro);
                for (const QString& n : writer.saved())
                    if (!touched.contains(n)) touched << n;
                const ReplaceConsent held = AskReplace(inFolder(touched), msgTitle(kGenera));
                if (!held.go) {
                    result.outcome = ProsRunOutcome::NotReplaced;
                    if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
                    return result;
                }
                const bool whole = replaceDocuments(quadro, set, writer.saved(), result.written, held);
                if (!whole) {
                    result.outcome = ProsRunOutcome::Failed;
                    if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
                    return result;
                }
            }
        } catch (const AppError& e) {
            if (hooks.progressEnd) hooks.progressEnd();
            failed(e.description());
            result.outcome = ProsRunOutcome::Failed;
            if (!SectionDocuments(quadro).isEmpty()) setWord(quadro, result);
            return result;
        }
        if (cancelled) {
            if (hooks.progressEnd) hooks.progressEnd();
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
