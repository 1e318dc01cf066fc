// The register print of a balance with its notes as a user makes them (the notes computed,
// their tables and comments written, Bilancio.docx with the notes, "Stampa su Libro
// Inventari" > "&Crea"), read back through LibreOffice: the register records the pages of
// the copy it prints, and every page of the documents and of the copy carries the heading
// and its number, the page of the endnotes included.
#include "BollFixture.h"
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "documents/RegisterBoll.h"
#include "documents/frmBoll.h"
#include "documents/spBollDoc.h"
#include "generator/Sample.h"

#include <QDeadlineTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace fer::test {
namespace {

// A register print of the sample: the large company with its notes by account or by mastro,
// or a sample year with comments written in the word processor.
struct RegisterCase {
    const char* name;
    enum Kind { LargeCompany, EveryPage } kind;
    bool byAccount; // LargeCompany
    const char *code, *year; // EveryPage
};

class RegisterPagesTest : public DocumentsBase,
                          public BollWindowDriver,
                          public ::testing::WithParamInterface<RegisterCase> {
protected:
    void SetUp() override {
        DocumentsBase::SetUp();
        copyTemplates();
        RegisterBoll();
    }
    void TearDown() override {
        if (window) closeWindow();
        WindowFactories::remove(WindowKey::frmBoll);
        DocumentsBase::TearDown();
    }
    // The window from its menu item, once it has counted the pages of the copies.
    frmBoll* openReady() {
        if (!openWindow()) return nullptr;
        QDeadlineTimer limit(300000);
        while (!child<QPushButton>("cmd_Create")->isEnabled() && !limit.hasExpired()) QTest::qWait(50);
        return child<QPushButton>("cmd_Create")->isEnabled() ? window : nullptr;
    }
    // "&Crea" on pre-numbered sheets or numbered by the program; the copy is not shown,
    // whatever answers the other questions.
    void crea(bool blocchi) {
        child<QRadioButton>(blocchi ? "opt_blocco" : "opt_pagbol")->click();
        const auto others = prompts.onAsk;
        prompts.onAsk = [others](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text.endsWith(QLatin1String("Vuoi vederlo adesso?"))) return PromptReply{AnsNo, {}};
            return others ? others(r) : std::nullopt;
        };
        child<QPushButton>("cmd_Create")->click();
        prompts.onAsk = others;
        EXPECT_TRUE(QFile::exists(BollCopyPath(g_PthEser))) << prompts.texts().join(u'\n').toStdString();
    }
    void printLargeCompany(bool byAccount);
    void everyPageOf(const char* code, const char* year);
};

// The pages of a PDF's text (pdftotext puts a form feed after each).
QStringList pagesOf(const QString& pdfText) {
    QStringList pages = pdfText.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The register's number of each page of the copy: the line at the top of the page that holds
// a number alone, under the register's heading line; 0 when a page has none.
QList<int> registerNumbers(const QString& pdfText, const QString& headingLine) {
    QList<int> numbers;
    static const QRegularExpression alone(QStringLiteral("^\\s*(\\d+)\\s*$"));
    for (const QString& page : pagesOf(pdfText)) {
        const QStringList lines = page.split(u'\n');
        int n = 0;
        for (int i = 0; i + 1 < lines.size() && n == 0; ++i)
            if (squeezed(lines[i]) == headingLine)
                if (const QRegularExpressionMatch m = alone.match(lines[i + 1]); m.hasMatch())
                    n = m.captured(1).toInt();
        numbers << n;
    }
    return numbers;
}

// The numbers from `first`, one a page.
QList<int> run(int first, int pages) {
    QList<int> out;
    for (int p = 0; p < pages; ++p) out << first + p;
    return out;
}

// Company 900 (ferlano_sample --conti 5000) with its notes by account or by mastro, printed
// on the register from page 1 of a year with no page printed yet: the register records the
// pages of the copy it prints (its heading lines make it longer than the balance document),
// the window shows them, and the next print of the register starts on the page after. On
// pre-numbered sheets the block gives as many sheets as the copy has pages.
void RegisterPagesTest::printLargeCompany(bool byAccount) {
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    ASSERT_TRUE(openYear(QStringLiteral("900"), QStringLiteral("2025")));
    for (const char* table : {"pagbol", "blocchi", "blcanno"})
        g_cnDitt->execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    makeNotes(byAccount);
    g_LegRap = QStringLiteral("Mario Rossi");
    g_LegQual = QStringLiteral("(Amministratore Unico)");
    const QString bilancio = createDocs(true, true), copy = BollCopyPath(g_PthEser);
    QFile::remove(copy);
    int balancePages = 0;
    pdfText(bilancio, &balancePages);

    ASSERT_TRUE(openReady());
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("1"));
    const QString shown = text("txt_pagine_bilancio");
    crea(false);
    int pages = 0;
    const QString line = RigaIntestazione(QString(), g_Annc).trimmed();
    QString printed = pdfText(copy, &pages);
    // By account the copy's heading lines take a page more than the balance document has.
    if (byAccount) {
        ASSERT_GT(pages, balancePages);
    }
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = 2025")), pages);
    EXPECT_EQ(shown, QString::number(pages)) << "the window shows the pages the register takes";
    EXPECT_EQ(text("txt_pagine_bilancio"), QString::number(pages));
    EXPECT_EQ(registerNumbers(printed, line), run(1, pages));
    closeWindow();

    // The register's next print: from the page after the last one printed (the year's own
    // print forgotten, as the register's next year would find it; a year is recorded once).
    QFile::remove(copy);
    forgetBollPrints();
    ASSERT_TRUE(openReady());
    EXPECT_EQ(text("txt_pagbol"), QString::number(pages + 1));
    crea(false);
    int again = 0;
    printed = pdfText(copy, &again);
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = 2025")), pages + again);
    EXPECT_EQ(registerNumbers(printed, line), run(pages + 1, again));
    closeWindow();

    // Pre-numbered sheets: the block gives as many sheets as its copy has pages.
    QFile::remove(copy);
    forgetBollPrints();
    g_cnDitt->execute(
        QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                       "VALUES ('02', '0', ?, 'Notaio Ferrari', 200, 10)"),
        {QDate(2025, 1, 10)});
    ASSERT_TRUE(openReady());
    child<QRadioButton>("opt_blocco")->click();
    const QString shownSheets = text("txt_pagine_bilancio");
    crea(true);
    int sheets = 0;
    pdfText(copy, &sheets);
    EXPECT_EQ(shownSheets, QString::number(sheets));
    EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), 10 + sheets);
    EXPECT_EQ(number(QStringLiteral("SELECT residuo FROM blocchi")), 200 - sheets);
    EXPECT_EQ(number(QStringLiteral("SELECT pagine FROM blcanno WHERE anno = 2025")), 10 + sheets);
    closeWindow();
    QFile::remove(copy);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'\n').toStdString();
    prompts.clear();
}

