/*
 * Keeps the table and comment statuses of the notes sections in step with the documents on disk
 * and the rows in the database. Pure rules turn flags and statuses into enabled commands and
 * editable cells, while the checking functions ask the disk or the database afresh on each call.
 * AggiStat is the path of a typed status: it reduces the text to a status, checks it or runs the
 * matching deletion, then records the result. The deletions change the same g_QuadNota entry
 * themselves, one step at a time from "WORD" to "OK" to "SI", so a status recorded by AggiStat
 * afterwards replaces theirs.
 */
#include "notes_docs/spNotaWork.h"

#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/spProsRun.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace fer {
namespace {

const QString kWORD = QStringLiteral("WORD");
const QString kOK = QStringLiteral("OK");
const QString kSI = QStringLiteral("SI");
const QString kNO = QStringLiteral("NO");

// Returns a reference into g_QuadNota, so callers change the shared status directly. Section 0 and
// numbers past g_nQuad or the array's end throw before anything is asked or deleted.
QuadNota& entry(int section) {
    if (section < 1 || section > g_nQuad || section >= g_QuadNota.size()) throw AppError::subscript();
    return g_QuadNota[section];
}

// Text that is not a number gives 0, so the queries then look for year 0.
int year() { return g_Annc.trimmed().toInt(); }

// The title of the refusals of the table kind: the product name and the workbench's caption.
QString workbenchTitle() { return msgTitle(msgTitle(QStringLiteral("Prospetti/Commenti Nota Integrativa."))); }

// The table name is joined into the SQL because a placeholder can only stand for a value; callers
// pass fixed names, never typed text.
bool hasRows(const QString& table, int section) {
    // The section's rows: named while the read waits for another station.
    const db::Connection::Awaiting named(*g_cnDitt, bloccoQuadroNota(year(), section).waitText);
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE anno = ? AND quadro = ?"),
        {year(), section});
    return !rs.eof() && rs.value(0).toLongLong() > 0;
}

} // namespace

// With flag "N", tables "WORD" and comment "OK", for example, the comment can be generated but not
// edited, and the tables can be edited or deleted but not generated again until their status
// leaves "WORD". A flag that is neither "S", "N" nor blank still allows generating, but not
// editing or deleting documents.
NotaCommands AbilBott(const QString& fDefn, const QString& staPros, const QString& staComm) {
    NotaCommands c;
    const bool defined = fDefn == QLatin1String("S");
    // A year never defined nor suspended (blank flag) counts as suspended.
    const bool open = fDefn == QLatin1String("N") || fDefn.trimmed().isEmpty();
    c.cmdGCom = !defined && staComm != kWORD && staComm != QLatin1String("--") && staComm != kNO;
    c.cmdECom = c.cmdCCom = open && staComm == kWORD;
    c.cmdMPro = staPros != QLatin1String("--") && staPros != kNO;
    c.cmdMProCaption = defined ? QStringLiteral("&Visualizza") : QStringLiteral("&Modifica");
    c.cmdElaNot = false;
    c.cmdGPro = !defined && staPros != QLatin1String("--") && staPros != kNO && staPros != kWORD;
    c.cmdEPro = c.cmdCPro = open && staPros == kWORD;
    return c;
}

QString DefnLine(const QString& fDefn, const QString& dDefn, const QString& uDefn) {
    if (fDefn != QLatin1String("S")) return QString();
    return QStringLiteral("Nota Integrativa definita il ") + dDefn.trimmed() + QStringLiteral(" dall'utente ") +
           uDefn.trimmed();
}

bool EditStatAllowed(const QString& fDefn, int column, const QString& staPros, const QString& staComm) {
    if (fDefn == QLatin1String("S")) return false;
    if (column != 3 && column != 4) return false;
    if (staPros.startsWith(u'-')) return false;
    // With the comment at "OK", a table status "SI" blocks the editor while "NO" leaves it open.
    if ((staComm == kWORD || staComm == kOK) && staPros != kNO) return false;
    return true;
}

// Case does not matter and the rest of the text is ignored, so "si" and "Sx" both give "SI". A
// leading space gives the empty status, which AggiStat answers by going back.
QString StatOfText(const QString& text) {
    if (text.isEmpty()) return QString();
    switch (text.at(0).toUpper().unicode()) {
    case u'N': return kNO;
    case u'S': return kSI;
    case u'O': return kOK;
    case u'W': return kWORD;
    default: return QString();
    }
}

bool CntrPros(int section) { return hasRows(QStringLiteral("notaimp"), section); }

bool CntrWord(int section) { return TablesDocumentExists(section); }

bool EsisteComm(int section) { return hasRows(QStringLiteral("notades"), section); }

QString CommentDocumentPath(int section) { return QDir(g_PthEser).filePath(CommentDocumentName(section)); }

// The stored rows are only counted, never deleted. Without documents no question is asked and the
// outcome is Done.
CancOutcome CancPros(int section) {
    QuadNota& q = entry(section);
    const QStringList docs = SectionDocuments(section);
    if (!docs.isEmpty()) {
        QStringList paths;
        for (const QString& name : docs)
            paths << QDir(g_PthEser).filePath(name);
        const Deletion d =
            DeleteAsked(paths, QStringLiteral("Sei sicuro di voler cancellare i documenti esistenti (Word)?"),
                        msgTitle(QStringLiteral("Cancellazione Prospetti.")));
        // Both early returns come before any status change, even when some of the documents have
        // already gone.
        if (d.refused) return CancOutcome::Refused;
        // A document left keeps the status: statuses follow the files.
        if (!d.left.isEmpty()) return CancOutcome::Failed;
        if (q.StaPros == kWORD) q.StaPros = kOK;
    }
    const QString table = g_fRic == QLatin1String("W") ? QStringLiteral("tempcee2") : QStringLiteral("notaimp");
    // Runs after the step above, so a section at "WORD" whose documents were deleted and which has
    // no rows passes through "OK" and ends at "SI".
    if (!hasRows(table, section) && q.StaPros == kOK) q.StaPros = kSI;
    return CancOutcome::Done;
}

