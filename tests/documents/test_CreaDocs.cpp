// The balance document run on the sample company: the item rows, totals, result and
// memorandum accounts read back from Bilancio.docx, the headings and stamp texts, the notes
// chapters with their tables at their bookmarks, Nota.docx alone, the stops that leave the
// previous document as it was, and every document opened by LibreOffice.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"
#include "support/PeakMemory.h"
#include "support/ZipCraft.h"

#include "chart/spRangOrd.h"
#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "documents/spBilaDoc.h"
#include "generator/Sample.h"
#include "notes_docs/spComm.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "platform/doc/Package.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"
#include "shell/spNota.h"
#include "types/AppError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <set>
#include <sys/stat.h>

namespace fer::test {
namespace {

using doc::Document;
using doc::Story;

class CreaDocsTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    BilDOptions options(bool bila = true, bool nota = true) {
        BilDOptions o;
        o.fBila = bila;
        o.fNota = nota;
        o.dBila = QDate(g_Annc.toInt(), 12, 31);
        return o;
    }
    BilDEnd run(const BilDOptions& o, const BilDHooks& h = {}) {
        BilaTotals t;
        return CreaDocs(o, h, t);
    }
    // The cells of the rows of the main text whose first cell holds `text`, trimmed, joined by "|".
    static QStringList rowsWith(const Document& d, const QString& text) {
        QStringList out;
        for (int t = 0; t < d.tableCount(); ++t)
            for (int r = 0; r < d.rowCount(t); ++r) {
                if (!d.cellText({t, r, 0}).contains(text)) continue;
                QStringList cells;
                for (int c = 0; c < d.cellCount(t, r); ++c) cells << d.cellText({t, r, c}).simplified();
                out << cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // The rows with amounts within and beyond the next year: in the PDF each label stands on
    // the line of its two amounts (this year's, last year's), as the document's cells give
    // them. Answers the captions of the rows checked.
    static QStringList expectLabelsBesideAmounts(const Document& d, const QString& pdf) {
        QStringList checked;
        for (int t = 0; t < d.tableCount(); ++t)
            for (int r = 0; r < d.rowCount(t); ++r) {
                const int n = d.cellCount(t, r);
                if (n < 4) continue;
                QStringList labels = d.cellText({t, r, n - 3}).split(QLatin1Char('\n'));
                labels.removeIf([](const QString& l) {
                    return !l.startsWith(QLatin1String("(entro esercizio")) &&
                           !l.startsWith(QLatin1String("(oltre esercizio"));
                });
                if (labels.isEmpty()) continue;
                const QStringList now = d.cellText({t, r, n - 2}).split(QLatin1Char('\n'));
                const QStringList before = d.cellText({t, r, n - 1}).split(QLatin1Char('\n'));
                const QString caption = d.cellText({t, r, 0}).simplified();
                EXPECT_EQ(now.size(), labels.size()) << caption.toStdString();
                EXPECT_EQ(before.size(), labels.size()) << caption.toStdString();
                for (int i = 0; i < labels.size() && i < now.size() && i < before.size(); ++i) {
                    const QRegularExpression line(
                        QRegularExpression::escape(labels[i]) + QStringLiteral(" +") +
                            QRegularExpression::escape(now[i]) + QStringLiteral(" +") +
                            QRegularExpression::escape(before[i]) + QStringLiteral("\\s*$"),
                        QRegularExpression::MultilineOption);
                    EXPECT_TRUE(line.match(pdf).hasMatch())
                        << caption.toStdString() << ": " << labels[i].toStdString() << " "
                        << now[i].toStdString() << " " << before[i].toStdString();
                }
                checked << caption;
            }
        return checked;
    }
    // The descriptions of the titles, sub-titles, items and sub-items (after their letter or
    // number, or the blanks of a sub-item) that the PDF wraps: each line after the first
    // begins under the description's first word. Answers the descriptions checked.
    static QStringList expectWrapsUnderTheFirstWord(const Document& d, const QList<QList<PdfLine>>& pages) {
        static const QRegularExpression item(QStringLiteral("^( *)(\\S+\\) |[IVX]+ - )?(\\S.*)$"));
        QStringList checked;
        for (int t = 0; t < d.tableCount(); ++t)
            for (int r = 0; r < d.rowCount(t); ++r) {
                const QRegularExpressionMatch m = item.match(d.cellText({t, r, 0}));
                if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(1) < 6)) continue;
                const QStringList words = m.captured(3).split(u' ', Qt::SkipEmptyParts);
                const QStringList lead = m.captured(2).split(u' ', Qt::SkipEmptyParts);
                if (words.size() < 2) continue;
                for (const QList<PdfLine>& lines : pages)
                    for (const PdfLine& l : lines) {
                        if (l.words.mid(0, lead.size() + 2) != lead + words.mid(0, 2)) continue;
                        const int shown = int(l.words.size() - lead.size());
                        if (shown >= words.size()) continue;
                        const double under = l.wordX[lead.size()];
                        bool found = false;
                        for (const PdfLine& next : lines)
                            if (!next.words.isEmpty() && next.words[0] == words[shown] &&
                                next.yMin > l.yMin && next.yMin < l.yMax + 6) {
                                found = true;
                                EXPECT_NEAR(next.xMin, under, 1.0) << m.captured(3).toStdString();
                            }
                        EXPECT_TRUE(found) << m.captured(3).toStdString();
                        checked << m.captured(3).simplified();
                    }
            }
        return checked;
    }
    // Bilancio.docx of a sample year, the balance alone; empty when it was not made.
    QString balance(const QString& code, const QString& year) {
        EXPECT_TRUE(openYear(code, year));
        return createDocs(true, false);
    }
    // The number of the PDF page (0 first) that holds a text; -1 when none does.
    static int pageOf(const QStringList& pages, const QString& text) {
        for (int i = 0; i < pages.size(); ++i)
            if (squeezed(pages[i]).contains(text)) return i;
        return -1;
    }
    // The caption of the row above the first row whose caption starts with `text`, in the
    // table that holds a row starting with `in` (the first table when empty).
    static QString captionAbove(const Document& d, const QString& text, const QString& in = QString()) {
        for (int t = 0; t < d.tableCount(); ++t) {
            bool here = in.isEmpty();
            for (int r = 0; r < d.rowCount(t) && !here; ++r)
                here = d.cellText({t, r, 0}).simplified().startsWith(in);
            if (!here) continue;
            for (int r = 1; r < d.rowCount(t); ++r)
                if (d.cellText({t, r, 0}).simplified().startsWith(text))
                    return d.cellText({t, r - 1, 0}).simplified();
        }
        return QString();
    }
    // A small document written with the document layer (a comment or a table of the notes).
    void smallDoc(const QString& name, const QString& text, const QString& bookmark = QString()) {
        Document d = Document::blank();
        d.selection().typeText(text);
        if (!bookmark.isEmpty()) {
            d.selection().typeParagraph();
            d.selection().addBookmark(bookmark);
            d.selection().typeParagraph();
            d.selection().typeText(text + QStringLiteral(" fine"));
        }
        d.saveAs(QDir(g_PthEser).filePath(name));
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, CreaDocsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

const QStringList kPlaceholders{"R_SOC", "IND_S", "D_PAR_COOP", "V_PAR_COOP", "R_IMP", "C_SOC", "C_VER", "C_CIA",
                                "N_CIA", "D_PAR1", "V_PAR1", "D_PAR2", "V_PAR2", "D_BIL", "F_BIL", "C_FIS", "D_ATT",
                                "D_PRE", "E_BOLLO", "E_CIA", "N_AUT", "D_AUT", "E_AGE", "D_ANNO", "V_ANNO", "D_PIVA"};

TEST_P(CreaDocsTest, TheBalanceWithTheNotesOfTheSampleYear) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2004")));
    g_LegRap = QStringLiteral("Mario Rossi");
    g_LegQual = QStringLiteral("(Amministratore Unico)");
    // Chapter 1 with its comment; chapter 3 with a comment carrying the bookmark of table 1,
    // its documents there, and a document of table 3 that has no bookmark (left out).
    for (int n = 1; n <= g_nQuad; ++n) g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
    g_QuadNota[1].StaComm = QStringLiteral("WORD");
    g_QuadNota[3].StaComm = g_QuadNota[3].StaPros = QStringLiteral("WORD");
    g_QuadNota[5].StaPros = QStringLiteral("SI");
    smallDoc(QStringLiteral("comm0001.docx"), QStringLiteral("Commento uno"));
    smallDoc(QStringLiteral("comm0002.docx"), QStringLiteral("Commento due non richiesto"));
    smallDoc(QStringLiteral("comm0003.docx"), QStringLiteral("Commento tre"), QStringLiteral("pros0301"));
    smallDoc(QStringLiteral("pros030100.docx"), QStringLiteral("Prospetto tre uno"));
    smallDoc(QStringLiteral("pros030102.docx"), QStringLiteral("Prospetto tre uno bis"));
    smallDoc(QStringLiteral("pros030300.docx"), QStringLiteral("Prospetto senza segnalibro"));
    smallDoc(QStringLiteral("pros050100.docx"), QStringLiteral("Prospetto cinque"));
    BilDOptions o = options();
    o.criterio = QStringLiteral("costo medio ponderato");
    o.dPar1 = QStringLiteral("Etichetta");
    o.vPar1 = QStringLiteral("Valore");
    QList<int> progress;
    QStringList phases, leftOut;
    BilDHooks hooks{[&](const QString& p) { phases << p; }, [&](int v) { progress << v; }, {}, {}};
    hooks.leftOut = [&](const QString& words) { leftOut << words; };
    ASSERT_EQ(run(o, hooks), BilDEnd::Done) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    // The table without a place in its comment is named for the closing box.
    EXPECT_EQ(leftOut, QStringList{"Prospetto non inserito nella Nota perché il commento del quadro 3 non lo richiama: 3.3."});
    EXPECT_EQ(phases.size(), 4);
    for (int v : progress) EXPECT_TRUE(v >= 0 && v <= 100) << v;

    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    const Document d = Document::open(path, true);
    // Items, totals, result.
    EXPECT_EQ(rowsWith(d, QStringLiteral("1) terreni e fabbricati")), QStringList{"1) terreni e fabbricati|706.000|671.500"});
    EXPECT_EQ(rowsWith(d, QStringLiteral("TOTALE ATTIVO")), QStringList{"TOTALE ATTIVO|2.913.053|2.728.995"});
    EXPECT_EQ(rowsWith(d, QStringLiteral("TOTALE PASSIVO")), QStringList{"TOTALE PASSIVO|2.913.053|2.728.995"});
    EXPECT_EQ(rowsWith(d, QStringLiteral("Utile (perdita) d'esercizio")).last(),
              QStringLiteral("23) Utile (perdita) d'esercizio|121.450|88.700"));
    EXPECT_EQ(rowsWith(d, QStringLiteral("Differenza tra valore e costi")),
              QStringList{"Differenza tra valore e costi della produzione (A - B)|301.385|260.280"});
    // The template rows are gone, the reserve captions in the order from 2004.
    const QString text = d.text();
    EXPECT_LT(text.indexOf(QStringLiteral("V - RISERVE STATUTARIE")), text.indexOf(QStringLiteral("VI - RISERVA PER AZIONI PROPRIE")));
    EXPECT_TRUE(text.contains(QStringLiteral("il criterio adottato per la valutazione delle rimanenze è il seguente: costo medio ponderato")));
    for (const QString& b : d.bookmarks())
        EXPECT_FALSE(QRegularExpression(QStringLiteral("^[AEP][A-Z][0-9]{2}0[12]00$")).match(b).hasMatch())
            << "template row left: " << b.toStdString();
    // The formats of the rows: new rows without the bottom line; a sub-item of the income
    // statement 3 points lower, its amounts 20 points from the right edge; a sub-title total 6
    // points lower in 10 points; the labels of the receivables' total in 8 points.
    {
        auto x = partXml(path, "word/document.xml");
        const std::string sub = "//w:tr[w:tc[1]//w:t[contains(., 'a) salari e stipendi')]]";
        EXPECT_EQ(count(*x, (sub + "/w:tc/w:tcPr/w:tcBorders/w:bottom[@w:val='nil']").c_str()), 3u);
        EXPECT_EQ(count(*x, (sub + "/w:tc[position()>1]/w:p/w:pPr[w:spacing/@w:before='60' and w:ind/@w:right='400']").c_str()), 2u);
        const std::string total = "(//w:tr[w:tc[1]//w:t[contains(., 'TOTALE') and not(contains(., 'ATTIVO'))]])[1]";
        EXPECT_EQ(count(*x, (total + "/w:tc/w:p/w:pPr/w:spacing[@w:before='120']").c_str()), 3u);
        EXPECT_EQ(count(*x, (total + "/w:tc[1]/w:p/w:r/w:rPr/w:sz[@w:val='20']").c_str()), 1u);
        EXPECT_EQ(count(*x, "//w:r[w:t[contains(., '(entro esercizio succ.)')]]/w:rPr/w:sz[@w:val='16']"), 1u);
    }
    // Memorandum accounts: the goods of others held, as the sample posts them (no row of
    // the whole group netting them with their counter-entries).
    EXPECT_TRUE(text.contains(QStringLiteral("CONTI D'ORDINE")));
    EXPECT_EQ(rowsWith(d, QStringLiteral("Beni di terzi")), QStringList{"Beni di terzi in deposito|25.000"});
    EXPECT_EQ(rowsWith(d, QStringLiteral("-25.000")), QStringList());
    // Notes: chapter headings in order, the comment of chapter 2 not asked for, the tables of
    // chapter 3 inside its comment, chapter 5's at the next chapter's place.
    const int c1 = text.indexOf(QStringLiteral("Commento uno")), c3 = text.indexOf(QStringLiteral("Commento tre"));
    const int t31 = text.indexOf(QStringLiteral("Prospetto tre uno\n")), t31b = text.indexOf(QStringLiteral("Prospetto tre uno bis"));
    const int c3end = text.indexOf(QStringLiteral("Commento tre fine")), t5 = text.indexOf(QStringLiteral("Prospetto cinque"));
    EXPECT_GT(c1, 0);
    EXPECT_FALSE(text.contains(QStringLiteral("Commento due")));
    EXPECT_FALSE(text.contains(QStringLiteral("senza segnalibro")));
    EXPECT_LT(c1, c3);
    EXPECT_LT(c3, t31);
    EXPECT_LT(t31, t31b);
    EXPECT_LT(t31b, c3end);
    EXPECT_LT(c3end, t5);
    EXPECT_TRUE(text.contains(g_QuadNota[5].TitQuad));
    EXPECT_TRUE(text.contains(QStringLiteral("Mario Rossi")));
    // Headings and footers.
    const QString h0 = d.storyText(0, Story::Header), hn = d.storyText(d.sectionCount() - 1, Story::Header);
    EXPECT_TRUE(h0.contains(g_RagSoc)) << h0.toStdString();
    EXPECT_TRUE(h0.contains(QStringLiteral("BILANCIO AL 31/12/2004"))) << h0.toStdString();
    // The year's notes record gives the form; the capital line does not repeat "versato".
    EXPECT_TRUE(h0.contains(QStringLiteral("(REDATTO IN UNITÀ DI EURO IN FORMA ORDINARIA)"))) << h0.toStdString();
    EXPECT_TRUE(h0.contains(QStringLiteral("Capitale sociale 600.000 (Interamente versato)"))) << h0.toStdString();
    EXPECT_TRUE(h0.contains(QStringLiteral("Imposta di bollo assolta in modo virtuale"))) << h0.toStdString();
    EXPECT_TRUE(h0.contains(QStringLiteral("Etichetta Valore")));
    EXPECT_TRUE(hn.contains(QStringLiteral("NOTA INTEGRATIVA AL BILANCIO CHIUSO IL 31/12/2004"))) << hn.toStdString();
    EXPECT_FALSE(hn.contains(QStringLiteral("Imposta di bollo")));
    EXPECT_TRUE(d.storyText(0, Story::Footer).contains(g_CFis + QStringLiteral(" / Pagina")));
    for (int s = 0; s < d.sectionCount(); ++s)
        for (const QString& p : kPlaceholders) {
            EXPECT_FALSE(d.storyText(s, Story::Header).contains(p)) << s << p.toStdString();
            EXPECT_FALSE(d.storyText(s, Story::Footer).contains(p)) << s << p.toStdString();
        }
    for (const QString& p : kPlaceholders) EXPECT_FALSE(text.contains(p)) << p.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Copia su supporto informatico conforme all'originale")));
    // LibreOffice opens it.
    int pages = 0;
    const QString pdf = pdfText(path, &pages);
    EXPECT_GE(pages, 3);
    EXPECT_TRUE(pdf.contains(QStringLiteral("CONTI D'ORDINE")));
}

// The notes of the sample year, drawn up in whole units, with the documents of its stored
// tables as the workbench generates them: every amount prints in whole units, the leasing
// contract's and the count of its instalments included (the per-share dividend keeps its
// four decimals).
TEST_P(CreaDocsTest, TheNotesPrintWholeUnits) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2004")));
    ProsRunHooks hooks;
    hooks.show = [](const QString&) { return true; };
    for (int n = 1; n <= g_nQuad; ++n) {
        g_QuadNota[n].StaComm = QStringLiteral("NO");
        g_QuadNota[n].StaPros =
            GeneraProspetti(n, hooks).written.isEmpty() ? QStringLiteral("NO") : QStringLiteral("WORD");
    }
    ASSERT_EQ(g_QuadNota[19].StaPros, QStringLiteral("WORD"));
    ASSERT_EQ(run(options()), BilDEnd::Done) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    const QString pdf = squeezed(pdfText(QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"))));
    EXPECT_TRUE(pdf.contains(QStringLiteral("REDATTO IN UNITÀ DI EURO")));
    // The contract's column and the total's, this year and the year before.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Costo sostenuto dalla societa' (185\\.000 ){4}concedente"))
                    .match(pdf)
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Canoni successivi mensili (59 ){4}\\(Numero\\)"))
                    .match(pdf)
                    .hasMatch());
    const QRegularExpression decimals(QStringLiteral("\\d+(\\.\\d{3})*,\\d+"));
    for (auto m = decimals.globalMatch(pdf); m.hasNext();) {
        const QRegularExpressionMatch d = m.next();
        // The dividend's text stands around its amount, the value cells beside it in the PDF;
        // the possible uses of table 14/9 are codes 1 to 3 joined by commas.
        const bool uses = QRegularExpression(QStringLiteral("^[1-3],[1-3]$")).match(d.captured()).hasMatch();
        EXPECT_TRUE(uses || pdf.mid(d.capturedEnd()).startsWith(QStringLiteral(" per ")) ||
                    pdf.mid(d.capturedStart() - 4, 4) == QStringLiteral("( € "))
            << pdf.mid(d.capturedStart() - 40, 80).toStdString();
    }
}

TEST_P(CreaDocsTest, TheNotesAloneAndTheAbridgedYearFromTheArchive) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("002"), QStringLiteral("2004")));
    ASSERT_EQ(run(options(false, true)), BilDEnd::Done);
    const QString nota = QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"));
    EXPECT_FALSE(QFileInfo::exists(QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"))));
    const Document n = Document::open(nota, true);
    EXPECT_TRUE(n.storyText(0, Story::Header).contains(QStringLiteral("NOTA INTEGRATIVA AL BILANCIO CHIUSO IL 31/12/2004 (BOZZA)")));
    EXPECT_TRUE(n.storyText(0, Story::Header).contains(QStringLiteral("Imposta di bollo")));
    ASSERT_EQ(run(options(true, false)), BilDEnd::Done);
    const QString bil = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    const Document b = Document::open(bil, true);
    EXPECT_TRUE(b.storyText(0, Story::Header).contains(QStringLiteral("(REDATTO IN UNITÀ DI EURO IN FORMA ABBREVIATA-COMPATTA)")));
    EXPECT_EQ(rowsWith(b, QStringLiteral("TOTALE ATTIVO")), QStringList{"TOTALE ATTIVO|306.034|295.703"});
    EXPECT_FALSE(b.text().contains(QStringLiteral("NOTA INTEGRATIVA")));
    const QMap<QString, QString> pdfs = pdfTexts({nota, bil});
    EXPECT_EQ(pdfs.size(), 2);
}

TEST_P(CreaDocsTest, AStopLeavesThePreviousDocumentAsItWas) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2004")));
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("precedente");
    f.close();
    int rows = 0;
    EXPECT_EQ(run(options(), {{}, [&](int) { ++rows; }, {}, [&] { return rows > 20; }}), BilDEnd::Cancelled);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), QByteArray("precedente"));
    g.close();
    // A template without one of its bookmarks: the message names it and nothing is written.
    const QString tpl = QDir(home()).filePath(QStringLiteral("BILANCEE.dotx"));
    doc::Package pkg = doc::Package::load(tpl);
    std::string xml = pkg.part("word/document.xml");
    const size_t at = xml.find("w:name=\"E_AMMB\"");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 15, "w:name=\"ALTRO\"");
    pkg.setPart("word/document.xml", xml);
    pkg.save(tpl);
    prompts.answer(AnsOK);
    EXPECT_EQ(run(options(true, false)), BilDEnd::Stopped);
    EXPECT_TRUE(prompts.texts().join(QLatin1Char('\n')).contains(QStringLiteral("rif. E_AMMB")));
    QFile h(path);
    ASSERT_TRUE(h.open(QIODevice::ReadOnly));
    EXPECT_EQ(h.readAll(), QByteArray("precedente"));
}

