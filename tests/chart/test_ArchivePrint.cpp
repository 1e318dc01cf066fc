// Archivi > Stampa: the "Stampa" of each print window prints the records that match the
// criteria typed (every record without criteria) on the printer chosen, here a PDF file
// that pdftotext reads back; on the sample's four CEE charts and notes titles, both engines.
#include "ArchiveFixture.h"

#include "chart/frmDeNi.h"
#include "chart/frmPCEE.h"
#include "common/spStampa.h"
#include "support/DocCheck.h"
#include "types/Texts.h"

#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QtTest/QTest>

namespace fer::test {
namespace {

class ArchivePrintTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        setCurrentPrinter({});
    }
    void TearDown() override {
        setCurrentPrinter({});
        WindowFactories::remove(WindowKey::frmPCEE);
        ArchiveTest::TearDown();
    }
    // "Imposta > Stampante": the PDF file `name` in the test's folder.
    QString printTo(const QString& name) {
        const QString pdf = QDir(home()).filePath(name);
        setCurrentPrinter({PrinterChoice::File, pdf});
        return pdf;
    }
    // Presses "Stampa", the print's messages answered with OK; the texts of the messages.
    // `steps` takes what the wait window said meanwhile, `waited` whether the wait pointer
    // showed.
    QStringList stampa(QWidget* w, QStringList* steps = nullptr, bool* waited = nullptr) {
        prompts.clear();
        prompts.answer(AnsOK);
        WaitWatch watch([] {
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->objectName() == QLatin1String("frmWait") && t->isVisible())
                    return t->findChild<QLabel*>(QStringLiteral("Label2"))->text();
            return QString();
        });
        press(w, "cmdStam");
        if (steps) *steps = watch.lines;
        if (waited) *waited = watch.waitPointer;
        return prompts.texts();
    }
    static QString done(const QString& pdf, const QString& document, int pages) {
        return QStringLiteral("Stampa eseguita nel file ") + pdf + QStringLiteral(":\r\n") + document +
               (pages == 1 ? QStringLiteral(", 1 pagina.") : QStringLiteral(", %1 pagine.").arg(pages));
    }
    static int pages(const QString& pdf) { return os::pdfPageCount(pdf); }
    // The PDF's text with its runs of blanks made one, line by line.
    static QStringList lines(const QString& pdf) {
        QStringList out;
        for (QString l : pdfFileText(pdf).split(u'\n')) {
            l = l.simplified();
            if (!l.isEmpty()) out << l;
        }
        return out;
    }
    int stored(const QString& sql, const QVariantList& bound = {}) { return count(sql, bound); }
    // A line without its blanks: pdftotext joins the narrow letters of a key ("P B 2").
    static QString bare(QString line) { return line.remove(QRegularExpression(QStringLiteral("\\s"))); }
    // The lines whose bare text begins with `start`'s.
    static QStringList starting(const QStringList& lines, const QString& start) {
        QStringList out;
        for (const QString& l : lines)
            if (bare(l).startsWith(bare(start))) out << l;
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, ArchivePrintTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// The four variants printed whole from their menu items (the pre-reform ones on one engine,
// the post-reform ones on the other): each document names its variant, says that every item
// is printed, lists each item (key, description, sub-total of the progressivo items, links),
// heads every page and counts them.
TEST_P(ArchivePrintTest, EachChartVariantPrintsAllItsItems) {
    if (!start(true)) GTEST_SKIP() << skipReason().toStdString();
    const struct Case {
        Backend engine;
        const char *menu, *title;
        int anno;
        const char* fAbb;
        const char* row; // one row of the table, as pdftotext reads it
    } cases[] = {
        {Backend::SQLite, "mnuArchStamPCEEPreNAbb", "Piano dei Conti CEE Pre-Riforma", 2003, "O",
         "A B III 2 d verso altri"},
        {Backend::SQLite, "mnuArchStamPCEEPreAbbr", "Piano dei Conti CEE Pre-Riforma Abbreviato", 2003, "A",
         "P A I Capitale"},
        {Backend::PostgreSQL, "mnuArchStamPCEEPostNAbb", "Piano dei Conti CEE Post-Riforma", 9999, "O",
         "P B 2 per imposte, anche differite No 2009-02-16: + FondiRischiOneriImposte"},
        {Backend::PostgreSQL, "mnuArchStamPCEEPostAbbr", "Piano dei Conti CEE Post-Riforma Abbreviato", 9999, "A",
         "P A Patrimonio netto"},
    };
    for (const Case& c : cases) {
        if (c.engine != GetParam()) continue;
        SCOPED_TRACE(c.menu);
        const QString pdf = printTo(QString::fromLatin1(c.menu) + QStringLiteral(".pdf"));
        auto* w = openFrom<frmPCEE>(c.menu);
        ASSERT_NE(w, nullptr);
        QStringList steps;
        bool waited = false;
        const QStringList said = stampa(w, &steps, &waited);
        ASSERT_TRUE(QFile::exists(pdf));
        const QString title = QString::fromLatin1(c.title);
        EXPECT_EQ(said, QStringList{done(pdf, title + QStringLiteral(".docx"), pages(pdf))});
        EXPECT_EQ(prompts.requests().value(0).title, w->windowTitle());
        EXPECT_TRUE(waited) << "the wait pointer while it prints";
        EXPECT_EQ(steps.value(0), QStringLiteral("Conversione in PDF con LibreOffice di ") + title +
                                      QStringLiteral(".docx ..."));
        const int items = stored(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = ? AND abbreviato = ?"),
                                 {c.anno, QString::fromLatin1(c.fAbb)});
        ASSERT_GT(items, 50);
        const QStringList text = lines(pdf);
        EXPECT_EQ(text.value(0), title);
        EXPECT_EQ(text.value(1), QStringLiteral("Tutte le voci."));
        const QString heading = QStringLiteral("Voce Descrizione Sub-Totale Tassonomia");
        EXPECT_EQ(text.count(heading), pages(pdf)) << "the heading on every page";
        EXPECT_TRUE(text.contains(QStringLiteral("Voci stampate: %1.").arg(items)));
        EXPECT_EQ(starting(text, QString::fromUtf8(c.row)).size(), 1) << c.row << "\n" << text.join(u'\n').toStdString();
        w->close();
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// The criteria typed choose the items; the document says them. A criterion that matches
// nothing prints nothing and says so; the window stays for another print.
TEST_P(ArchivePrintTest, TheChartPrintsTheItemsOfTheCriteria) {
    if (!start(true)) GTEST_SKIP() << skipReason().toStdString();
    const QString pdf = printTo(QStringLiteral("passivo B.pdf"));
    auto* w = openFrom<frmPCEE>("mnuArchStamPCEEPostNAbb");
    ASSERT_NE(w, nullptr);
    w->findChild<QRadioButton*>(QStringLiteral("optFlds(1)"))->click(); // Passivo
    box(w, 0)->setText(QStringLiteral("B"));
    const QStringList said = stampa(w);
    EXPECT_EQ(said, QStringList{done(pdf, QStringLiteral("Piano dei Conti CEE Post-Riforma.docx"), 1)});
    const QStringList text = lines(pdf);
    EXPECT_EQ(text.value(1), QStringLiteral("Criteri di stampa: Sezione: Passivo; Titolo: B"));
    const int items = stored(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' "
                                            "AND sezione = 2 AND titolo = 'B'"));
    EXPECT_EQ(items, 4);
    EXPECT_TRUE(text.contains(QStringLiteral("Voci stampate: 4.")));
    const QStringList rows = starting(text, QStringLiteral("P B"));
    ASSERT_EQ(rows.size(), 4) << text.join(u'\n').toStdString();
    EXPECT_EQ(bare(rows[0]), bare(QStringLiteral("P B Fondi per rischi e oneri 2009-02-16: + TotaleFondiRischiOneri")));
    EXPECT_TRUE(bare(rows[2]).startsWith(bare(QStringLiteral("P B 2 per imposte, anche differite No 2009-02-16:"))))
        << rows[2].toStdString();

    // Nothing matches: said, nothing printed, the window and its criteria stay.
    QFile::remove(pdf);
    box(w, 0)->setText(QStringLiteral("Z"));
    EXPECT_EQ(stampa(w), QStringList{"I valori cercati non hanno riscontro."});
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(box(w, 0)->Text(), QStringLiteral("Z"));
    EXPECT_TRUE(btn(w, "cmdStam")->isEnabled());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// The notes titles: the titles of the criteria, with their groups; printed, the window
// closes; nothing matching, it stays.
TEST_P(ArchivePrintTest, TheNotesTitlesPrintTheTitlesOfTheCriteria) {
    if (!start(true)) GTEST_SKIP() << skipReason().toStdString();
    const QString pdf = printTo(QStringLiteral("titoli.pdf"));
    QWidget* w = openFrom<QWidget>("mnuArchStamDeNI");
    ASSERT_NE(w, nullptr);
    box(w, 0)->setText(QStringLiteral("40"));
    EXPECT_EQ(stampa(w), QStringList{"I valori cercati non hanno riscontro."});
    EXPECT_TRUE(w->isVisible());

    box(w, 0)->setText(QStringLiteral("5"));
    const QStringList said = stampa(w);
    EXPECT_EQ(said, QStringList{done(pdf, QStringLiteral("Descrizioni Nota Integrativa.docx"), pages(pdf))});
    const QStringList text = lines(pdf);
    EXPECT_EQ(text.value(0), QStringLiteral("Descrizioni Nota Integrativa"));
    EXPECT_EQ(text.value(1), QStringLiteral("Criteri di stampa: Quadro: 5"));
    EXPECT_TRUE(text.contains(QStringLiteral("Quadro Prospetto Riga Gruppo Sottogruppo Descrizione")));
    const int titles = stored(QStringLiteral("SELECT COUNT(*) FROM desni WHERE quadro = 5"));
    ASSERT_GT(titles, 3);
    EXPECT_TRUE(text.contains(QStringLiteral("Titoli stampati: %1.").arg(titles)));
    db::Recordset rs = g_cnComu->openRecordset(
        QStringLiteral("SELECT descrizione FROM desni WHERE quadro = 5 AND prospetto = 0 AND riga = 0"));
    ASSERT_FALSE(rs.eof());
    EXPECT_TRUE(text.contains(QStringLiteral("5 ") + rs.value(0).toString().simplified()))
        << text.join(u'\n').toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QMdiSubWindow* sub : MainForm()->mdiArea()->subWindowList()) EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchStamDeNI"))->isEnabled());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// Archivi > Stampa with a criterion that holds an apostrophe prints every record whose text
// the user reads with it, stored with the apostrophe as typed or with the backtick that the
// accounting suite writes for it (here the titles of section 3 and the Passivo items of the
// chart): the titles with an apostrophe anywhere, the item of a whole description.
class ApostrophePrintTest : public ArchivePrintTest {
protected:
    bool startSample() {
        if (!start(true)) return false;
        const QVariantList toBacktick{QStringLiteral("'"), QStringLiteral("`")};
        g_cnComu->execute(QStringLiteral("UPDATE desni SET descrizione = REPLACE(descrizione, ?, ?) WHERE quadro = 3"),
                          toBacktick);
        g_cnComu->execute(QStringLiteral("UPDATE pdccee SET descrizione = REPLACE(descrizione, ?, ?) "
                                         "WHERE anno = 9999 AND abbreviato = 'O' AND sezione = 2"),
                          toBacktick);
        return true;
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, ApostrophePrintTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(ApostrophePrintTest, TheTitlesWithAnApostropheAnywhere) {
    if (!startSample()) GTEST_SKIP() << skipReason().toStdString();
    int titles = 0;
    for (db::Recordset rs = g_cnComu->openRecordset(QStringLiteral("SELECT descrizione FROM desni")); !rs.eof();
         rs.moveNext())
        titles += shownText(rs.value(0).toString()).contains(u'\'') ? 1 : 0;
    const int backticks = stored(QStringLiteral("SELECT COUNT(*) FROM desni WHERE descrizione LIKE '%`%'"));
    ASSERT_GT(backticks, 5);
    ASSERT_GT(titles, backticks);

    const QString pdf = printTo(QStringLiteral("titoli.pdf"));
    QWidget* w = openFrom<QWidget>("mnuArchStamDeNI");
    ASSERT_NE(w, nullptr);
    box(w, 3)->setFocus();
    QTest::keyClicks(box(w, 3), QStringLiteral("*'*"));
    const QStringList said = stampa(w);
    EXPECT_EQ(said, QStringList{done(pdf, QStringLiteral("Descrizioni Nota Integrativa.docx"), pages(pdf))});
    const QStringList text = lines(pdf);
    EXPECT_EQ(text.value(1), QStringLiteral("Criteri di stampa: Descrizione: *'*"));
    EXPECT_TRUE(text.contains(QStringLiteral("Titoli stampati: %1.").arg(titles))) << text.join(u'\n').toStdString();
    EXPECT_EQ(text.filter(QStringLiteral("Acquisizioni dell'esercizio")).size(), 3) << text.join(u'\n').toStdString();
    EXPECT_TRUE(text.filter(QStringLiteral("`")).isEmpty());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(ApostrophePrintTest, AWholeDescriptionStoredWithItsApostrophe) {
    if (!startSample()) GTEST_SKIP() << skipReason().toStdString();
    const QString ingegno =
        QStringLiteral("diritti di brevetto industriale e diritti di utilizzazione delle opere dell'ingegno");
    ASSERT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' AND "
                                    "descrizione = ?"),
                     {ingegno}),
              1);
    const QString pdf = printTo(QStringLiteral("ingegno.pdf"));
    auto* chart = openFrom<frmPCEE>("mnuArchStamPCEEPostNAbb");
    ASSERT_NE(chart, nullptr);
    box(chart, 4)->setText(ingegno);
    const QStringList said = stampa(chart);
    EXPECT_EQ(said, QStringList{done(pdf, QStringLiteral("Piano dei Conti CEE Post-Riforma.docx"), 1)});
    const QStringList text = lines(pdf);
    EXPECT_EQ(text.value(1), QStringLiteral("Criteri di stampa: Descrizione: ") + ingegno);
    EXPECT_TRUE(text.contains(QStringLiteral("Voci stampate: 1."))) << text.join(u'\n').toStdString();
    EXPECT_EQ(starting(text, QStringLiteral("A B I 3 diritti di brevetto")).size(), 1) << text.join(u'\n').toStdString();
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

} // namespace
} // namespace fer::test