// The file goes first and the rows second, each with its own question, so the outcome can be
// Refused with `fileDeleted` already true. Callers must look at both. With neither file nor rows
// it returns Done without asking.
CancCommResult CancComm(int section) {
    QuadNota& q = entry(section);
    CancCommResult r;
    const QString title = msgTitle(QStringLiteral("Cancellazione Commento."));
    const QString path = CommentDocumentPath(section);
    if (QFileInfo::exists(path)) {
        const Deletion d = DeleteAsked(
            {path}, QStringLiteral("Sei sicuro di voler cancellare il documento esistente (Word)?"), title);
        if (d.refused || !d.left.isEmpty()) {
            r.outcome = d.refused ? CancOutcome::Refused : CancOutcome::Failed;
            return r;
        }
        r.fileDeleted = true;
        if (q.StaComm == kWORD) q.StaComm = kOK;
    }
    if (!EsisteComm(section)) {
        if (q.StaComm == kOK) q.StaComm = kSI;
        return r;
    }
    if (MsgBox(QStringLiteral("Vuoi cancellare il commento ANCHE dall'archivio dati?"), MsgButtons::YesNo,
               MsgIcon::Question, title) != AnsYes) {
        r.outcome = CancOutcome::Refused;
        return r;
    }
    // Section 0 is the notes state record: never a comment.
    if (section < 1) throw AppError::subscript();
    g_cnDitt->execute(QStringLiteral("DELETE FROM notades WHERE anno = ? AND quadro = ?"), {year(), section});
    if (q.StaComm == kOK) q.StaComm = kSI;
    r.modified = true;
    return r;
}

// Only "SI" and "OK" are switched; "NO", "WORD" and "--" stay as they are whatever the editor
// saved.
void TakeEditorStatus(int section) {
    QuadNota& q = entry(section);
    const bool rows = CntrPros(section);
    if (rows && q.StaPros == kSI) q.StaPros = kOK;
    if (!rows && q.StaPros == kOK) q.StaPros = kSI;
}

StatResult AggiStat(StatKind kind, int section, const QString& typed, const QString& previous) {
    QuadNota& q = entry(section);
    StatResult r;
    // The table checks below test the status recorded now; `previous` serves only to go back.
    const QString cell = kind == StatKind::Table ? q.StaPros : q.StaComm;
    if (kind == StatKind::Table && cell.startsWith(u'-')) return r;
    const QString value = StatOfText(typed);
    auto back = [&] {
        r.outcome = StatOutcome::Back;
        r.value = previous;
    };
    auto accept = [&] {
        r.outcome = StatOutcome::Accepted;
        r.value = value;
    };
    if (value.isEmpty()) {
        back();
    } else if (kind == StatKind::Table) {
        const QString title = workbenchTitle();
        if (value == kNO) {
            // Without stored rows "NO" is accepted at once and no deletion is tried. With rows,
            // only a completed deletion lets it through.
            if (CntrPros(section) && CancPros(section) != CancOutcome::Done)
                back();
            else
                accept();
        } else if (value == kSI) {
            // A table at "OK" or "WORD" cannot be typed back to "SI": the outcome stays Unchanged
            // and no message appears.
            if (!cell.startsWith(u'W') && !cell.startsWith(u'O')) accept();
        } else if (value == kOK) {
            if (!CntrPros(section))
                MsgBox(QStringLiteral("Attenzione. Non esistono i dati nel prospetto."), MsgButtons::OKOnly,
                       MsgIcon::Information, title);
            else if (!cell.startsWith(u'W'))
                accept();
        } else if (CntrWord(section)) {
            // Only "WORD" reaches this branch, since StatOfText gives no other value; the same
            // holds for the last comment branch.
            accept();
        } else {
            MsgBox(QStringLiteral("Attenzione. Non esiste il file Word del prospetto."), MsgButtons::OKOnly,
                   MsgIcon::Information, title);
        }
    } else {
        const QString title = msgTitle(QStringLiteral("Commento."));
        if (value == kNO || value == kSI) {
            const CancCommResult c = CancComm(section);
            if (c.outcome == CancOutcome::Done) {
                accept();
            } else if (c.fileDeleted) {
                // The document is gone although the lines were kept: the status follows the file.
                r.outcome = StatOutcome::Back;
                // CancComm has already lowered "WORD" to "OK" here, so going back to `previous`
                // would record "WORD" for a file that is gone.
                r.value = q.StaComm;
            } else {
                back();
            }
        } else if (value == kOK) {
            if (EsisteComm(section)) {
                accept();
            } else {
                MsgBox(QStringLiteral("Commento non trovato!"), MsgButtons::OKOnly, MsgIcon::Information, title);
                back();
            }
        } else if (QFileInfo::exists(CommentDocumentPath(section))) {
            accept();
        } else {
            MsgBox(QStringLiteral("Documento non trovato (") + QDir::toNativeSeparators(CommentDocumentPath(section)) +
                       QStringLiteral(")!"),
                   MsgButtons::OKOnly, MsgIcon::Information, title);
            back();
        }
    }
    // The one place where the typed outcome reaches g_QuadNota. When Unchanged, `value` is empty
    // and must not be put in the cell.
    if (r.outcome != StatOutcome::Unchanged) (kind == StatKind::Table ? q.StaPros : q.StaComm) = r.value;
    return r;
}

} // namespace fer