// Up to 2003 the notes number the chapters of equity and of the income statement 13 and 14:
// each chapter gets its own comment, and its tables at the bookmarks of that comment; the
// tables whose bookmarks it lacks are left out and named by the chapter's number as the
// workbench shows it, one line a chapter.
TEST_P(CreaDocsTest, TheChaptersOfAYearUpTo2003FindTheirOwnDocuments) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2003")));
    for (int n = 1; n <= g_nQuad; ++n)
        g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
    g_QuadNota[14].StaComm = QStringLiteral("WORD");
    g_QuadNota[14].StaPros = QStringLiteral("SI");
    g_QuadNota[15].StaComm = QStringLiteral("WORD");
    CreaComm(14, {QStringLiteral("Commento del patrimonio netto."), QStringLiteral("<PROSPETTO>03"),
                  QStringLiteral("Fine del patrimonio netto.")});
    g_QuadNota[15].StaPros = QStringLiteral("SI");
    CreaComm(15, {QStringLiteral("Commento del conto economico."), QStringLiteral("<PROSPETTO>01")});
    smallDoc(TableDocumentName(14, 3, 0), QStringLiteral("Prospetto delle riserve"));
    smallDoc(TableDocumentName(15, 1, 0), QStringLiteral("Valore della produzione"));
    // Tables whose places the comments do not give: left out, and named by the chapters'
    // numbers in the workbench (their documents bear 13 and 14).
    smallDoc(TableDocumentName(14, 4, 0), QStringLiteral("Prospetto senza posto"));
    smallDoc(TableDocumentName(14, 6, 2), QStringLiteral("Sottoprospetto senza posto"));
    smallDoc(TableDocumentName(15, 8, 0), QStringLiteral("Straordinari senza posto"));
    QString leftOut;
    BilDHooks hooks;
    hooks.leftOut = [&](const QString& words) { leftOut = words; };
    ASSERT_EQ(run(options(false, true), hooks), BilDEnd::Done)
        << prompts.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(leftOut, QStringLiteral("Prospetti non inseriti nella Nota perché il commento del quadro 14 non li "
                                      "richiama: 14.4, 14.6.\r\nProspetto non inserito nella Nota perché il "
                                      "commento del quadro 15 non lo richiama: 15.8."));
    const QString pdf = squeezed(pdfText(QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"))));
    EXPECT_FALSE(pdf.contains(QStringLiteral("senza posto"))) << pdf.toStdString();
    const QStringList order{
        g_QuadNota[14].TitQuad.trimmed(),          QStringLiteral("Commento del patrimonio netto."),
        QStringLiteral("Prospetto delle riserve"), QStringLiteral("Fine del patrimonio netto."),
        g_QuadNota[15].TitQuad.trimmed(),          QStringLiteral("Commento del conto economico."),
        QStringLiteral("Valore della produzione")};
    int at = -1;
    for (const QString& t : order) {
        EXPECT_EQ(pdf.count(t), 1) << t.toStdString() << "\n" << pdf.toStdString();
        const int next = pdf.indexOf(t);
        EXPECT_GT(next, at) << t.toStdString() << "\n" << pdf.toStdString();
        at = next;
    }
}

// A comment that announces tables ("<PROSPETTO>nn") whose documents are not in the year's
// folder: the notes print what there is, and the closing words name, beside the tables the
// comment leaves out, those it announces with no document, as the folder was when the notes
// were made (only regular files count: a pipe is no document, a link to one is followed as
// the documents are read).
TEST_P(CreaDocsTest, TheClosingWordsNameTheTablesACommentAnnouncesWithoutADocument) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2004")));
    for (int n = 1; n <= g_nQuad; ++n) g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
    g_QuadNota[3].StaComm = QStringLiteral("WORD");
    g_QuadNota[3].StaPros = QStringLiteral("SI");
    QTemporaryDir outside;
    const QString elsewhere = QDir(outside.path()).filePath(QStringLiteral("altrove.docx"));
    enum class Kind { Document, Pipe, Link };
    struct Made {
        int table, number;
        Kind kind = Kind::Document;
    };
    const struct Case {
        const char* name;
        QList<int> announced; // the comment's <PROSPETTO> lines, in its order
        QList<Made> made;
        QString words;
        QStringList printed; // the comment's sentences and the tables' texts in the notes, in order
    } cases[] = {
        {"two announced, none made", {1, 2}, {}, "Prospetti richiamati dal commento del quadro 3 senza documento: 3.1, 3.2.",
         {"Frase 1.", "Frase 2."}},
        {"one announced with a sub-table only, one without, one made and not announced",
         {1, 2},
         {{1, 2}, {4, 0}},
         "Prospetto non inserito nella Nota perché il commento del quadro 3 non lo richiama: 3.4.\r\n"
         "Prospetto richiamato dal commento del quadro 3 senza documento: 3.2.",
         {"Frase 1.", "Prospetto 3.1.2", "Frase 2."}},
        {"one announced without, the others at the chapter's place",
         {1},
         {{3, 0}, {5, 1}},
         "Prospetto richiamato dal commento del quadro 3 senza documento: 3.1.",
         {"Frase 1.", "Prospetto 3.3.0", "Prospetto 3.5.1"}},
        {"a pipe in the place of a document", {1, 2}, {{1, 0, Kind::Pipe}, {2, 0}},
         "Prospetto richiamato dal commento del quadro 3 senza documento: 3.1.", {"Frase 1.", "Frase 2.", "Prospetto 3.2.0"}},
        {"a link to a document elsewhere", {1}, {{1, 0, Kind::Link}}, "", {"Frase 1.", "Prospetto altrove"}},
        {"every announced table made", {2, 1}, {{1, 0}, {2, 0}, {2, 1}}, "",
         {"Frase 2.", "Prospetto 3.2.0", "Prospetto 3.2.1", "Frase 1.", "Prospetto 3.1.0"}},
    };
    {
        Document d = Document::blank();
        d.selection().typeText(QStringLiteral("Prospetto altrove"));
        d.saveAs(elsewhere);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& old : QDir(g_PthEser).entryList({QStringLiteral("pros03*.docx")}, QDir::AllEntries | QDir::System))
            ASSERT_TRUE(QFile::remove(QDir(g_PthEser).filePath(old)) || QDir(g_PthEser).rmdir(old)) << old.toStdString();
        QStringList lines;
        for (const int p : c.announced)
            lines << QStringLiteral("Frase %1.").arg(p) << QStringLiteral("<PROSPETTO>%1").arg(p, 2, 10, QLatin1Char('0'));
        CreaComm(3, lines);
        for (const Made& m : c.made) {
            const QString path = QDir(g_PthEser).filePath(TableDocumentName(3, m.table, m.number));
            if (m.kind == Kind::Pipe) ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            else if (m.kind == Kind::Link) ASSERT_TRUE(QFile::link(elsewhere, path));
            else smallDoc(TableDocumentName(3, m.table, m.number), QStringLiteral("Prospetto 3.%1.%2").arg(m.table).arg(m.number));
        }
        QString words = QStringLiteral("(non detto)");
        BilDHooks hooks;
        hooks.leftOut = [&](const QString& w) { words = w; };
        ASSERT_EQ(run(options(false, true), hooks), BilDEnd::Done) << prompts.texts().join(u'\n').toStdString();
        EXPECT_EQ(words, c.words);
        const QString text = Document::open(QDir(g_PthEser).filePath(QStringLiteral("Nota.docx")), true).text();
        QStringList printed;
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
            if (line.simplified().startsWith(QLatin1String("Prospetto ")) || line.simplified().startsWith(QLatin1String("Frase ")))
                printed << line.simplified();
        EXPECT_EQ(printed, c.printed);
    }
}

