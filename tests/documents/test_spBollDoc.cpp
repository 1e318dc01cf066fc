// The register copy of the balance document: the heading line, the page numbering from the
// start page, the linked headers and footers, read back in the XML and in LibreOffice's PDF.
#include "BollFixture.h"
#include "support/DocCheck.h"

#include "documents/spBollDoc.h"
#include "platform/doc/Document.h"
#include "types/AppError.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace fer::test {
namespace {

// Form feeds separate the pages in the extracted text. Dropping empty parts removes the piece
// after a closing form feed, so the list size can be checked as a page count; a page with no text
// between two form feeds would go uncounted too.
QStringList pdfPages(const QString& file) {
    return pdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// The line has a fixed width of 110 characters. The longest case fills it exactly: 104 of the
// heading's 130 characters, one space and the five of "2004/". "Ditta Alfa 2004/" takes 16, so 94
// blanks follow.
TEST(BollDoc, HeadingLine) {
    struct Case {
        const char* name;
        QString sInte, anno, expectedStart;
    } cases[] = {
        {"a short heading", QStringLiteral("Ditta Alfa"), QStringLiteral("2004"), QStringLiteral("Ditta Alfa 2004/")},
        {"no heading", QString(), QStringLiteral(" 2004 "), QStringLiteral(" 2004/")},
        {"a long heading keeps 104 characters", QString(130, u'x'), QStringLiteral("2004"),
         QString(104, u'x') + QStringLiteral(" 2004/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = RigaIntestazione(c.sInte, c.anno);
        EXPECT_EQ(line.size(), 110);
        // Trimming both sides shows that only blanks pad the line; the startsWith check then pins
        // the leading part, including the space that stays in front of the year when there is no
        // heading.
        EXPECT_EQ(line.trimmed(), c.expectedStart.trimmed());
        EXPECT_TRUE(line.startsWith(c.expectedStart));
    }
}

TEST(BollDoc, NumberedFromTheStartPage) {
    QTemporaryDir dir;
    writeBilancio(dir.path());
    // The bytes are read inside a lambda so that the file is closed again before the register copy
    // is made from it.
    const QByteArray before = [&] {
        QFile f(BollBilancioPath(dir.path()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    int steps = 0;
    Bilancio_Pagbol(dir.path(), 37, QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("2004"), [&] { ++steps; });
    EXPECT_GT(steps, 0);
    const QString copy = BollCopyPath(dir.path());
    ASSERT_TRUE(QFile::exists(copy));
    {
        QFile f(BollBilancioPath(dir.path()));
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before) << "Bilancio.docx is left as it was";
    }
    auto body = partXml(copy, "word/document.xml");
    EXPECT_EQ(value(*body, "(//w:sectPr)[1]/w:pgNumType/@w:start"), "37");
    const std::string line = RigaIntestazione(QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("2004")).toStdString();
    doc::Document d = doc::Document::open(copy, true);
    // Both sections must open with the heading line. The header's earlier text is still there,
    // pushed down to the third line.
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const QStringList lines = d.storyText(s, doc::Story::Header).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0].toStdString(), line);
        EXPECT_TRUE(lines[2].startsWith(s == 0 ? QStringLiteral("Tessitura Brianza S.p.A.") : QStringLiteral("Nota integrativa")));
    }

    const QStringList pages = pdfPages(copy);
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Tessitura Brianza S.p.A. 2004/")));
        // The number must end its line, and the word boundary keeps 37 from matching inside 137.
        // Expecting 37, 38 and 39 across the two sections also shows that the second section does
        // not restart the count.
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("\\b%1\\s*\\n").arg(37 + p))));
    }
    EXPECT_TRUE(pages[0].contains(QStringLiteral("C.F. ") + kBollCf + QStringLiteral(" / Pagina")));
}

