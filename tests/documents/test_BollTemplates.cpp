// The register copies of the sample balance documents, made from the templates the program
// ships (BILANCEE for 001/2025, BILACOMP for 002/2004), read back page by page in
// LibreOffice's PDF: the tax code of every footer stands whole, with the register's page
// number apart from it or, on pre-numbered sheets, with no page number at all.
#include "DocumentsFixture.h"
#include "support/DocCheck.h"

#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "documents/spBollDoc.h"

#include <QRegularExpression>

namespace fer::test {
namespace {

// A company's year printed on the register: its code, year, tax code and form.
struct FooterCase {
    const char *ditta, *anno, *cf, *form;
};

class BollTemplatesTest : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    static QStringList pages(const QString& file) { return pdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts); }
    // The footers of the year's balance and of its register copies, page by page.
    void footers(const FooterCase& c);
};
INSTANTIATE_TEST_SUITE_P(Archivi, BollTemplatesTest, ::testing::Values(Backend::SQLite), backendName);

void BollTemplatesTest::footers(const FooterCase& c) {
    SCOPED_TRACE(QStringLiteral("%1/%2").arg(QLatin1String(c.ditta), QLatin1String(c.anno)).toStdString());
    ASSERT_TRUE(openYear(QString::fromLatin1(c.ditta), QString::fromLatin1(c.anno)));
    ASSERT_EQ(g_CFis.trimmed(), QString::fromLatin1(c.cf));
    if (*c.form) {
        ASSERT_EQ(g_Forma, QString::fromLatin1(c.form));
    }
    BilDOptions o;
    o.fBila = true;
    o.fNota = false;
    o.dBila = QDate(g_Annc.toInt(), 12, 31);
    BilaTotals totals;
    ASSERT_EQ(CreaDocs(o, {}, totals), BilDEnd::Done)
        << prompts.texts().join(QLatin1Char('\n')).toStdString();
    const QString cf = QString::fromLatin1(c.cf);
    const QRegularExpression glued(cf + QStringLiteral("\\s*\\d"));
    const QStringList balance = pages(BollBilancioPath(g_PthEser));
    ASSERT_GE(balance.size(), 2);
    EXPECT_TRUE(balance[0].contains(
        QRegularExpression(cf + QStringLiteral(" / Pagina 1\\s*$"), QRegularExpression::MultilineOption)));

    // Pre-numbered sheets: the code alone, page after page.
    Bilancio_Blocchi(g_PthEser, g_CFis);
    const QStringList sheets = pages(BollCopyPath(g_PthEser));
    EXPECT_EQ(sheets.size(), balance.size());
    for (int p = 0; p < sheets.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(sheets[p].contains(cf));
        EXPECT_FALSE(sheets[p].contains(glued)) << sheets[p].right(300).toStdString();
        EXPECT_FALSE(sheets[p].contains(QStringLiteral("Pagina")));
    }

    // The register's own numbering from page 41: "… / Pagina 41" and on.
    Bilancio_Pagbol(g_PthEser, 41, QStringLiteral("Registro"), g_Annc);
    const QStringList numbered = pages(BollCopyPath(g_PthEser));
    EXPECT_EQ(numbered.size(), balance.size());
    for (int p = 0; p < numbered.size(); ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(numbered[p].contains(QRegularExpression(
            cf + QStringLiteral(" / Pagina %1\\s*$").arg(41 + p), QRegularExpression::MultilineOption)))
            << numbered[p].right(300).toStdString();
    }
}

TEST_P(BollTemplatesTest, TheTaxCodeOfTheFootersStandsWhole) {
    FER_USE_SAMPLE(GetParam());
    footers({"001", "2025", "02345670968", ""}); // BILANCEE
}

TEST_P(BollTemplatesTest, TheTaxCodeOfTheAbridgedCompactFootersStandsWhole) {
    FER_USE_SAMPLE(GetParam());
    footers({"002", "2004", "01987650372", "C"}); // BILACOMP: abridged, compact form
}

} // namespace
} // namespace fer::test