// Comments written in the word processor in the notes of the balance, each case a year and
// its comment documents: made with the document layer with the notes and remarks added to
// them, or saved by LibreOffice (`writtenComments`). Each text of the case prints once in the
// notes (a footnote's number beside the words it belongs to); every note and remark has a
// number of its own in its part (separators included), and across the parts where the case
// says so, and each reference of the text names one of them. The endnotes print their words
// as text at the end of the notes: none is left as a note.
TEST_P(CreaDocsTest, TheNotesOfTheCommentsPrintWithTheirWords) {
    FER_USE_SAMPLE(GetParam());
    struct Note {
        std::string kind;
        int id;
        std::string words;
    };
    struct Made {
        int section;
        const char* text;
        std::vector<Note> notes;
    };
    const struct Case {
        const char* name;
        const char* year;
        std::vector<Made> made;
        QMap<int, QString> written;
        QStringList once;            // texts the notes print once
        std::map<std::string, size_t> items; // notes and remarks of each kind
        bool acrossParts;                     // no two of them share a number, whatever their part
    } cases[] = {
        {"a footnote",
         "2025",
         {{2, "Crediti verso soci richiamati", {{"footnote", 1, "Importi richiamati entro il 31 dicembre."}}}},
         {},
         {QStringLiteral("Crediti verso soci richiamati1"), QStringLiteral("1Importi richiamati entro il 31 dicembre.")},
         {{"footnote", 1}},
         true},
        {"endnotes and the remarks of a reviewer",
         "2025",
         {{2, "Crediti verso soci richiamati", {{"endnote", 1, "Richiamo deliberato il 10 marzo."}}},
          {5,
           "Rimanenze al costo medio",
           {{"endnote", 1, "Metodo invariato rispetto al 2024."},
            {"comment", 0, "Controllare il metodo"},
            {"comment", 1, "Confermato dal revisore"},
            {"comment", 2, "Allegare la perizia"}}}},
         {},
         {QStringLiteral("Richiamo deliberato il 10 marzo."), QStringLiteral("Metodo invariato rispetto al 2024.")},
         {{"comment", 3}},
         true},
        {"written by LibreOffice in the chapters of equity and of the income statement of 2003",
         "2003",
         {},
         {{14, QStringLiteral("alfa")}, {15, QStringLiteral("beta")}},
         {},
         {{"footnote", 2}, {"comment", 2}},
         false},
        {"written by LibreOffice in 2025",
         "2025",
         {},
         {{2, QStringLiteral("alfa")}, {5, QStringLiteral("beta")}, {14, QStringLiteral("gamma")}},
         {},
         {{"footnote", 3}, {"comment", 3}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(openYear(QStringLiteral("001"), QString::fromLatin1(c.year)));
        for (int n = 1; n <= g_nQuad; ++n)
            g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
        QStringList once = c.once;
        for (const Made& m : c.made) {
            g_QuadNota[m.section].StaComm = QStringLiteral("WORD");
            smallDoc(CommentDocumentName(m.section), QString::fromUtf8(m.text));
            for (const Note& n : m.notes)
                addNote(QDir(g_PthEser).filePath(CommentDocumentName(m.section)), n.kind, n.id, n.words);
        }
        for (auto it = c.written.begin(); it != c.written.end(); ++it) {
            g_QuadNota[it.key()].StaComm = QStringLiteral("WORD");
            for (const QString& words : {QStringLiteral("Commento %1 con la nota"), QStringLiteral("Nota a piè di pagina %1."),
                                         QStringLiteral("Nota di chiusura %1.")})
                once << words.arg(it.value());
        }
        if (!c.written.isEmpty()) writtenComments(c.written);
        ASSERT_EQ(run(options(false, true)), BilDEnd::Done)
            << prompts.texts().join(QLatin1Char('\n')).toStdString();
        const QString nota = QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"));
        const QString pdf = squeezed(pdfText(nota));
        for (const QString& t : once) EXPECT_EQ(pdf.count(t), 1) << t.toStdString() << "\n" << pdf.toStdString();
        // Each part's numbers, separators included, are its items' own (and, where the case says
        // so, no note or remark shares its number with one of another part); each reference of
        // the text names one item.
        auto x = partXml(nota, "word/document.xml");
        std::set<std::string> items;
        size_t expected = 0;
        for (const char* kind : {"footnote", "endnote", "comment"}) {
            SCOPED_TRACE(kind);
            const auto wanted = c.items.find(kind);
            const size_t n = wanted == c.items.end() ? 0 : wanted->second;
            expected += n;
            const std::string refs = std::string("//w:") + kind + "Reference";
            EXPECT_EQ(count(*x, refs.c_str()), n);
            const std::string part = std::string("word/") + kind + "s.xml";
            if (!doc::Package::load(nota).has(part)) continue;
            auto notes = partXml(nota, part);
            std::set<std::string> ids;
            for (const pugi::xpath_node& i : notes->select_nodes("/*/*")) {
                const std::string id = i.node().attribute("w:id").value();
                EXPECT_TRUE(ids.insert(id).second) << id;
                const std::string item = c.acrossParts ? id : kind + (" " + id);
                if (!i.node().attribute("w:type")) EXPECT_TRUE(items.insert(item).second) << kind << " " << id;
            }
            for (const pugi::xpath_node& r : x->select_nodes(refs.c_str())) {
                const std::string item = std::string("/*/w:") + kind + "[@w:id='" +
                                         r.node().attribute("w:id").value() + "' and not(@w:type)]";
                EXPECT_EQ(count(*notes, item.c_str()), 1u) << r.node().attribute("w:id").value();
            }
        }
        EXPECT_EQ(items.size(), expected);
    }
}

// Comments written in the word processor leave the balance as it looks without them: the
// statements print on the same pages, with the same words and fonts.
TEST_P(CreaDocsTest, InsertedCommentsLeaveTheLookOfTheBalance) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2025")));
    const QMap<int, QString> tags{
        {2, QStringLiteral("alfa")}, {5, QStringLiteral("beta")}, {14, QStringLiteral("gamma")}};
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    // The statements' pages (those up to the one that announces the notes) and their fonts.
    struct Look {
        QStringList pages;
        QString fonts;
    };
    auto look = [&](bool comments) {
        for (int n = 1; n <= g_nQuad; ++n)
            g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
        if (comments)
            for (int n : tags.keys())
                g_QuadNota[n].StaComm = QStringLiteral("WORD");
        Look l;
        EXPECT_EQ(run(options()), BilDEnd::Done) << prompts.texts().join(QLatin1Char('\n')).toStdString();
        QTemporaryDir out;
        QString pdf;
        try {
            pdf = doc::toPdf(path, out.path());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return l;
        }
        for (const QString& page : pdfFileText(pdf).split(u'\f')) {
            l.pages << page;
            if (page.contains(QStringLiteral("(Segue nota integrativa)"))) break;
        }
        QProcess f;
        f.start(QStringLiteral("pdffonts"), {QStringLiteral("-l"), QString::number(l.pages.size()), pdf});
        f.waitForFinished(60000);
        l.fonts = QString::fromUtf8(f.readAllStandardOutput());
        // The fonts' names without the subset's prefix and the object numbers.
        QStringList names;
        for (const QString& line : l.fonts.split(u'\n').mid(2))
            if (!line.trimmed().isEmpty()) names << line.section(u' ', 0, 0).section(u'+', -1);
        names.sort();
        names.removeDuplicates();
        l.fonts = names.join(u' ');
        return l;
    };
    const Look plain = look(false);
    writtenComments(tags);
    const Look with = look(true);
    ASSERT_GE(plain.pages.size(), 4);
    EXPECT_EQ(with.pages.size(), plain.pages.size());
    for (int p = 0; p < std::min(plain.pages.size(), with.pages.size()); ++p)
        EXPECT_EQ(squeezed(with.pages[p]), squeezed(plain.pages[p])) << "page " << p + 1;
    EXPECT_EQ(with.fonts, plain.fonts);
    EXPECT_FALSE(with.fonts.contains(QStringLiteral("LiberationSerif"))) << with.fonts.toStdString();
}

// The balance of 2025 as the accountant reads it: the captions of the chart where the
// balance has only sub-items, each amount within and beyond the next year beside its label,
// and no page that holds totals without the lines they close.
TEST_P(CreaDocsTest, TheOrdinaryBalanceReadsRightPageByPage) {
    FER_USE_SAMPLE(GetParam());
    const QString path = balance(QStringLiteral("001"), QStringLiteral("2025"));
    ASSERT_FALSE(path.isEmpty());
    const Document d = Document::open(path, true);
    const QString pdf = pdfText(path);
    const QString all = squeezed(pdf);
    // Items that the balance has sub-items of only.
    for (const char* caption : {"9) per il personale:", "10) ammortamenti e svalutazioni:",
                                "1) partecipazioni in:", "22) imposte sul reddito dell'esercizio"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(caption))) << caption;
    EXPECT_FALSE(all.contains(QStringLiteral("9) salari e stipendi")));
    EXPECT_FALSE(all.contains(QStringLiteral("1) imprese controllate")));
    EXPECT_TRUE(all.contains(QStringLiteral("a) salari e stipendi")));
    // The year's result once, on its line of the equity with its amounts.
    EXPECT_TRUE(all.contains(QStringLiteral("IX - UTILE (PERDITA) DELL'ESERCIZIO 340.250 268.900 Totale A")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("90)")));
    // Within and beyond.
    const QStringList split = expectLabelsBesideAmounts(d, pdf);
    EXPECT_GE(split.size(), 8) << split.join(QLatin1Char('\n')).toStdString();
    // Pages.
    const QStringList pages = pdf.split(QLatin1Char('\f'));
    // A section's totals with the last title above them, the result before taxes with the
    // title that closes before it.
    const std::pair<const char*, const char*> totals[] = {{"TOTALE ATTIVO", "di cui esigibili entro"},
                                                          {"TOTALE PASSIVO", "di cui esigibili entro"},
                                                          {"Risultato prima delle imposte", "Totale E"}};
    for (const auto& [total, first] : totals) {
        const QString above =
            captionAbove(d, QString::fromLatin1(first), QString::fromLatin1(total)).left(20);
        ASSERT_FALSE(above.isEmpty()) << total;
        EXPECT_EQ(pageOf(pages, QString::fromLatin1(total)), pageOf(pages, above))
            << total << " / " << above.toStdString();
    }
    const QString result = QStringLiteral("23) Utile (perdita) d'esercizio");
    EXPECT_EQ(pageOf(pages, result), pageOf(pages, captionAbove(d, result).left(20)));
    EXPECT_EQ(pageOf(pages, result), pageOf(pages, QStringLiteral("Risultato prima delle imposte")));
    EXPECT_EQ(pageOf(pages, result), pageOf(pages, QStringLiteral("Il legale rappresentante")));
    // The memorandum accounts begin a page, which the income statement goes on to fill.
    EXPECT_EQ(pageOf(pages, QStringLiteral("CONTI D'ORDINE")),
              pageOf(pages, QStringLiteral("A) VALORE DELLA PRODUZIONE")));
}

// The balance of 2025 goes on from page to page under its columns' heading (the section and
// the years), and the rules of its tables keep clear of the page heading.
TEST_P(CreaDocsTest, EveryPageOfTheBalanceGoesOnUnderItsHeadings) {
    FER_USE_SAMPLE(GetParam());
    const QString path = balance(QStringLiteral("001"), QStringLiteral("2025"));
    ASSERT_FALSE(path.isEmpty());
    const Document d = Document::open(path, true);
    QString heading; // the texts of the page headings
    for (int s = 0; s < d.sectionCount(); ++s)
        heading += squeezed(d.storyText(s, Story::Header)) + u' ';
    QTemporaryDir out;
    const QString pdf = doc::toPdf(path, out.path());
    const QStringList texts = pdfFileText(pdf).split(u'\f');
    const QList<QList<PdfLine>> pages = pdfLines(pdf);
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The first line under the page heading.
        QString first;
        for (const QString& line : texts.value(i).split(u'\n')) {
            first = squeezed(line);
            if (!first.isEmpty() && !heading.contains(first)) break;
        }
        EXPECT_TRUE(first.endsWith(QStringLiteral("31/12/2025 31/12/2024")) ||
                    first == QLatin1String("CONTI D'ORDINE"))
            << first.toStdString();
        // The page heading: its lines down to the first that it does not hold.
        QList<PdfLine> lines = pages[i];
        std::sort(lines.begin(), lines.end(), [](const PdfLine& a, const PdfLine& b) {
            return std::tie(a.yMin, a.xMin) < std::tie(b.yMin, b.xMin);
        });
        double top = -1, bottom = -1;
        for (const PdfLine& l : lines) {
            if (!heading.contains(squeezed(l.text()))) break;
            if (top < 0) top = l.yMin;
            bottom = l.yMax;
        }
        ASSERT_GT(bottom, 0);
        for (double rule : pdfRules(pdf, i + 1))
            EXPECT_FALSE(rule > top && rule < bottom + 3)
                << "a rule at " << rule << " pt through the page heading (" << top << "-" << bottom << " pt)";
    }
}

