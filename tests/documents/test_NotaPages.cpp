// The notes of the sample years as a user makes them (every section computed, its table
// documents generated, its comment written from the standard lines), joined into Nota.docx
// and into Bilancio.docx after the balance, read back page by page through LibreOffice:
// pages break between groups, never after a heading.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "common/RunTime.h"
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

class NotaPagesTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    // The notes of the open year: each section with active statuses computed (the questions
    // answered as a new user confirms them), its tables written, its comment made.
    void makeNotes() {
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel)
                return PromptReply{r.defaultButton == MsgDefault::Second ? AnsNo : AnsYes, {}};
            return PromptReply{AnsOK, {}};
        };
        setSlctChooser([](const SlctRequest& r) -> std::optional<QString> {
            return r.entries.isEmpty() ? QString() : r.entries.first();
        });
        ProsRunHooks hooks;
        hooks.show = [](const QString&) { return true; };
        auto active = [](const QString& s) { return s != QLatin1String("--") && s != QLatin1String("NO"); };
        for (int n = 1; n <= g_nQuad; ++n) {
            // A section whose computation asks for a choice with none to offer is left out.
            if (active(g_QuadNota[n].StaPros) && ElabQuad(qint16(n), true)) {
                ASSERT_NE(GeneraProspetti(n, hooks).outcome, ProsRunOutcome::Failed) << n;
            }
            if (active(g_QuadNota[n].StaComm)) CreaComm(n, CommentLines(*g_cnDitt, g_Annc.toInt(), n));
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, NotaPagesTest, ::testing::Values(Backend::SQLite), backendName);

// A line that holds an amount (a rate, a count): one that a table's heading has none of.
bool holdsAmount(const QString& line) {
    static const QRegularExpression amount(QStringLiteral("(^| )-?[0-9][0-9.]*(,[0-9]+)?%?( |$)"));
    return amount.match(line).hasMatch();
}

// Every page of the notes of 2003, 2025 and the cooperative's 2004 as the user makes them,
// alone and after the balance: no page ends with a heading or with a table's heading rows
// (each page ends with a line of amounts, of the notes' own text or with the heading of an empty
// chapter before the next one's), a table that goes on to another page repeats its heading
// there (no page begins with a line of amounts), and no page holds the signature alone.
TEST_P(NotaPagesTest, PagesBreakBetweenGroupsNeverAfterAHeading) {
    FER_USE_SAMPLE(GetParam());
    struct Year {
        const char *company, *year;
    } years[] = {{"001", "2003"}, {"001", "2025"}, {"002", "2004"}};
    for (const Year& y : years) {
        SCOPED_TRACE(std::string(y.company) + "/" + y.year);
        ASSERT_TRUE(openYear(QString::fromLatin1(y.company), QString::fromLatin1(y.year)));
        makeNotes();
        g_LegRap = QStringLiteral("Mario Rossi");
        g_LegQual = QStringLiteral("(Amministratore Unico)");
        const QString nota = createDocs(false, true), bilancio = createDocs(true, true);
        QString comments; // the notes' own text
        for (int n = 1; n <= g_nQuad; ++n)
            comments += CommentLines(*g_cnDitt, g_Annc.toInt(), n).join(u' ') + u' ';
        const QMap<QString, QString> pdfs = pdfTexts({nota, bilancio});
        for (const QString& file : {nota, bilancio}) {
            SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
            const Document d = Document::open(file, true);
            QString heading; // the texts of the page headings
            for (int s = 0; s < d.sectionCount(); ++s)
                heading += squeezed(d.storyText(s, Story::Header)) + u' ';
            const QString signature =
                QStringLiteral("Il legale rappresentante ") + g_LegRap + u' ' + g_LegQual;
            const QString filing = QStringLiteral(
                "Copia su supporto informatico conforme all'originale su supporto cartaceo, ai sensi "
                "dell'art. 20 "
                "comma 3 del D.P.R. 445/2000 che si trasmette in termini utili di registrazione ad uso del "
                "Registro delle imprese.");
            QStringList pages = pdfs.value(file).split(u'\f');
            while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
                pages.removeLast();
            // The pages of the notes: in the balance, those after its closing words.
            int first = 0;
            while (first < pages.size() && !pages[first].contains(QStringLiteral("(Segue nota integrativa)")))
                ++first;
            first = first == pages.size() ? 0 : first + 1;
            ASSERT_LT(first, pages.size());
            // The pages' bodies: their lines under the page heading, above the footer.
            QList<QStringList> bodies;
            for (int p = first; p < pages.size(); ++p) {
                QStringList body;
                for (const QString& line : pages[p].split(u'\n')) {
                    const QString l = squeezed(line);
                    if (l.isEmpty() || l.contains(QStringLiteral(" / Pagina"))) continue;
                    if (body.isEmpty() && heading.contains(l)) continue;
                    body << l;
                }
                bodies << body;
            }
            // A chapter's heading: a page may end with one only when its chapter is empty, the
            // next page beginning with the heading of the following chapter.
            auto chapter = [](const QString& line) {
                for (int n = 1; n <= g_nQuad; ++n)
                    if (line.compare(g_QuadNota[n].TitQuad.simplified(), Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            };
            for (int p = 0; p < bodies.size(); ++p) {
                SCOPED_TRACE(first + p + 1);
                const QStringList& body = bodies[p];
                ASSERT_FALSE(body.isEmpty());
                bool others = false;
                for (const QString& l : body)
                    others = others || !(signature.contains(l) || filing.contains(l));
                EXPECT_TRUE(others) << "a page with the signature alone:\n" << body.join(u'\n').toStdString();
                if (p > 0) {
                    EXPECT_FALSE(holdsAmount(body.first()) && !comments.contains(body.first()))
                        << "a table goes on without its heading:\n"
                        << body.join(u'\n').toStdString();
                }
                if (p + 1 < bodies.size()) {
                    const bool emptyChapter = chapter(body.last()) && chapter(bodies[p + 1].value(0));
                    EXPECT_TRUE(holdsAmount(body.last()) || comments.contains(body.last()) || emptyChapter)
                        << "a page ends with a heading:\n"
                        << body.join(u'\n').toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace fer::test
