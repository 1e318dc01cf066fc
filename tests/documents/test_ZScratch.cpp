/*
 * Makes the balance document alone, without the notes, for two sample years on SQLite, and leaves
 * a copy and its extracted text in a fixed folder outside the archive; it checks only that each
 * year opens and each run ends as Done.
 */
#include "DocumentsFixture.h"
#include "support/DocCheck.h"
#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "documents/spBilaDoc.h"
#include <QFile>
namespace fer::test {
namespace {
class ScratchDocs : public DocumentsTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, ScratchDocs, ::testing::Values(Backend::SQLite), backendName);
TEST_P(ScratchDocs, Dump) {
    FER_USE_SAMPLE(GetParam());
    copyTemplates();
    // The output files are named by company code alone, so two cases with the same code would
    // overwrite each other.
    for (auto [code, year] : {std::pair{"001", "2025"}, std::pair{"002", "2004"}}) {
        ASSERT_TRUE(openYear(QString::fromLatin1(code), QString::fromLatin1(year)));
        BilDOptions o; o.fBila = true; o.fNota = false; o.dBila = QDate(g_Annc.toInt(), 12, 31);
        BilaTotals t;
        ASSERT_EQ(CreaDocs(o, {}, t), BilDEnd::Done);
        const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
        // QFile::copy refuses to replace an existing file, so the copy of an earlier run has to go
        // first.
        QFile::remove(QStringLiteral("/tmp/hround/%1.docx").arg(QString::fromLatin1(code)));
        QFile::copy(path, QStringLiteral("/tmp/hround/%1.docx").arg(QString::fromLatin1(code)));
        QFile f(QStringLiteral("/tmp/hround/%1.txt").arg(QString::fromLatin1(code)));
        f.open(QIODevice::WriteOnly);
        f.write(pdfText(path).toUtf8());
    }
}
}
}