// The abridged balance of 2004: the captions that take several lines keep their labels
// beside their amounts.
TEST_P(CreaDocsTest, TheAbridgedBalanceReadsRightPageByPage) {
    FER_USE_SAMPLE(GetParam());
    const QString path = balance(QStringLiteral("002"), QStringLiteral("2004"));
    ASSERT_FALSE(path.isEmpty());
    const Document d = Document::open(path, true);
    const QString pdf = pdfText(path);
    const QStringList split = expectLabelsBesideAmounts(d, pdf);
    // The year's result once, on its line of the equity with its amounts.
    EXPECT_TRUE(
        squeezed(pdf).contains(QStringLiteral("IX - UTILE (PERDITA) DELL'ESERCIZIO 13.420 11.610 Totale A")))
        << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(QStringLiteral("90)")));
    auto has = [&split](const QString& start) {
        return std::any_of(split.begin(), split.end(), [&](const QString& c) { return c.startsWith(start); });
    };
    EXPECT_TRUE(has(QStringLiteral("II - CREDITI, CON SEPARATA INDICAZIONE")))
        << split.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(has(QStringLiteral("D) DEBITI, CON SEPARATA INDICAZIONE")))
        << split.join(QLatin1Char('\n')).toStdString();
    // Those captions take several lines of the PDF: none holds the whole caption.
    EXPECT_FALSE(squeezed(pdf).contains(QStringLiteral(
        "D) DEBITI, CON SEPARATA INDICAZIONE DEGLI IMPORTI ESIGIBILI OLTRE L'ESERCIZIO SUCCESSIVO (entro")));
    const QStringList pages = pdf.split(QLatin1Char('\f'));
    EXPECT_EQ(pageOf(pages, QStringLiteral("TOTALE PASSIVO")),
              pageOf(pages, captionAbove(d, QStringLiteral("di cui esigibili entro"),
                                         QStringLiteral("TOTALE PASSIVO"))
                                .left(20)));
    EXPECT_EQ(pageOf(pages, QStringLiteral("23) Utile (perdita) d'esercizio")),
              pageOf(pages, QStringLiteral("Il legale rappresentante")));
}

