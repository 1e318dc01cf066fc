// The tables of the notes at the places their comments give them: the sample's comments name
// each table of their section with the number the program gives it that year, under the
// sentence that speaks of it, and the notes read back by LibreOffice print each table there.
#include "DocumentsFixture.h"

#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "shell/spNota.h"

#include <QTemporaryDir>

namespace fer::test {
namespace {

class NotaCommentsTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    // The titles of the tables of `section` that have documents in the year's folder, one for
    // each document, in the order of their numbers.
    QStringList documentTitles(int section) {
        QStringList out;
        for (int p = 1; p <= 15; ++p) {
            db::Recordset rs = g_cnDitt->openRecordset(
                QStringLiteral("SELECT des_prospetto FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ?"),
                {g_Annc.toInt(), section, p});
            const QString title = rs.eof() ? QString() : rs.value(0).toString().simplified().replace(u'`', u'\'');
            for (int s = 0; s <= 50; ++s)
                if (QFileInfo::exists(QDir(g_PthEser).filePath(TableDocumentName(section, p, s)))) out << title;
        }
        return out;
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, NotaCommentsTest, ::testing::Values(Backend::SQLite), backendName);

// Every sample year with notes, each section computed again as "Rielabora" computes it (and
// in 2004 and 2024 also as "Modifica" finds it, the tables the archive keeps), its tables and
// comment made as a user makes them, then Nota.docx: in each section whose comment names
// tables, every table document of the section prints once, in the order of its number, under
// a sentence that names what the table shows; the closing words name no table left out, and
// those that a comment announces with no document.
TEST_P(NotaCommentsTest, TheSampleCommentsPutEveryTableUnderTheSentenceThatSpeaksOfIt) {
    FER_USE_SAMPLE(GetParam());
    struct Year {
        const char *company, *year;
        bool again;          // every section computed again
        QList<int> sections; // those whose comment names tables
        int tables;          // the table documents of section 3
        const char* words = ""; // the closing words
    };
    // The comment of 001's 2004 on the income statement announces the tables of the deferred
    // and of the income taxes, which get no documents. The figures of 002's 2004 come from the
    // reclassification archive, of which "Genera" makes no table documents: its comment on the
    // fixed assets announces two tables that have none.
    const char* const taxes = "Prospetti richiamati dal commento del quadro 15 senza documento: 15.9, 15.10, 15.11, 15.12.";
    const Year years[] = {{"001", "2003", true, {3}, 8},
                          {"001", "2004", true, {3, 15}, 8, taxes},
                          {"001", "2004", false, {3, 15}, 8, taxes},
                          {"001", "2024", true, {3}, 7},
                          {"001", "2024", false, {3}, 7},
                          {"001", "2025", true, {3}, 7},
                          {"002", "2003", true, {3}, 1},
                          {"002", "2004", true, {3}, 0, "Prospetti richiamati dal commento del quadro 3 senza documento: 3.1, 3.2."}};
    // Each year's notes kept apart, with what they are checked against, and read back by one
    // LibreOffice run.
    struct Section {
        int number;
        std::pair<QString, QString> headings;
        QStringList titles; // of its table documents
    };
    struct Made {
        std::string name;
        QString nota, leftOut, words;
        QList<Section> sections;
    };
    QList<Made> made;
    QTemporaryDir kept;
    for (const Year& y : years) {
        Made m{std::string(y.company) + "/" + y.year + (y.again ? " computed again" : " as kept"), {}, {},
               QString::fromUtf8(y.words), {}};
        SCOPED_TRACE(m.name);
        ASSERT_TRUE(openYear(QString::fromLatin1(y.company), QString::fromLatin1(y.year)));
        makeNotes(y.again);
        prompts.onAsk = nullptr;
        BilDOptions o;
        o.fBila = false;
        o.dBila = QDate(g_Annc.toInt(), 12, 31);
        m.leftOut = QStringLiteral("(non detto)");
        BilDHooks h;
        h.leftOut = [&](const QString& words) { m.leftOut = words; };
        BilaTotals t;
        ASSERT_EQ(CreaDocs(o, h, t), BilDEnd::Done) << prompts.texts().join(u'\n').toStdString();
        m.nota = kept.filePath(QStringLiteral("Nota%1.docx").arg(made.size()));
        ASSERT_TRUE(QFile::copy(QDir(g_PthEser).filePath(QStringLiteral("Nota.docx")), m.nota));
        for (const int section : y.sections) {
            m.sections.append({section, chapterHeadings(section), documentTitles(section)});
            if (section == 3) EXPECT_EQ(m.sections.last().titles.size(), y.tables);
        }
        made << m;
    }
    QStringList files;
    for (const Made& m : made) files << m.nota;
    const QMap<QString, QList<OfficeBlock>> read = officeBody(files);
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.leftOut, m.words);
        for (const Section& s : m.sections) {
            SCOPED_TRACE(s.number);
            QStringList printed;
            for (const PrintedTable& p : chapterTables(read.value(m.nota), s.headings)) {
                printed << p.title;
                EXPECT_TRUE(p.sentence.contains(p.title, Qt::CaseInsensitive))
                    << "\"" << p.title.toStdString() << "\" under \"" << p.sentence.toStdString() << "\"";
            }
            EXPECT_EQ(printed, s.titles);
        }
    }
}

} // namespace
} // namespace fer::test
