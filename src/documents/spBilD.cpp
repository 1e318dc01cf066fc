#include "documents/spBilD.h"

#include "chart/spCOmBil.h"
#include "common/Conversions.h"
#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "documents/spBilaDoc.h"
#include "platform/doc/Document.h"
#include "platform/os/FolderListing.h"
#include "platform/os/ProgramFolder.h"
#include "shell/spDatiAgg.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace fer {

using doc::Story;

int f_getMinProg(int ordine) { return (ordine - 1) * 25; }

int f_getValueProg(long& valore, int ordine) {
    if (valore == 0) valore = 1;
    return int(std::nearbyint(double(valore) * 25.0 / 100.0)) + f_getMinProg(ordine);
}

QString CheckBilD(const BilDOptions& o) {
    if (!o.fBila && !o.fNota) return QStringLiteral("Bisogna selezionare almeno un documento da creare.");
    const QDate d = o.dBila;
    if (!d.isValid() || d < g_dIniz.date() || d > g_dFine.date()) return QStringLiteral("Data non compresa nell'Esercizio.");
    return QString();
}

QString BilDOutput(const BilDOptions& o) {
    return QDir(g_PthEser).filePath(o.fBila ? QStringLiteral("Bilancio.docx") : QStringLiteral("Nota.docx"));
}