// The reclassification archive places the items account by account: the balance of 2004,
// on either kind of archives, reads the chart's captions and each sub-item once, with its
// letter, whatever the accounts behind it are called.
TEST_P(CreaDocsTest, TheArchiveItemsReadTheChartsCaptions) {
    FER_USE_SAMPLE(GetParam());
    const QString path = balance(QStringLiteral("002"), QStringLiteral("2004"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(g_fRic, QStringLiteral("W"));
    const QString pdf = squeezed(pdfText(path));
    for (const char* line :
         {"1) valore lordo 207.400 207.400", "ammortamenti -149.660 -128.920",
          "1) ricavi delle vendite e delle prestazioni 447.300 431.800",
          "9) per il personale: 180.900 175.500", "a) salari e stipendi 129.000 125.200",
          "b) oneri sociali 42.600 41.300", "10) ammortamenti e svalutazioni: 21.980 20.740",
          "22) imposte sul reddito dell'esercizio, correnti, differite e anticipate 18.800 18.250",
          "a) imposte correnti 18.800 18.250"})
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(line))) << line << "\n" << pdf.toStdString();
    EXPECT_EQ(pdf.count(QStringLiteral("a) ammortamento delle immobilizzazioni immateriali e materiali")), 1);
    // The accounts' own texts.
    for (const char* account : {"Salari e stipendi", "Ammortamento immobilizzazioni", "Impianti e macchinari",
                                "Imposte correnti sul reddito", "IRAP", "Ricavi vendite Italia"})
        EXPECT_FALSE(pdf.contains(QString::fromUtf8(account))) << account;
}