TEST(BollDoc, PrenumberedSheetsLinkHeadersAndDropThePageWords) {
    QTemporaryDir dir;
    writeBilancio(dir.path());
    EXPECT_TRUE(Bilancio_Blocchi(dir.path(), kBollCf));
    const QString copy = BollCopyPath(dir.path());
    doc::Document d = doc::Document::open(copy, true);
    // Sections count from 0, so this asks whether the second section takes its header from the
    // first.
    EXPECT_TRUE(d.isLinkedToPrevious(1, doc::Story::Header));
    EXPECT_TRUE(d.isLinkedToPrevious(1, doc::Story::Footer));
    const QStringList pages = pdfPages(copy);
    ASSERT_EQ(pages.size(), 3);
    for (const QString& page : pages) {
        EXPECT_TRUE(page.contains(QStringLiteral("Tessitura Brianza S.p.A.")));
        EXPECT_TRUE(page.contains(QStringLiteral("C.F. ") + kBollCf));
        // The \s* also spans line breaks, so a digit opening the line after the code would fail
        // the check too.
        EXPECT_FALSE(page.contains(QRegularExpression(kBollCf + QStringLiteral("\\s*\\d")))) << "no page number at the code";
        EXPECT_FALSE(page.contains(QStringLiteral("Pagina")));
    }
}

// A cover page in a section before INIZ_BILA keeps its header and is not numbered: the
// register's pages start at the balance.
TEST(BollDoc, CoverBeforeTheBalanceIsLeftAlone) {
    QTemporaryDir dir;
    writeBilancio(dir.path(), true, true);
    Bilancio_Pagbol(dir.path(), 41, QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("2025"));
    const QString copy = BollCopyPath(dir.path());
    auto body = partXml(copy, "word/document.xml");
    // An empty value means the cover's section has no start number; the 41 belongs to the second
    // section, where the balance begins.
    EXPECT_EQ(value(*body, "(//w:sectPr)[1]/w:pgNumType/@w:start"), "");
    EXPECT_EQ(value(*body, "(//w:sectPr)[2]/w:pgNumType/@w:start"), "41");
    {
        doc::Document d = doc::Document::open(copy, true);
        EXPECT_EQ(d.storyText(0, doc::Story::Header), QStringLiteral("Copertina"));
        EXPECT_EQ(d.storyText(1, doc::Story::Header).section(QLatin1Char('\n'), 0, 0),
                  RigaIntestazione(QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("2025")));
    }
    const QStringList pages = pdfPages(copy);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("2025/")));
    for (int p = 1; p < 4; ++p) {
        SCOPED_TRACE(p);
        // Page index 0 is the cover, so index 1 carries 41 and index 3 carries 43.
        EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("\\b%1\\s*\\n").arg(40 + p))));
    }
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Tessitura Brianza S.p.A. 2025/")));

    // The numbered copy has the same path, so it is removed first: the link checks below can then
    // only read what Bilancio_Blocchi wrote.
    QFile::remove(copy);
    EXPECT_TRUE(Bilancio_Blocchi(dir.path(), kBollCf));
    doc::Document d = doc::Document::open(copy, true);
    EXPECT_FALSE(d.isLinkedToPrevious(1, doc::Story::Header)) << "the balance keeps its own header, not the cover's";
    // The chain starts at the balance: section 2 follows section 1, and linking section 1 as well
    // would bring the cover's header onto the register's pages.
    EXPECT_TRUE(d.isLinkedToPrevious(2, doc::Story::Header));
    EXPECT_TRUE(d.isLinkedToPrevious(2, doc::Story::Footer));
}

// The two functions treat a document without the bookmark differently: Bilancio_Blocchi returns
// false and still leaves a copy, while Bilancio_Pagbol throws and leaves none.
TEST(BollDoc, MissingBookmark) {
    QTemporaryDir dir;
    writeBilancio(dir.path(), false);
    EXPECT_FALSE(Bilancio_Blocchi(dir.path(), kBollCf));
    EXPECT_TRUE(QFile::exists(BollCopyPath(dir.path())));
    // Without this removal the last check would find the copy left by Bilancio_Blocchi.
    QFile::remove(BollCopyPath(dir.path()));
    EXPECT_THROW(Bilancio_Pagbol(dir.path(), 1, QString(), QStringLiteral("2004")), AppError);
    EXPECT_FALSE(QFile::exists(BollCopyPath(dir.path())));
}

} // namespace
} // namespace fer::test