namespace {

const QString kBozza = QStringLiteral(" (BOZZA)");

QString dmy(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

QString currencyWords() {
    return g_Valu == QLatin1String("LIRE") ? QStringLiteral("LIRE") : QStringLiteral("UNITà di EURO").toUpper();
}

struct Stop {};

// The tables of a notes section, as the workbench numbers them, that the notes print otherwise
// than the section's comment says: those with documents that the notes leave out because the
// comment carries the places of others, not theirs, and those whose places the comment
// carries that have no document, so that nothing stands under the words that announce them.
struct SectionTables {
    int section = 0;
    QList<int> leftOut;
    QList<int> missing;
};

// What the closing question says of them, one line a section and kind.
QString LeftOutWords(const QList<SectionTables>& sections) {
    QStringList lines;
    // One sentence, in the singular or the plural, with the tables' numbers.
    auto line = [&](int section, const QList<int>& tables, const QString& one, const QString& many) {
        if (tables.isEmpty()) return;
        QStringList numbers;
        for (const int p : tables) numbers << QStringLiteral("%1.%2").arg(section).arg(p);
        lines << (numbers.size() == 1 ? one : many).arg(section).arg(numbers.join(QStringLiteral(", ")));
    };
    for (const SectionTables& t : sections) {
        line(t.section, t.leftOut,
             QStringLiteral("Prospetto non inserito nella Nota perché il commento del quadro %1 non lo richiama: %2."),
             QStringLiteral("Prospetti non inseriti nella Nota perché il commento del quadro %1 non li richiama: %2."));
        line(t.section, t.missing, QStringLiteral("Prospetto richiamato dal commento del quadro %1 senza documento: %2."),
             QStringLiteral("Prospetti richiamati dal commento del quadro %1 senza documento: %2."));
    }
    return lines.join(QStringLiteral("\r\n"));
}

class Run {
public:
    Run(const BilDOptions& o, const BilDHooks& h, BilaTotals& body, QString& lastFBil)
        : o(o), h(h), body(body), lastFBil(lastFBil) {}
    BilDEnd go();

private:
    bool goTo(const QString& name) {
        const bool found = d->hasBookmark(name) && d->selection().goToBookmark(name);
        if (h.yield) h.yield();
        return found;
    }
    // A bookmark that the run cannot do without: reported and the run stops.
    void need(const QString& name, const QString& op) {
        if (goTo(name)) return;
        ModeCorr(name, op);
        throw Stop{};
    }
    bool cancelled() {
        if (h.yield) h.yield();
        return h.cancelled && h.cancelled();
    }
    void phase(int n, const QString& label) {
        if (h.phase) h.phase(QStringLiteral("Creazione documento in corso: ") + label);
        long v = 0;
        if (h.progress) h.progress(f_getValueProg(v, n));
    }
    void step(int n, long percent) {
        percent = std::clamp(percent, 0L, 100L);
        if (h.progress) h.progress(f_getValueProg(percent, n));
    }
    void SostTest(int section, Story story);
    void CreaBila();
    void CreaNota();
    void StamComm();
    void StamPros();
    void keepHeadings();
    void StamBoll();

    const BilDOptions& o;
    const BilDHooks& h;
    BilaTotals& body;
    QString& lastFBil;
    std::optional<doc::Document> d;
    QString sDBil, sFBil;
    QString folder;
    int notesSection = 0;
    // The year's folder as the notes read it, once, before their first document.
    os::FolderListing docs;
    QList<SectionTables> tablesAside; // by StamPros
};

void Run::SostTest(int section, Story story) {
    QString d1, d2, d3, v1, v2, v3;
    LeggDAgg(g_cDit, d1, d2, d3, v1, v2, v3);
    const std::pair<const char*, QString> pairs[] = {
        {"R_SOC", g_RagSoc}, {"IND_S", g_Indi}, {"D_PAR_COOP1", d1}, {"D_PAR_COOP2", d2}, {"D_PAR_COOP3", d3},
        {"V_PAR_COOP1", v1}, {"V_PAR_COOP2", v2}, {"V_PAR_COOP3", v3}, {"R_IMP", g_CFis}, {"C_SOC", g_sCapSoc},
        {"C_VER", g_sVersato}, {"C_CIA", g_Cciaa}, {"N_CIA", g_nRea}, {"D_PAR1", o.dPar1}, {"D_PAR2", o.dPar2},
        {"V_PAR1", o.vPar1}, {"V_PAR2", o.vPar2}, {"D_BIL", sDBil}, {"F_BIL", sFBil}};
    for (const auto& [what, with] : pairs) {
        if (story == Story::Main) d->replaceIn(Story::Main, QString::fromLatin1(what), with);
        else d->replaceInSection(section, story, QString::fromLatin1(what), with);
    }
}

void Run::CreaBila() {
    const QString sModNota = QDir(folder).filePath(QStringLiteral("NOTAINTE.dotx"));
    if (o.fBila && o.fNota) {
        need(QStringLiteral("FINE_BILA"), QStringLiteral("Stampa Bilancio"));
        doc::Selection& s = d->selection();
        s.setItalic(true);
        s.typeText(QStringLiteral("(Segue nota integrativa)\n"));
        s.setItalic(false);
        s.insertBreak(doc::BreakKind::SectionNextPage);
        notesSection = d->sectionCount() - 1;
        d->setLinkToPrevious(notesSection, Story::Header, false);
        s.insertFile(sModNota);
    }
    if (o.fBila) need(QStringLiteral("INIZ_BILA"), QStringLiteral("Stampa Bilancio"));
    else need(QStringLiteral("INIZ_NOTA"), QStringLiteral("Stampa Nota Integrativa"));
    // The stamp-duty authorisation, in the first header.
    for (const auto& [what, with] : {std::pair{"E_CIA", g_BollEnte}, {"N_AUT", g_BollNume}, {"D_AUT", g_BollData},
                                     {"E_AGE", g_BollAgen}})
        d->replaceInSection(0, Story::Header, QString::fromLatin1(what), with);
    if (o.fBila) {
        sDBil = HeadBila(o.dBila);
        sFBil = FootBila(lastFBil);
        SostTest(0, Story::Header);
        SostTest(1, Story::Header);
    }
    if (o.fNota) {
        sDBil = HeadNota(o.dBila);
        sFBil = FootNota();
        SostTest(notesSection, Story::Header);
    }
    if (cancelled()) return;
    d->replaceIn(Story::Footer, QStringLiteral("C_FIS"), g_CFis + QStringLiteral(" / Pagina "));
    if (cancelled()) return;
    if (!o.fBila) return;
    need(QStringLiteral("INIZ_BILA"), QStringLiteral("Creazione Bilancio"));
    d->replaceIn(Story::Main, QStringLiteral("D_ATT"), dmy(o.dBila));
    d->replaceIn(Story::Main, QStringLiteral("D_PRE"), dmy(QDate(g_Annc.toInt() - 1, 12, 31)));
    if (g_Annc.toInt() >= 2004) {
        // The template carries the equity captions in the order used up to 2003.
        d->replaceIn(Story::Main, QStringLiteral("RISERVE STATUTARIE"), QStringLiteral("RISERVA PER AZIONI PROPRIE IN PORTAFOGLIO"), false);
        d->replaceIn(Story::Main, QStringLiteral("RISERVA PER AZIONI PROPRIE IN PORTAFOGLIO"), QStringLiteral("RISERVE STATUTARIE"), false);
    }
    if (cancelled()) return;
    need(QStringLiteral("INIZ_BILA"), QStringLiteral("Creazione Bilancio"));
    AzzeSezi(body);
    AzzeTito(body);
    AzzeSott(body);
    AzzeProg(body);
    BilaDocOptions wo{o.fOrdi, o.fMovi, o.criterio, folder, h.yield};
    BilaDocWriter w(*d, wo);
    int count = 1;
    BilaHooks bh{[&](int n) {
                     count = std::max(n, 1);
                     phase(1, QStringLiteral("Elaborazione Bilancio ..."));
                 },
                 [&](int pos) {
                     step(1, long(pos) * 100 / count);
                     return cancelled();
                 },
                 {}, [&] { return h.cancelled && h.cancelled(); }};
    StamBila(body, w, bh);
}

void Run::StamComm() {
    phase(2, QStringLiteral("Aggiunta Commenti Nota Integrativa ..."));
    auto active = [](const QString& s) { return s != QLatin1String("--") && s != QLatin1String("NO"); };
    for (int n = 1; n <= g_nQuad; ++n) {
        step(2, long(n) * 100 / std::max(g_nQuad, 1));
        const QuadNota& q = g_QuadNota[n];
        if (!active(q.StaComm) && !active(q.StaPros)) continue;
        if (!goTo(QStringLiteral("comm%1").arg(n, 4, 10, QLatin1Char('0')))) continue;
        doc::Selection& s = d->selection();
        s.setBold(true);
        s.setSize(14);
        s.typeText(q.TitQuad + QStringLiteral("\n\n"));
        if (active(q.StaComm) && docs.has(CommentDocumentName(n))) {
            s.typeParagraph();
            s.setStyle(QStringLiteral("Normale"));
            s.setAlignment(doc::Align::Left);
            s.insertFile(docs.path(CommentDocumentName(n)));
        }
    }
}

void Run::StamPros() {
    phase(3, QStringLiteral("Aggiunta Prospetti Nota Integrativa ..."));
    auto active = [](const QString& s) { return s != QLatin1String("--") && s != QLatin1String("NO"); };
    for (int n = 1; n <= g_nQuad; ++n) {
        step(3, long(n) * 100 / std::max(g_nQuad, 1));
        if (!active(g_QuadNota[n].StaPros)) continue;
        // The documents of table p of the chapter, in the order of their numbers.
        auto documents = [&](int p) {
            QStringList names;
            for (int s = 0; s <= 50; ++s)
                if (const QString name = TableDocumentName(n, p, s); docs.has(name)) names << name;
            return names;
        };
        // The tables' bookmarks bear the chapter's number as its documents do (years up to
        // 2003 number two chapters otherwise).
        const QString qq = QStringLiteral("%1").arg(QuadAnte(n), 2, 10, QLatin1Char('0'));
        bool any = false;
        // Where the comment carries the places of some of the chapter's tables, the others
        // stay out of the notes: the closing words name those that have documents, and those
        // whose places the comment carries with no document to put there.
        SectionTables aside{n, {}, {}};
        for (int p = 1; p <= 15; ++p) {
            const QStringList names = documents(p);
            if (!goTo(QStringLiteral("pros") + qq + QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0')))) {
                if (!names.isEmpty()) aside.leftOut << p;
                continue;
            }
            if (names.isEmpty()) aside.missing << p;
            for (const QString& name : names) d->selection().insertFile(docs.path(name));
            any = any || !names.isEmpty();
        }
        if (!any) aside.leftOut.clear();
        if (!aside.leftOut.isEmpty() || !aside.missing.isEmpty()) tablesAside << aside;
        if (any) continue;
        QString place = QStringLiteral("pros") + qq + QStringLiteral("00");
        if (!d->hasBookmark(place))
            place = n == g_nQuad ? QStringLiteral("FINE_NOTA") : QStringLiteral("comm%1").arg(n + 1, 4, 10, QLatin1Char('0'));
        if (!goTo(place)) continue;
        for (int p = 1; p <= 15; ++p)
            for (const QString& name : documents(p)) d->selection().insertFile(docs.path(name));
    }
}

// Pages break where the notes allow it: a chapter's heading stays on the page of its first
// words or table (the heading and the empty paragraphs after it keep with what follows). A
// chapter with nothing under its heading keeps with the next chapter's heading, without the
// empty paragraphs, so that a run of such chapters stands on one page with the next words
// and no page ends with a heading. The last words of the notes (a chapter's, or the last row
// of a table, past the headings of the chapters with nothing under them) stay on the page of
// the signature, which never stands alone.
void Run::keepHeadings() {
    doc::Selection& s = d->selection();
    constexpr int kParagraphs = 50; // the empty paragraphs looked through
    auto active = [](const QString& st) { return st != QLatin1String("--") && st != QLatin1String("NO"); };
    // A heading of a chapter from `from` on that the notes print.
    auto heading = [&](const QString& text, int from) {
        for (int m = from; m <= g_nQuad; ++m)
            if ((active(g_QuadNota[m].StaComm) || active(g_QuadNota[m].StaPros)) &&
                text.compare(g_QuadNota[m].TitQuad.simplified(), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    for (int n = 1; n <= g_nQuad; ++n) {
        const QString mark = QStringLiteral("comm%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!goTo(mark)) continue;
        // The empty paragraphs after the heading and the words after them.
        s.collapse();
        QString next;
        int blanks = 0;
        bool table = false;
        for (; blanks < kParagraphs; ++blanks) {
            s.endKey();
            s.moveRight(doc::Unit::Character);
            if ((table = s.inTable())) break;
            s.endKey(true);
            next = s.text().simplified();
            s.collapse();
            if (!next.isEmpty()) break;
        }
        goTo(mark);
        s.collapse();
        s.setKeepWithNext(true);
        if (!table && heading(next, n + 1)) {
            // Nothing under the heading: its empty paragraphs go.
            s.endKey();
            s.moveRight(doc::Unit::Character, blanks, true);
            s.typeText(QString());
            continue;
        }
        for (int i = 0; i < blanks; ++i) {
            s.endKey();
            s.moveRight(doc::Unit::Character);
            s.setKeepWithNext(true);
        }
    }
    if (!goTo(QStringLiteral("FINE_NOTA"))) return;
    s.collapse();
    for (int i = 0; i < kParagraphs; ++i) {
        if (s.inTable()) {
            const doc::CellRef c = s.cell();
            d->setRowKeepWithNext(c.table, c.row);
            break;
        }
        s.setKeepWithNext(true);
        s.homeKey(true);
        const QString words = s.text().simplified();
        s.collapse();
        if (!words.isEmpty() && !heading(words, 1)) break;
        s.moveLeft(doc::Unit::Character);
    }
}

void Run::CreaNota() {
    if (o.fBila) need(QStringLiteral("FINE_BILA"), QStringLiteral("Stampa Bilancio"));
    if (o.fNota) {
        need(QStringLiteral("INIZ_NOTA"), QStringLiteral("Stampa Nota Integrativa"));
        docs = os::FolderListing(g_PthEser);
        StamComm();
        StamPros();
        keepHeadings();
        if (cancelled()) return;
        SostTest(0, Story::Main);
        need(QStringLiteral("E_AMMN"), QStringLiteral("Stampa Bilancio"));
        d->selection().typeText(g_LegRap);
        need(QStringLiteral("Q_AMMN"), QStringLiteral("Stampa Bilancio"));
        d->selection().typeText(g_LegQual);
    }
    if (o.fBila) {
        if (!o.annotazioni.isEmpty()) d->selection().typeText(o.annotazioni);
        need(QStringLiteral("E_AMMB"), QStringLiteral("Stampa Bilancio"));
        d->selection().typeText(g_LegRap);
        need(QStringLiteral("Q_AMMB"), QStringLiteral("Stampa Bilancio"));
        d->selection().typeText(g_LegQual);
    }
}

void Run::StamBoll() {
    const QString bollo = QStringLiteral("Imposta di bollo assolta in modo virtuale tramite la ") + g_BollEnte +
                          QStringLiteral(" - autorizzazione n. ") + g_BollNume + QStringLiteral(" del ") + g_BollData +
                          QStringLiteral(" emanata dalla ") + g_BollAgen;
    const QString filing = QStringLiteral(
        "Copia su supporto informatico conforme all'originale su supporto cartaceo, ai sensi dell'art. 20 comma 3 del "
        "D.P.R. 445/2000 che si trasmette in termini utili di registrazione ad uso del Registro delle imprese.");
    // The first header gets the stamp-duty sentence, every further one a blank.
    for (int s = 0; s < d->sectionCount(); ++s) {
        d->replaceInSection(s, Story::Header, QStringLiteral("E_BOLLO_HEADER"), s == 0 ? bollo : QStringLiteral(" "));
        if (o.fBila)
            for (const char* p : {"D_ANNO", "V_ANNO", "D_PIVA", "V_PIVA"})
                d->replaceInSection(s, Story::Header, QString::fromLatin1(p), QString());
    }
    d->replaceIn(Story::Main, QStringLiteral("E_BOLLO_FOOTER"), filing);
    // The page number after the tax code in the footer.
    doc::Selection& s = d->selection();
    s.seek(Story::Footer, 0);
    s.endKey();
    s.insertPageField();
    s.seek(Story::Main);
}

BilDEnd Run::go() {
    folder = os::programFolder();
    const QString prin = QDir(folder).filePath(
        !o.fBila ? QStringLiteral("SOLONOTA.dotx")
                 : (g_fAbb == QLatin1String("A") && g_Forma == QLatin1String("C") ? QStringLiteral("BILACOMP.dotx")
                                                                                    : QStringLiteral("BILANCEE.dotx")));
    // The notes template is joined only to a balance with its notes.
    QStringList needed{prin};
    if (o.fBila && o.fNota) needed << QDir(folder).filePath(QStringLiteral("NOTAINTE.dotx"));
    for (const QString& t : needed)
        if (!QFileInfo::exists(t))
            throw AppError(ErrFileNotFound, QStringLiteral("Il modello \"") + QDir::toNativeSeparators(t) +
                                                QStringLiteral("\" non esiste."));
    try {
        d.emplace(doc::Document::fromTemplate(prin));
        CreaBila();
        if (h.cancelled && h.cancelled()) return BilDEnd::Cancelled;
        CreaNota();
        if (h.cancelled && h.cancelled()) return BilDEnd::Cancelled;
    } catch (const Stop&) {
        return BilDEnd::Stopped;
    }
    phase(4, QStringLiteral("Chiusura documento ..."));
    long v = 1;
    if (h.progress) h.progress(f_getValueProg(v, 4));
    // The endnotes of the comments print after the last words, under the page's heading and
    // number (the word processor would give them a page of their own without either).
    d->endnotesAsText();
    StamBoll();
    const ReplaceConsent held = AskReplace({BilDOutput(o)}, msgTitle(QStringLiteral("Creazione Documenti.")));
    if (!held.go) return BilDEnd::NotReplaced;
    if (const os::DiskOutcome saved = d->saveAs(BilDOutput(o)); !saved.done() && h.notSure) h.notSure(saved.fault);
    if (h.replacedOpen) h.replacedOpen(ReplacedWhileOpen(held));
    if (h.leftOut) h.leftOut(LeftOutWords(tablesAside));
    return BilDEnd::Done;
}

} // namespace

QString MsgDocumentoSalvato(const QString& path, const os::DiskFault& notSure, const QString& open,
                            const QString& leftOut) {
    QString text = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + QDir::toNativeSeparators(path);
    if (notSure)
        text += QStringLiteral(",\r\n") + os::notMadeSure(notSure) + QLatin1Char('.');
    else
        text += QLatin1Char('.');
    if (!leftOut.isEmpty()) text += QStringLiteral("\r\n\r\n") + leftOut;
    if (!open.isEmpty()) text += QStringLiteral("\r\n\r\n") + open;
    return text + notSure.detailLine(u"\r\n") + QStringLiteral("\r\n\r\nVuoi vederlo adesso?");
}

QString HeadBila(const QDate& dBila) {
    return QStringLiteral("BILANCIO AL ") + dmy(dBila) + (g_fDefn == QLatin1String("N") ? kBozza : QString());
}

QString FootBila(QString& last) {
    const QString words = QStringLiteral("(REDATTO IN ") + currencyWords().trimmed();
    if (g_Forma == QLatin1String("O")) last = words + QStringLiteral(" IN FORMA ORDINARIA)");
    else if (g_Forma == QLatin1String("A")) last = words + QStringLiteral(" IN FORMA ABBREVIATA)");
    else if (g_Forma == QLatin1String("C")) last = words + QStringLiteral(" IN FORMA ABBREVIATA-COMPATTA)");
    return last;
}

QString HeadNota(const QDate& dBila) {
    return QStringLiteral("NOTA INTEGRATIVA AL BILANCIO CHIUSO IL ") + dmy(dBila) +
           (g_fDefn == QLatin1String("N") ? kBozza : QString());
}

QString FootNota() {
    return g_Valu == QLatin1String("LIRE") ? QStringLiteral("(REDATTA IN LIRE)") : QStringLiteral("(REDATTA IN UNITà di EURO)").toUpper();
}

BilDEnd CreaDocs(const BilDOptions& o, const BilDHooks& h, BilaTotals& body, QString& sFBil) {
    return Run(o, h, body, sFBil).go();
}

BilDEnd CreaDocs(const BilDOptions& o, const BilDHooks& h, BilaTotals& body) {
    QString sFBil;
    return CreaDocs(o, h, body, sFBil);
}

} // namespace fer