// The sample years with two comments written in the word processor (each with a footnote,
// an endnote and a reviewer's remark), the notes by account: every page of Nota.docx, of
// Bilancio.docx and of the register copy carries the document's heading and its number, the
// page of the endnotes included, and the endnotes print their words; the register records
// the copy's pages.
void RegisterPagesTest::everyPageOf(const char* code, const char* year) {
    const QMap<int, QString> tags{{14, QStringLiteral("alfa")}, {15, QStringLiteral("beta")}};
    // The opening's warnings (the cooperative's reclassified data changed since its balance)
    // are read and closed, as the user does.
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.buttons == MsgButtons::OKOnly) return PromptReply{AnsOK, {}};
        return std::nullopt;
    };
    ASSERT_TRUE(openYear(QString::fromLatin1(code), QString::fromLatin1(year)));
    makeNotes(true);
    writtenComments(tags);
    for (int n : tags.keys()) g_QuadNota[n].StaComm = QStringLiteral("WORD");
    g_LegRap = QStringLiteral("Mario Rossi");
    g_LegQual = QStringLiteral("(Amministratore Unico)");
    const QString nota = createDocs(false, true), bilancio = createDocs(true, true);
    const QString copy = BollCopyPath(g_PthEser);
    QFile::remove(copy);
    ASSERT_TRUE(openReady());
    const int start = text("txt_pagbol").toInt();
    const PagbolStart at = cerca_Pagbol(*g_cnDitt, g_Annc.toInt());
    crea(false);
    closeWindow();

    const QMap<QString, QString> pdfs = pdfTexts({nota, bilancio, copy});
    const QString company = squeezed(g_RagSoc);
    const QDate closing(g_Annc.toInt(), 12, 31);
    for (const QString& file : {nota, bilancio, copy}) {
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        const QStringList pages = pagesOf(pdfs.value(file));
        ASSERT_FALSE(pages.isEmpty());
        // The balance document numbers its pages from 1, the copy from the register's page.
        const int first = file == copy ? start : 1;
        for (int p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const QString page = squeezed(pages[p]);
            EXPECT_TRUE(page.contains(company)) << page.toStdString();
            EXPECT_TRUE(page.contains(HeadBila(closing)) || page.contains(HeadNota(closing))) << page.toStdString();
            EXPECT_TRUE(page.contains(g_CFis + QStringLiteral(" / Pagina %1").arg(first + p))) << page.toStdString();
        }
        for (const QString& t : tags)
            EXPECT_EQ(pdfs.value(file).count(QStringLiteral("Nota di chiusura %1.").arg(t)), 1);
        if (file != copy) continue;
        EXPECT_EQ(registerNumbers(pdfs.value(file), RigaIntestazione(at.sInte, g_Annc).simplified()),
                  run(start, int(pages.size())));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = ") + g_Annc),
                  start + int(pages.size()) - 1);
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'\n').toStdString();
    prompts.clear();
}

// The register print of each case on the local archives.
TEST_P(RegisterPagesTest, TheRegisterTakesThePagesOfTheCopyItPrints) {
    FER_USE_SAMPLE(Backend::SQLite);
    const RegisterCase& c = GetParam();
    if (c.kind == RegisterCase::LargeCompany) printLargeCompany(c.byAccount);
    else everyPageOf(c.code, c.year);
}

const RegisterCase kRegisterCases[] = {
    {"LargeCompanyByAccount", RegisterCase::LargeCompany, true, "", ""},
    {"LargeCompanyByMastro", RegisterCase::LargeCompany, false, "", ""},
    {"EveryPageOf2003", RegisterCase::EveryPage, false, "001", "2003"},
    {"EveryPageOf2025", RegisterCase::EveryPage, false, "001", "2025"},
    {"EveryPageOfTheCooperativesYear", RegisterCase::EveryPage, false, "002", "2004"},
};
INSTANTIATE_TEST_SUITE_P(Archivi, RegisterPagesTest, ::testing::ValuesIn(kRegisterCases),
                         [](const ::testing::TestParamInfo<RegisterCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace fer::test
