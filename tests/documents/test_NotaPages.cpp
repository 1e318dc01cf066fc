// The notes of the sample years as a user makes them (every section computed, its table
// documents generated, its comment written from the standard lines, or written in the word
// processor and copied in), joined into Nota.docx and into Bilancio.docx after the balance,
// read back page by page through LibreOffice: pages break between groups, never after a
// heading, and a table that goes on to another page is headed there by its own headings.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "common/RunTime.h"
#include "generator/Sample.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/spComm.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "shell/spNota.h"

#include <QRegularExpression>

namespace fer::test {
namespace {

using doc::Document;
using doc::Story;

// The footnote and the endnote of the comments written in the word processor.
const QString kFootnote = QStringLiteral("Importi in unita di euro.");
const QString kEndnote = QStringLiteral("Dati tratti dalla contabilita generale.");

class NotaPagesTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    // A comment as the accountant writes it in the word processor (paragraphs of text, a
    // footnote, an endnote and a reviewer's remark), copied in as the section's comment
    // document; answers its words.
    QString insertComment(int section) {
        const QStringList paragraphs{
            QStringLiteral("Le voci del capitolo %1 sono esposte nei prospetti che seguono, redatti in unità di "
                           "euro e confrontati con quelli dell'esercizio precedente.")
                .arg(g_QuadNota[section].TitQuad.simplified()),
            QStringLiteral("I criteri di valutazione adottati non sono variati rispetto all'esercizio precedente e "
                           "sono conformi alle disposizioni del codice civile; le variazioni intervenute sono "
                           "illustrate riga per riga nei prospetti."),
            QStringLiteral("Gli importi iscritti corrispondono alle risultanze delle scritture contabili, "
                           "riscontrate con i documenti di supporto conservati presso la sede della società."),
            QStringLiteral("Non vi sono impegni o rischi non risultanti dallo stato patrimoniale, né operazioni "
                           "con parti correlate concluse a condizioni diverse da quelle di mercato."),
            QStringLiteral("L'organo amministrativo ha valutato la prospettiva della continuazione dell'attività "
                           "e non ha rilevato incertezze significative al riguardo."),
            QStringLiteral("Nel corso dell'esercizio non sono intervenuti fatti di rilievo che richiedano "
                           "un'informativa ulteriore rispetto a quella qui fornita.")};
        const QString file = QDir(home()).filePath(QStringLiteral("commento%1.docx").arg(section));
        Document d = Document::blank();
        for (const QString& p : paragraphs) {
            d.selection().typeText(p);
            d.selection().typeParagraph();
        }
        d.saveAs(file);
        addNote(file, "footnote", 1, kFootnote.toStdString());
        addNote(file, "endnote", 1, kEndnote.toStdString());
        addNote(file, "comment", 0, "Rileggere prima della firma");
        CopiaDoc(file, section);
        g_QuadNota[section].StaComm = QStringLiteral("WORD");
        return paragraphs.join(u' ');
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, NotaPagesTest, ::testing::Values(Backend::SQLite), backendName);

// The amounts (rates, counts) that end a line of the PDF's text, laid out as printed: the
// cells after its description, each apart from the next by two blanks or more. A table's
// heading ends with none ("Oltre 5 anni", "Totale").
int trailingAmounts(const QString& line) {
    static const QRegularExpression gap(QStringLiteral(" {2,}"));
    static const QRegularExpression amount(QStringLiteral("^-?[0-9][0-9.]*(,[0-9]+)?%?$"));
    const QStringList cells = line.trimmed().split(gap, Qt::SkipEmptyParts);
    int n = 0;
    for (auto c = cells.crbegin(); c != cells.crend(); ++c) {
        const QStringList words = c->split(u' ', Qt::SkipEmptyParts);
        for (const QString& w : words)
            if (!amount.match(w).hasMatch()) return n;
        n += int(words.size());
    }
    return n;
}

// The notes of a document as an accountant reads them: the pages (the lines under the page
// heading, above the footnotes and the footer, each with the amounts that end it), from the
// first page of the notes to the one with the signature (the endnotes follow on pages of
// their own).
struct PageLine {
    QString text; // blanks squeezed
    int amounts = 0;
};
using Page = QList<PageLine>;
struct NotesPages {
    QList<Page> pages;
    int first = 0; // the page number of the first, less one
};

std::string shown(const Page& page) {
    QStringList lines;
    for (const PageLine& l : page)
        lines << l.text;
    return lines.join(u'\n').toStdString();
}

NotesPages notesPages(const QString& file, const QString& pdfText) {
    const Document d = Document::open(file, true);
    QString heading; // the texts of the page headings
    for (int s = 0; s < d.sectionCount(); ++s)
        heading += squeezed(d.storyText(s, Story::Header)) + u' ';
    static const QRegularExpression footnote(QStringLiteral("^[0-9]+(") + QRegularExpression::escape(kFootnote) +
                                             QStringLiteral(")?$"));
    const QStringList pages = pdfText.split(u'\f');
    // The pages of the notes: in the balance, those after its closing words.
    NotesPages out;
    while (out.first < pages.size() && !pages[out.first].contains(QStringLiteral("(Segue nota integrativa)")))
        ++out.first;
    out.first = out.first == pages.size() ? 0 : out.first + 1;
    for (int p = out.first; p < pages.size(); ++p) {
        Page body;
        bool signed_ = false;
        for (const QString& line : pages[p].split(u'\n')) {
            const QString l = squeezed(line);
            if (l.isEmpty() || l.contains(QStringLiteral(" / Pagina"))) continue;
            if (body.isEmpty() && heading.contains(l)) continue;
            body << PageLine{l, trailingAmounts(line)};
            signed_ = signed_ || l == QLatin1String("Il legale rappresentante");
        }
        while (!body.isEmpty() && footnote.match(body.last().text).hasMatch())
            body.removeLast();
        out.pages << body;
        if (signed_) break;
    }
    return out;
}

// Every page of the notes, given the notes' own words: no page ends with a heading or with a
// table's heading rows (each page ends with a line of amounts or of the notes' words); a table
// that goes on to another page repeats its heading there (no page begins with a line of
// amounts), and the heading it repeats is the one of the rows that go on: where those heading
// lines were first printed, the first line under them held as many amounts as the first line
// under them here. The legend of a table stays with the table; the signature stands with the
// last words of the notes, never alone nor under a chapter's heading only.
void expectPagesReadRight(const NotesPages& notes, const QString& words) {
    const QString signature = QStringLiteral("Il legale rappresentante ") + g_LegRap + u' ' + g_LegQual;
    const QString filing = QStringLiteral(
        "Copia su supporto informatico conforme all'originale su supporto cartaceo, ai sensi dell'art. 20 "
        "comma 3 del D.P.R. 445/2000 che si trasmette in termini utili di registrazione ad uso del "
        "Registro delle imprese.");
    const QString legendEnd = QStringLiteral("3 = Per distribuzione ai soci");
    auto chapter = [](const QString& line) {
        for (int n = 1; n <= g_nQuad; ++n)
            if (line.compare(g_QuadNota[n].TitQuad.simplified(), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // The notes' words, the legend of a table among them.
    const QString legendWords =
        QStringLiteral("LEGENDA 1 = Per aumento di capitale 2 = Per copertura perdite ") + legendEnd;
    auto ofWords = [&](const PageLine& l) {
        static const QRegularExpression marks(QStringLiteral("(?<=\\.)[ivx]*[0-9]*$")); // notes' marks
        const QString text = QString(l.text).remove(marks);
        return words.contains(text) || legendWords.contains(text);
    };
    auto amounts = [&](const PageLine& l) { return l.amounts > 0 && !ofWords(l); };
    // The heading lines over a table's first amounts (the lines without amounts above them,
    // after the chapter's heading and words), with the amounts of the first line under them.
    QList<std::pair<QStringList, int>> headings;
    QStringList pending; // the lines without amounts since the last line of amounts
    const QList<Page>& pages = notes.pages;
    ASSERT_FALSE(pages.isEmpty());
    for (int p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(notes.first + p + 1);
        const Page& body = pages[p];
        ASSERT_FALSE(body.isEmpty());
        if (p + 1 == pages.size()) {
            bool others = false;
            for (const PageLine& l : body)
                others = others || !(signature.contains(l.text) || filing.contains(l.text) || chapter(l.text));
            EXPECT_TRUE(others) << "the signature without the words of the notes:\n" << shown(body);
        } else {
            EXPECT_TRUE(amounts(body.last()) || ofWords(body.last())) << "a page ends with a heading:\n"
                                                                     << shown(body);
        }
        if (p > 0) {
            EXPECT_FALSE(amounts(body.first())) << "a table goes on without its heading:\n" << shown(body);
            // The lines that head the page's first amounts: when they begin with a table's
            // heading printed before, they head lines like the ones it headed there.
            int at = 0;
            while (at < body.size() && !amounts(body[at]))
                ++at;
            QStringList top;
            for (int i = 0; i < at; ++i)
                top << body[i].text;
            for (const auto& [lines, count] : headings) {
                if (at < body.size() && top.mid(0, lines.size()) == lines) {
                    EXPECT_EQ(count, body[at].amounts) << "a table goes on under another table's heading:\n"
                                                       << shown(body);
                }
            }
        }
        int legend = -1;
        for (int i = 0; i < body.size() && legend < 0; ++i)
            if (body[i].text.endsWith(QLatin1String("LEGENDA"))) legend = i;
        if (legend > 0 && body[legend - 1].text == QLatin1String("(1)")) --legend;
        bool legendEnds = false;
        for (int i = std::max(legend, 0); i < body.size(); ++i)
            legendEnds = legendEnds || body[i].text == legendEnd;
        if (legend >= 0 || legendEnds) {
            EXPECT_TRUE(legend > 0 && amounts(body[legend - 1]) && legendEnds) << "a legend apart from its table:\n"
                                                                              << shown(body);
        }
        for (const PageLine& l : body) {
            if (!amounts(l)) {
                pending << l.text;
                if (chapter(l.text) || ofWords(l)) pending.clear();
                continue;
            }
            if (!pending.isEmpty()) headings.append({pending, l.amounts});
            pending.clear();
        }
    }
}

// Every page of the notes of the sample years and of the large company as the user makes
// them, alone and after the balance: with the standard comments and the payables by mastro,
// then with comments written in the word processor (each with a footnote, an endnote and a
// remark) in sections 14 and 15 and the payables and the like by account, in tables that go
// on over several pages.
TEST_P(NotaPagesTest, PagesBreakBetweenGroupsNeverAfterAHeading) {
    FER_USE_SAMPLE(GetParam());
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    // Read by mastro only: the large company, whose notes by account end with a table of
    // several pages before chapters with nothing under them, and LibreOffice keeps no table
    // with the paragraphs after it (the signature's page holds only those headings).
    struct Year {
        const char *company, *year;
        bool byAccount;
    } years[] = {{"001", "2003", true}, {"001", "2004", true}, {"001", "2025", true}, {"002", "2004", true},
                 {"900", "2025", false}};
    for (const Year& y : years) {
        for (const bool written : {false, true}) {
            SCOPED_TRACE(std::string(y.company) + "/" + y.year + (written ? ", comments written" : ""));
            ASSERT_TRUE(openYear(QString::fromLatin1(y.company), QString::fromLatin1(y.year)));
            makeNotes(written && y.byAccount);
            QString words; // the notes' own text
            for (int n = 1; n <= g_nQuad; ++n)
                words += CommentLines(*g_cnDitt, g_Annc.toInt(), n).join(u' ') + u' ';
            if (written) words += insertComment(14) + u' ' + insertComment(15);
            g_LegRap = QStringLiteral("Mario Rossi");
            g_LegQual = QStringLiteral("(Amministratore Unico)");
            const QString nota = createDocs(false, true), bilancio = createDocs(true, true);
            const QMap<QString, QString> pdfs = pdfTexts({nota, bilancio});
            for (const QString& file : {nota, bilancio}) {
                SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
                expectPagesReadRight(notesPages(file, pdfs.value(file)), squeezed(words));
            }
        }
    }
}

} // namespace
} // namespace fer::test
