// The table documents of the notes: the generation run of a section (documents written,
// kept, replaced, refused), the layouts read back cell by cell, the opening for reading,
// and every document written opened by LibreOffice.
#include "../company/CompanyFixture.h"
#include "support/DocCheck.h"

#include "common/Conversions.h"
#include "notes_docs/ProsProgress.h"
#include "notes_docs/spGenePros.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "shell/frmProg.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"

#include <QProgressBar>
#include <QPushButton>

namespace fer::test {
namespace {

using doc::CellRef;
using doc::Document;

class ProsDocsTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        // The table templates of the build's program folder.
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : build.entryList({QStringLiteral("pros*.dotx")}, QDir::Files))
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
        hooks.show = [this](const QString& path) {
            shown << QFileInfo(path).fileName();
            return true;
        };
    }
    // The sample company 001 and its year.
    bool openYear(const QString& year = QStringLiteral("2004")) {
        QString name;
        return OpenDitt(QStringLiteral("001"), name, year);
    }
    QStringList documentsOf(int quadro) const {
        return QDir(g_PthEser).entryList({TablesDocumentPattern(quadro)}, QDir::Files, QDir::Name);
    }
    QString path(const QString& name) const { return QDir(g_PthEser).filePath(name); }
    // The cell texts of a document's first table, row by row, cells joined by "|".
    QStringList rowsOf(const QString& name) const {
        Document d = Document::open(path(name), true);
        QStringList out;
        for (int r = 0; r < d.rowCount(0); ++r) {
            QStringList cells;
            for (int c = 0; c < d.cellCount(0, r); ++c) cells << d.cellText({0, r, c});
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    void rows(int quadro, int prospetto, const QStringList& lines) {
        g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = ? AND quadro = ? AND prospetto = ?"),
                          {g_Annc.toInt(), quadro, prospetto});
        for (const QString& line : lines) {
            // sub;des_subprospetto;riga;des_riga;imp1..imp7
            const QStringList f = line.split(QLatin1Char(';'));
            QVariantList v{g_Annc.toInt(), quadro, prospetto, QStringLiteral("TITOLO %1.%2").arg(quadro).arg(prospetto),
                           f[0].toInt(), f[1], f[2].toInt(), f[3]};
            for (int k = 0; k < 7; ++k) v << (4 + k < f.size() ? f[4 + k] : QStringLiteral("0"));
            g_cnDitt->execute(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                                             "des_subprospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              v);
        }
    }
    ProsRunHooks hooks;
    QStringList shown;
};

INSTANTIATE_TEST_SUITE_P(Archivi, ProsDocsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(ProsDocsTest, TheSampleSectionsGiveTheirDocuments) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    struct Case {
        int quadro;
        QStringList names;
    } cases[] = {
        {3, {"pros030100.docx", "pros030200.docx"}},
        {5, {"pros050100.docx"}},
        {6, {"pros060100.docx"}},
        {14, {"pros140801.docx", "pros140802.docx"}},
        {15, {"pros150901.docx", "pros150902.docx"}},
        {16, {"pros160101.docx", "pros160102.docx"}},
        {19, {"pros190101.docx"}},
    };
    QStringList all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadro);
        shown.clear();
        const ProsRunResult r = GeneraProspetti(c.quadro, hooks);
        EXPECT_EQ(r.outcome, ProsRunOutcome::Written);
        EXPECT_EQ(r.written, c.names);
        EXPECT_EQ(documentsOf(c.quadro), c.names);
        EXPECT_TRUE(r.statusWord);
        EXPECT_EQ(g_QuadNota[c.quadro].StaPros, QStringLiteral("WORD"));
        EXPECT_EQ(shown, c.names) << "opened for reading at the end";
        for (const QString& n : c.names) all << path(n);
    }
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    // No file of the run is left beside the documents.
    EXPECT_EQ(QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), all.size());

    // Layout B: the fixed-asset lines that carry an amount.
    EXPECT_EQ(rowsOf(QStringLiteral("pros030100.docx")),
              (QStringList{"Immobilizzazioni immateriali", "Descrizione|Importo", "Costo Storico|48.500",
                           "Ammortamenti  esercizi precedenti|31.400", "VALORE NETTO INIZIO ESERCIZIO|17.100",
                           "Ammortamenti dell'esercizio|9.700", "SALDO ESERCIZIO CORRENTE|7.400"}));
    // Layout C: the inventories movement.
    EXPECT_EQ(rowsOf(QStringLiteral("pros050100.docx")).mid(2, 1), QStringList{"Esistenze Iniziali dell'Esercizio|526.500"});
    EXPECT_TRUE(rowsOf(QStringLiteral("pros050100.docx")).last().startsWith(QStringLiteral("Rimanenze Finali dell'Esercizio|")));
    // Layout E: balances, maturities, the rounding in the last column, the totals.
    EXPECT_EQ(rowsOf(QStringLiteral("pros060100.docx")),
              (QStringList{"CREDITI DELL'ATTIVO CIRCOL.||Saldo Iniziale|Saldo Finale|Variazioni", "955.468|1.009.570|54.102", "",
                           "Il saldo è così suddiviso secondo le scadenze:",
                           "|Entro Esercizio Successivo|Oltre Esercizio Successivo|Oltre 5 anni|Totale",
                           "verso clienti|1.009.569|0|0|1.009.569", "Arrotondamenti +/- Euro||||1",
                           "T O T A L I|1.009.569|0|0|1.009.570"}));

    if (qEnvironmentVariableIsSet("FER_KEEP_DOCS"))
        for (const QString& f : all) QFile::copy(f, QDir(qEnvironmentVariable("FER_KEEP_DOCS")).filePath(QFileInfo(f).fileName()));
    const QMap<QString, QString> pdf = pdfTexts(all);
    EXPECT_EQ(pdf.size(), all.size());
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros060100.docx")))).contains(QStringLiteral("TOTALI1.009.56900")));
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros190101.docx")))).contains(QStringLiteral("LEASING")));
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros140802.docx")))).contains(QStringLiteral("TOTALE")));
}

} // namespace
} // namespace fer::test