// The texts of the balance: the cooperative's register section with its accent, and the
// descriptions that take more than one line going on under their first word.
TEST_P(CreaDocsTest, TheBalanceTextsReadAsTheyAreWritten) {
    FER_USE_SAMPLE(GetParam());
    struct Case {
        const char *company, *year;
        QStringList wrapped; // descriptions that the page wraps, among others
    } cases[] = {
        {"001",
         "2025",
         {"debiti verso istituti di previdenza e di sicurezza sociale",
          "variazioni delle rimanenze di prodotti in corso di lavorazione, semilavorati e finiti",
          "IMMOBILIZZAZIONI FINANZIARIE, CON SEPARATA INDICAZIONE, PER CIASCUNA VOCE DEI CREDITI, DEGLI "
          "IMPORTI ESIGIBILI ENTRO L'ESERCIZIO SUCCESSIVO",
          "RATEI E RISCONTI, CON SEPARATA INDICAZIONE DEL DISAGGIO SU PRESTITI"}},
        {"002",
         "2004",
         {"ammortamento delle immobilizzazioni immateriali e materiali, altre svalutazioni delle "
          "immobilizzazioni",
          "variazioni delle rimanenze di materie prime, sussidiarie, di consumo e merci"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.company);
        const QString path = balance(QString::fromLatin1(c.company), QString::fromLatin1(c.year));
        ASSERT_FALSE(path.isEmpty());
        QTemporaryDir out;
        const QString pdf = doc::toPdf(path, out.path());
        const QStringList checked = expectWrapsUnderTheFirstWord(Document::open(path, true), pdfLines(pdf));
        for (const QString& w : c.wrapped)
            EXPECT_TRUE(checked.contains(w)) << w.toStdString() << "\n" << checked.join(u'\n').toStdString();
        if (QLatin1String(c.company) == QLatin1String("002")) {
            const QString text = squeezed(pdfFileText(pdf));
            EXPECT_TRUE(text.contains(QStringLiteral("Sezione Mutualità prevalente"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Mutualita'")));
        }
    }
}

// The notes template is asked for only when it is joined to the balance.
TEST_P(CreaDocsTest, TheNotesTemplateIsNeededOnlyWithTheBalanceAndItsNotes) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("002"), QStringLiteral("2004")));
    ASSERT_TRUE(QFile::remove(QDir(home()).filePath(QStringLiteral("NOTAINTE.dotx"))));
    EXPECT_EQ(run(options(true, false)), BilDEnd::Done);
    EXPECT_EQ(run(options(false, true)), BilDEnd::Done);
    try {
        run(options());
        ADD_FAILURE() << "the balance with its notes made without the notes template";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("NOTAINTE.dotx")))
            << e.description().toStdString();
    }
}

// A year whose state gives no form takes the form heading of the window's last run, never
// that of another window.
TEST_P(CreaDocsTest, TheFormHeadingOfAWindowStaysInThatWindow) {
    FER_USE_SAMPLE(GetParam());
    const QString form = QStringLiteral("(REDATTO IN UNITÀ DI EURO IN FORMA ABBREVIATA-COMPATTA)");
    auto heading = [&] {
        return Document::open(QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx")), true)
            .storyText(0, Story::Header);
    };
    ASSERT_TRUE(openYear(QStringLiteral("002"), QStringLiteral("2004")));
    BilaTotals t;
    QString first;
    ASSERT_EQ(CreaDocs(options(true, false), {}, t, first), BilDEnd::Done);
    EXPECT_TRUE(heading().contains(form));
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2025")));
    g_Forma = QStringLiteral(" ");
    ASSERT_EQ(run(options(true, false)), BilDEnd::Done);
    EXPECT_FALSE(heading().contains(QStringLiteral("(REDATTO"))) << heading().toStdString();
    ASSERT_EQ(CreaDocs(options(true, false), {}, t, first), BilDEnd::Done);
    EXPECT_TRUE(heading().contains(form)) << heading().toStdString();
}

// A year whose notes were never opened takes, when it opens, the form its company keeps in its
// nearest other year, or without one the form of the chart its balance is laid on, and keeps
// it in its state; its statements print that form and are signed as every year's (read
// through LibreOffice).
TEST_P(CreaDocsTest, AYearWhoseNotesWereNeverOpenedPrintsItsFormAndItsSignature) {
    FER_USE_SAMPLE(GetParam());
    if (GetParam() == Backend::SQLite) sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    struct Case {
        const char *company, *year;
        QStringList before; // statements on the company's archive first
        const char* form;
        const char* heading; // the form line of the statements, none when not printed
        const char* signature;
    } cases[] = {
        {"900", "2025", {}, "O", "(REDATTO IN UNITÀ DI EURO IN FORMA ORDINARIA)", "Giovanna Ferri"},
        {"002", "2003", {"DELETE FROM notades WHERE quadro = 0"}, "A", "(REDATTO IN UNITÀ DI EURO IN FORMA ABBREVIATA)",
         "Luca Rossi"},
        {"001", "2025",
         {"DELETE FROM notades WHERE quadro = 0 AND anno = 2025",
          "UPDATE notades SET des_riga = '-SOSSSOOSSSS-OOS--S-SSSSSSSSSSSSSSSSSSSS                   XC' WHERE quadro = 0 "
          "AND anno = 2024"},
         "C", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + "/" + c.year);
        if (GetParam() != Backend::SQLite && QLatin1String(c.company) == QLatin1String("900")) continue;
        {
            const std::unique_ptr<db::Connection> cn = companyDb(QString::fromLatin1(c.company));
            for (const QString& sql : c.before) cn->execute(sql);
        }
        ASSERT_TRUE(openYear(QString::fromLatin1(c.company), QString::fromLatin1(c.year)));
        EXPECT_EQ(g_Forma, QString::fromLatin1(c.form));
        const db::Recordset stored = g_cnDitt->openRecordset(
            QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = 0"), {g_Annc.toInt()});
        ASSERT_FALSE(stored.eof());
        EXPECT_EQ(stored.value(0).toString().mid(60, 1).leftJustified(1, u' '), QString::fromLatin1(c.form));
        if (!c.heading) continue;
        const QString pdf = squeezed(pdfText(createDocs(true, false)));
        EXPECT_TRUE(pdf.contains(QString::fromUtf8(c.heading))) << pdf.left(600).toStdString();
        EXPECT_TRUE(pdf.contains(QStringLiteral("Il legale rappresentante ") + QString::fromUtf8(c.signature)))
            << pdf.right(600).toStdString();
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'\n').toStdString();
}

TEST(RangOrdiTest, GroupsAndSubGroupsStandForTheAccountsBelow) {
    struct Case {
        const char *conto, *to;
    } cases[] = {{"900000000", "909999999"}, {"900200000", "900299999"}, {"900100001", "900100001"},
                 {"000000000", "009999999"}};
    for (const Case& c : cases) {
        QString from, to;
        RangOrdi(QString::fromLatin1(c.conto), from, to);
        EXPECT_EQ(from, QString::fromLatin1(c.conto));
        EXPECT_EQ(to, QString::fromLatin1(c.to)) << c.conto;
    }
}

TEST(BilDProgress, PhasesOwnAQuarterEach) {
    long v = 0;
    EXPECT_EQ(f_getValueProg(v, 1), 0);
    EXPECT_EQ(v, 1);
    long h = 100;
    EXPECT_EQ(f_getValueProg(h, 3), 75);
    long s = 4;
    EXPECT_EQ(f_getValueProg(s, 4), 76);
    long k = 2;
    EXPECT_EQ(f_getValueProg(k, 2), 25) << "halves to the even";
    long j = 6;
    EXPECT_EQ(f_getValueProg(j, 4), 77);
    EXPECT_EQ(f_getMinProg(4), 75);
}

// A comment document stored without compression whose endnotes hold 134 MB of text (a ratio
// of one: no bomb): every road that reads a document refuses it for the same reason, before
// it reads its parts, in a moment and in little memory: inserted into the notes, chosen with
// "Copia Documento", opened as the register opens Bilancio.docx, taken as a template.
class CraftedCommentTest : public CreaDocsTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, CraftedCommentTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(CraftedCommentTest, AStoredCommentWithMoreTextThanTheNotesTakeIsRefusedOnEveryRoad) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2025")));
    for (int n = 1; n <= g_nQuad; ++n) g_QuadNota[n].StaComm = g_QuadNota[n].StaPros = QStringLiteral("NO");
    g_QuadNota[2].StaComm = QStringLiteral("WORD");
    const QString comment = QDir(g_PthEser).filePath(CommentDocumentName(2));
    smallDoc(CommentDocumentName(2), QStringLiteral("Crediti verso soci"));
    addNote(comment, "endnote", 1, "Richiamo deliberato il 10 marzo.");
    // The same package stored, its endnotes grown to 134 MB of paragraphs, written in pieces.
    QTemporaryDir dir;
    const QString endnotes = QDir(dir.path()).filePath(QStringLiteral("endnotes.xml"));
    const doc::Package base = doc::Package::load(comment);
    {
        QFile f(endnotes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const std::string& part = base.part("word/endnotes.xml");
        const size_t close = part.rfind("</w:endnotes>");
        ASSERT_NE(close, std::string::npos);
        f.write(part.data(), qint64(close));
        const QByteArray paragraph("<w:p><w:r><w:t>Testo della nota di chiusura, ripetuto.</w:t></w:r></w:p>");
        const QByteArray tail("</w:endnotes>");
        QByteArray piece;
        while (piece.size() < (1 << 20)) piece += paragraph;
        while (f.size() + piece.size() + tail.size() <= (134LL << 20)) f.write(piece);
        f.write(tail);
    }
    std::vector<StoredEntry> entries;
    for (const std::string& name : base.names())
        entries.push_back(name == "word/endnotes.xml"
                              ? StoredEntry{name, {}, endnotes}
                              : StoredEntry{name, QByteArray::fromStdString(base.part(name)), {}});
    const QString stored = QDir(dir.path()).filePath(QStringLiteral("commento.docx"));
    ASSERT_TRUE(writeStored(stored, entries));
    QFile::remove(endnotes);
    QFile::remove(comment);
    ASSERT_TRUE(QFile::copy(stored, comment));

    QFile::remove(QDir(g_PthEser).filePath(QStringLiteral("Nota.docx")));
    const QString reason =
        QStringLiteral("la parte word/endnotes.xml si espande in 134 MB di testo, più dei 32 ammessi");
    // Each road's answer: the refusal it gives.
    const auto refusal = [](const std::function<void()>& road) {
        try {
            road();
        } catch (const AppError& e) {
            return e.description();
        }
        return QString();
    };
    const struct Road {
        const char* name;
        std::function<QString()> take;
    } roads[] = {
        {"inserted into the notes", [&] { return refusal([&] { run(options(false, true)); }); }},
        {"Copia Documento", [&] { return CopyRefusal(stored, 5).value_or(QString()); }},
        {"opened", [&] { return refusal([&] { Document::open(comment, true); }); }},
        {"a template", [&] { return refusal([&] { Document::fromTemplate(comment); }); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(resetPeakMemory());
        QElapsedTimer clock;
        clock.start();
        const QString said = road.take();
        const qint64 ms = clock.elapsed(), peak = peakMemory();
        std::printf("Commento di 134 MB, %s: %lld ms, picco di memoria %lld MB\n", road.name, ms, peak >> 20);
        EXPECT_LT(peak, 300LL << 20);
        EXPECT_TRUE(said.contains(reason)) << said.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(g_PthEser).filePath(QStringLiteral("Nota.docx"))));
}

} // namespace
} // namespace fer::test
