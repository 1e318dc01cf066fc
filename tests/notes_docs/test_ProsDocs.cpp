// The table documents of the notes: the generation run of a section (documents written,
// kept, replaced, refused), the layouts read back cell by cell, the opening for reading,
// and every document written opened by LibreOffice.
#include "NotesDocsFixture.h"
#include "support/DiskCallsLog.h"
#include "support/DocCheck.h"

#include "chart/WholeUnits.h"
#include "common/Conversions.h"
#include "generator/Sample.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/ProsProgress.h"
#include "notes_docs/spGenePros.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "shell/frmProg.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace fer::test {
namespace {

using doc::CellRef;
using doc::Document;

struct EquityCase;

class ProsDocsTest : public NotesDocsTest, public ShownDocuments {
protected:
    // The sample company 001 and its year.
    bool openYear(const QString& year = QStringLiteral("2004")) {
        QString name;
        return OpenDitt(QStringLiteral("001"), name, year);
    }
    QStringList documentsOf(int quadro) const {
        return QDir(g_PthEser).entryList({TablesDocumentPattern(quadro)}, QDir::Files, QDir::Name);
    }
    QString path(const QString& name) const { return QDir(g_PthEser).filePath(name); }
    // The section computed by account: "Vuoi solo TOTALI per mastro?" answered No (Yes when
    // `byMastro`), every other question by its default; false when the computation did not end.
    bool computeByAccount(int quadro, bool byMastro = false) {
        prompts.onAsk = [byMastro](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == QLatin1String("Vuoi solo TOTALI per mastro?")) return PromptReply{byMastro ? AnsYes : AnsNo, {}};
            if (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel)
                return PromptReply{r.defaultButton == MsgDefault::Second ? AnsNo : AnsYes, {}};
            return PromptReply{AnsOK, {}};
        };
        const bool done = ElabQuad(quadro);
        prompts.onAsk = nullptr;
        prompts.clear();
        return done;
    }
    // The cell texts of a document's first table, row by row, cells trimmed and joined by "|".
    QStringList rowsOf(const QString& name) const {
        Document d = Document::open(path(name), true);
        QStringList out;
        for (int r = 0; r < d.rowCount(0); ++r) {
            QStringList cells;
            for (int c = 0; c < d.cellCount(0, r); ++c) cells << d.cellText({0, r, c}).trimmed();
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
    void checkEquityTable(const EquityCase& y);
};

// The documents of section 3 of the sample's 2004: the intangible fixed assets and their two
// items, the tangible ones and their four.
const QStringList kFixedAssetDocuments{"pros030100.docx", "pros030200.docx", "pros030300.docx", "pros030400.docx",
                                       "pros030500.docx", "pros030600.docx", "pros030700.docx", "pros030800.docx"};

INSTANTIATE_TEST_SUITE_P(Archivi, ProsDocsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(ProsDocsTest, TheSampleSectionsGiveTheirDocuments) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    struct Case {
        int quadro;
        QStringList names;
    } cases[] = {
        {3, kFixedAssetDocuments},
        {5, {"pros050100.docx"}},
        {6, {"pros060100.docx"}},
        {14, {"pros140100.docx", "pros140801.docx", "pros140802.docx", "pros140901.docx", "pros140902.docx"}},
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

    // Layout B: the fixed-asset lines that carry an amount (the sample's stored texts, whose
    // backticks show as apostrophes).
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
                           "verso clienti|1.009.569|0|0|1.009.569", "Arrotondamenti +/- Euro|1|||1",
                           "T O T A L I|1.009.570|0|0|1.009.570"}));

    const QMap<QString, QString> pdf = pdfTexts(all);
    EXPECT_EQ(pdf.size(), all.size());
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros060100.docx")))).contains(QStringLiteral("TOTALI1.009.57000")));
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros190101.docx")))).contains(QStringLiteral("LEASING")));
    EXPECT_TRUE(compact(pdf.value(path(QStringLiteral("pros140802.docx")))).contains(QStringLiteral("TOTALE")));
}

// The sections whose movements the accountant types, computed as a new user computes them
// ("Lettura saldi Nota Integrativa Precedenti?" answered Yes, the other questions confirmed)
// and printed, on the years of the sample whose balance changes there: no warning of a
// rounding beyond 5, no printed rounding beyond 5, and the movements on the page (read back
// through LibreOffice).
TEST_P(ProsDocsTest, TheTypedMovementsSquareTheSampleTables) {
    FER_USE_SAMPLE(GetParam());
    struct Case {
        const char* year;
        QStringList printed; // figures of the movements, as the pages show them
    } cases[] = {
        {"2004", {"1.922.623", "1.885.623", "4.500", "42.500", "14.900"}},
        {"2025", {"3.887.030", "3.855.530", "12.600", "78.200", "32.700"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        ASSERT_TRUE(openYear(QString::fromLatin1(c.year)));
        prompts.clear();
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == QLatin1String("Lettura saldi Nota Integrativa Precedenti?")) return PromptReply{AnsYes, {}};
            if (r.buttons == MsgButtons::YesNo)
                return PromptReply{r.defaultButton == MsgDefault::Second ? AnsNo : AnsYes, {}};
            return PromptReply{AnsOK, {}};
        };
        QStringList all;
        for (const int q : {5, 7, 10, 11}) {
            ASSERT_TRUE(ElabQuad(qint16(q))) << q;
            ASSERT_EQ(GeneraProspetti(q, hooks).outcome, ProsRunOutcome::Written) << q;
            for (const QString& n : documentsOf(q)) {
                all << path(n);
                for (const QString& row : rowsOf(n)) {
                    if (!row.startsWith(QStringLiteral("Arrotondamenti"))) continue;
                    for (const QString& cell : row.split(QLatin1Char('|')).mid(1))
                        EXPECT_LE(std::abs(QString(cell).remove(QLatin1Char('.')).toLongLong()), 5)
                            << n.toStdString() << ": " << row.toStdString();
                }
            }
        }
        prompts.onAsk = nullptr;
        EXPECT_EQ(prompts.texts().filter(QStringLiteral("Arrotondamento Euro > 5")), QStringList());
        const QMap<QString, QString> pdf = pdfTexts(all);
        QString pages;
        for (const QString& f : all) pages += pdf.value(f) + QLatin1Char('\n');
        for (const QString& figure : c.printed) EXPECT_TRUE(pages.contains(figure)) << figure.toStdString();
    }
}

QByteArray bytes(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& file, const QByteArray& data) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A line stored with a backtick for its apostrophe, as the computation stores it, is printed
// with the apostrophe.
TEST_P(ProsDocsTest, AStoredBacktickIsPrintedAsAnApostrophe) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    g_cnDitt->execute(QStringLiteral("UPDATE notaimp SET des_riga = ? WHERE anno = 2004 AND quadro = 3 AND prospetto = 1 "
                                     "AND riga = 8"),
                      {QStringLiteral("Ammortamenti dell`esercizio")});
    ASSERT_EQ(GeneraProspetti(3, hooks).outcome, ProsRunOutcome::Written);
    EXPECT_TRUE(rowsOf(QStringLiteral("pros030100.docx")).contains(QStringLiteral("Ammortamenti dell'esercizio|9.700")));
    const QString pdf = squeezed(pdfText(path(QStringLiteral("pros030100.docx"))));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Ammortamenti dell'esercizio 9.700"))) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(u'`')) << pdf.toStdString();
}

TEST_P(ProsDocsTest, DocumentsOfAnEarlierRunAreReplacedOnlyWhenTheUserAgrees) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    QDir().mkpath(g_PthEser);
    // An old document of a table still stored, and one of a table no longer stored.
    writeFile(path(QStringLiteral("pros030100.docx")), "vecchio");
    writeFile(path(QStringLiteral("pros039900.docx")), "superato");
    const QString question = QStringLiteral("I Documenti relativi ai prospetti\n(") + path(QStringLiteral("pros03*.docx")) +
                             QStringLiteral(")\nsono già esistenti.\n\nSovrascrivo i file già esistenti?");
    for (MsgAnswer a : {AnsNo, AnsCancel}) {
        prompts.clear();
        prompts.answer(a);
        g_QuadNota[3].StaPros = QStringLiteral("OK");
        const ProsRunResult r = GeneraProspetti(3, hooks);
        EXPECT_EQ(r.outcome, ProsRunOutcome::Kept);
        EXPECT_TRUE(r.statusWord);
        EXPECT_EQ(g_QuadNota[3].StaPros, QStringLiteral("WORD"));
        EXPECT_EQ(prompts.texts(), QStringList{question});
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Generazione Prospetti."));
        EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Question);
        EXPECT_EQ(bytes(path(QStringLiteral("pros030100.docx"))), QByteArray("vecchio"));
        EXPECT_TRUE(shown.isEmpty()) << "nothing is opened";
    }
    // A link to nothing where a new document goes: replaced by the document, never written
    // through (nothing is made where it points).
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("altro.docx"));
    ASSERT_TRUE(QFile::link(target, path(QStringLiteral("pros030200.docx"))));
    prompts.clear();
    prompts.answer(AnsYes);
    DiskCallsLog disk;
    const ProsRunResult r = GeneraProspetti(3, hooks);
    EXPECT_EQ(r.outcome, ProsRunOutcome::Written);
    EXPECT_EQ(documentsOf(3), kFixedAssetDocuments) << "the stale document is gone";
    EXPECT_EQ(shown, documentsOf(3));
    for (const QString& name : documentsOf(3)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(disk.writtenDurably(path(name)));
        EXPECT_FALSE(QFileInfo(path(name)).isSymLink());
    }
    EXPECT_FALSE(QFileInfo::exists(target)) << "written through the link";
    EXPECT_EQ(prompts.unexpected(), 0);
    EXPECT_EQ(rowsOf(QStringLiteral("pros030100.docx")).first(), QStringLiteral("Immobilizzazioni immateriali"));
}

TEST_P(ProsDocsTest, NoTablesAndTheReclassificationSourceWriteNothing) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    EXPECT_EQ(GeneraProspetti(13, hooks).outcome, ProsRunOutcome::NoTables);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Non ho trovato dati da elaborare"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Generazione prospetti."));
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Information);

    // Source "W": the tables are those of the reclassification archive, nothing is written,
    // the user is told, the documents there are opened.
    ASSERT_EQ(GeneraProspetti(3, hooks).outcome, ProsRunOutcome::Written);
    g_cnDitt->execute(QStringLiteral("DELETE FROM tempcee2 WHERE anno = 2004 AND quadro = 3"));
    g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, quadro, prospetto, riga) "
                                     "VALUES (2004, '1', '010200002', 3, 2, 1)"));
    g_fRic = QStringLiteral("W");
    const QByteArray before = bytes(path(QStringLiteral("pros030200.docx")));
    prompts.clear();
    shown.clear();
    prompts.answer(AnsYes);
    const ProsRunResult r = GeneraProspetti(3, hooks);
    EXPECT_EQ(r.outcome, ProsRunOutcome::SourceW);
    EXPECT_TRUE(r.written.isEmpty());
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.texts()[1], QStringLiteral("Con i dati presi dall'archivio di riclassificazione i documenti dei "
                                                 "prospetti non vengono generati."));
    EXPECT_EQ(bytes(path(QStringLiteral("pros030200.docx"))), before);
    EXPECT_EQ(shown, QStringList{QStringLiteral("pros030200.docx")}) << "only the archive's tables";
}

TEST_P(ProsDocsTest, AFailedRunLeavesTheDocumentsAsTheyWere) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    ASSERT_EQ(GeneraProspetti(6, hooks).outcome, ProsRunOutcome::Written);
    const QByteArray before = bytes(path(QStringLiteral("pros060100.docx")));
    ASSERT_TRUE(QFile::remove(QDir(home()).filePath(QStringLiteral("pros0600.dotx"))));
    prompts.clear();
    shown.clear();
    prompts.answer(AnsYes);
    const ProsRunResult r = GeneraProspetti(6, hooks);
    EXPECT_EQ(r.outcome, ProsRunOutcome::Failed);
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(prompts.texts()[1].startsWith(QStringLiteral("Generazione dei prospetti non riuscita:\nIl modello "
                                                             "pros0600.dotx non si trova nella cartella del programma")))
        << prompts.texts()[1].toStdString();
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(bytes(path(QStringLiteral("pros060100.docx"))), before);
    EXPECT_EQ(QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("pros060100.docx")});
    EXPECT_TRUE(shown.isEmpty());

    // A damaged template says so too.
    writeFile(QDir(home()).filePath(QStringLiteral("pros0600.dotx")), "rotto");
    prompts.clear();
    prompts.answer(AnsYes);
    EXPECT_EQ(GeneraProspetti(6, hooks).outcome, ProsRunOutcome::Failed);
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(prompts.texts()[1].contains(QStringLiteral("non è leggibile"))) << prompts.texts()[1].toStdString();
    EXPECT_EQ(bytes(path(QStringLiteral("pros060100.docx"))), before);
}

TEST_P(ProsDocsTest, CancelInTheProgressWindowStopsTheRun) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    ProsRunHooks h = ProsProgressHooks();
    const auto step = h.progressStep;
    QStringList captions;
    h.progressStep = [&](int v) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmProg*>(w)) {
                captions << f->lblProg()->text();
                if (v == 2) click(f, QStringLiteral("cmdAnnu"));
            }
        return step(v);
    };
    h.show = hooks.show;
    const ProsRunResult r = GeneraProspetti(3, h);
    EXPECT_EQ(r.outcome, ProsRunOutcome::Cancelled);
    EXPECT_EQ(captions, (QStringList{"Generazione prospetto in corso ...", "Generazione prospetto in corso ..."}));
    EXPECT_TRUE(documentsOf(3).isEmpty());
    EXPECT_EQ(QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_TRUE(shown.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<frmProg*>(w), nullptr);
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(ProsDocsTest, OpeningTakesDocumentsZeroToFiftyOfEveryListedTable) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    rows(14, 0, {"0;;1;x;1"});
    rows(14, 1, {}); // table 1 no longer stored
    QDir().mkpath(g_PthEser);
    for (const char* f : {"pros140000.docx", "pros140100.docx", "pros140802.docx", "pros140801.docx", "pros140850.docx",
                          "pros140851.docx", "pros149900.docx"})
        writeFile(path(QString::fromLatin1(f)), "x");
    const QStringList opened = ApriPros(14, hooks);
    EXPECT_EQ(shown, (QStringList{"pros140000.docx", "pros140801.docx", "pros140802.docx", "pros140850.docx"}));
    EXPECT_EQ(opened.size(), 4);
    // Table 1 of section 14 is not stored: its document is not opened.
    // Years up to 2003 use the section numbers of those years (14 is 13).
    g_Annc = QStringLiteral("2003");
    EXPECT_EQ(TableDocumentName(14, 8, 1), QStringLiteral("pros130801.docx"));
    EXPECT_EQ(TableDocumentName(15, 9, 0), QStringLiteral("pros140900.docx"));
    EXPECT_EQ(TableDocumentName(3, 1, 0), QStringLiteral("pros030100.docx"));
}

TEST_P(ProsDocsTest, LayoutsReadBackCellByCell) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    struct Case {
        const char* name;
        int quadro, prospetto;
        QStringList table;
        QString document;
        QStringList expected; // rows of the document's table; a row "…" stands for the rows not compared
    } cases[] = {
        {"C with fewer than seven rows ends with a zero stock",
         5, 1, {"0;;1;Iniziali;100", "0;;2;Acquisti;50", "0;;3;Trasferimenti;0"}, "pros050100.docx",
         {"TITOLO 5.1", "Descrizione|Importo", "Esistenze Iniziali dell'Esercizio|100",
          "Acquisti e Costi di Produzione|50", "Rimanenze Finali dell'Esercizio|0"}},
        {"C with the difference the table keeps in its row 6 (no rounding row 151)",
         5, 1, {"0;;1;Iniziali;100", "0;;2;Acquisti;50", "0;;4;Venduto;30", "0;;6;Arrotondamenti;-3",
                "0;;7;Finali;117"},
         "pros050100.docx",
         {"TITOLO 5.1", "Descrizione|Importo", "Esistenze Iniziali dell'Esercizio|100",
          "Acquisti e Costi di Produzione|50", "Costo del Venduto|30", "Arrotondamenti +/- Euro|-3",
          "Rimanenze Finali dell'Esercizio|117"}},
        {"D with the rounding line",
         10, 1, {"0;;1;Saldo;1000", "0;;3;Utilizzo;200", "0;;5;Saldo finale;801", "0;;151;Arr;0;0;0;0;0;1;0"},
         "pros100100.docx",
         {"TITOLO 10.1", "Descrizione|Importo", "Saldo Esercizio Precedente|1.000", "Decremento per utilizzo|200",
          "Arrotondamenti +/- Euro|1", "Saldo dell'Esercizio|801"}},
        {"E of section 7: no caption without a final balance, zeros of a colon row blank",
         7, 1, {"0;;1;Saldo;10;0;-10", "0;;2;Partecipazioni:;0;0;0;0;0;0;0", "0;;3;in imprese controllate;0;0;0;10;0;0;0"},
         "pros070100.docx",
         {"TITOLO 7.1||Saldo Iniziale|Saldo Finale|Variazioni", "10|0|-10", "", "",
          "|Saldo Iniziale|Incrementi|Decrementi|Saldo Finale", "Saldo|0|0|0|0", "Partecipazioni:||||",
          "in imprese controllate|10|0|0|0", "T O T A L I|10|0|0|0"}},
        {"E of section 7: the rounding with the increases or the decreases by its sign",
         7, 1, {"0;;1;altri titoli;85;83;-2;85;0;0;85", "0;;151;Arr;0;0;0;0;0;-2;0"}, "pros070100.docx",
         {"TITOLO 7.1||Saldo Iniziale|Saldo Finale|Variazioni", "85|83|-2", "", "Il saldo è così dettagliato:",
          "|Saldo Iniziale|Incrementi|Decrementi|Saldo Finale", "altri titoli|85|0|0|85",
          "Arrotondamenti +/- Euro|||2|-2", "T O T A L I|85|0|2|83"}},
        {"F one amount per row with its total",
         12, 2, {"0;;1;Italia;300", "0;;2;Estero;-100"}, "pros120200.docx",
         {"TITOLO 12.2|DEBITI", "Italia|300", "Estero|-100", "T O T A L I|200"}},
        {"G of section 15: the rounding counts in the third total",
         15, 1, {"0;;1;Ricavi;100;120;20", "0;;2;Vendite;0;0;0;100;120;20", "0;;151;Arr;0;0;0;0;0;1;3"},
         "pros150100.docx",
         {"TITOLO 15.1|Esercizio Precedente|Esercizio Corrente|Variazioni", "|100|120|20", "",
          "La composizione della voce è così dettagliata:", "|Esercizio Precedente|Esercizio Corrente|Variazioni",
          "Ricavi|0|0|0", "Vendite|100|120|20", "Arrotondamenti +/- Euro|1|3|2", "T O T A L I|101|123|22"}},
        {"G of section 8: the change of the rounding row in the third cell and total",
         8, 1, {"0;;1;Cassa;100;120;20;100;120;20", "0;;151;Arr;0;0;0;0;0;-1;2"}, "pros080100.docx",
         {"TITOLO 8.1|Saldo Iniziale|Saldo Finale|Variazioni", "|100|120|20", "",
          "La composizione della voce è così dettagliata:", "|Saldo Iniziale|Saldo Finale|Variazioni",
          "Cassa|100|120|20", "Arrotondamenti +/- Euro|-1|2|3", "T O T A L I|99|122|23"}},
        {"15/12 plain amounts, row 2 without amounts, no totals",
         15, 12, {"0;;1;Utile;-1234;5;6", "0;;2;Titolo riga;7;8;9", "0;;3;Riserva;1000;0;0"}, "pros151200.docx",
         {"TITOLO 15.12||Anno Corrente|Anno Precedente", "|Risultato d'esercizio|Risultato esercizio precedente|Patrimonio Netto",
          "Utile|-1234|5|6", "Titolo riga|||", "Riserva|1000|0|0"}},
        {"15/11 merged title, row 1 without amount",
         15, 11, {"0;;1;Composizione;5", "0;;2;Italia;300"}, "pros151100.docx",
         {"TITOLO 15.11", "Composizione|", "Italia|300"}},
        {"H",
         9, 1, {"0;;1;Ratei;1;2;1", "0;;2;Canoni;0;0;0;7"}, "pros090100.docx",
         {"TITOLO 9.1|Saldo Iniziale|Saldo Finale|Variazioni", "1|2|1", "Il saldo finale è così composto:",
          "Descrizione|Importo", "Ratei|0", "Canoni|7", "T O T A L I|7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows(c.quadro, c.prospetto, c.table);
        QFile::remove(path(c.document));
        prompts.clear();
        prompts.answer(AnsYes);
        const ProsRunResult r = GeneraProspetti(c.quadro, hooks);
        EXPECT_EQ(r.outcome, ProsRunOutcome::Written);
        ASSERT_TRUE(r.written.contains(c.document)) << r.written.join(u' ').toStdString();
        EXPECT_EQ(rowsOf(c.document), c.expected);
    }
}

TEST_P(ProsDocsTest, SpecialLayoutsSplitTheirSubTablesIntoDocuments) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // Three leasing contracts: two documents, the second with the third contract and the total.
    QStringList leasing;
    for (int s = 1; s <= 3; ++s) {
        const QString head = QStringLiteral("%1;C%2                  Bene %2").arg(s).arg(s);
        leasing << head + QStringLiteral(";1;Data stipula;0;0;2002031%1").arg(s)
                << head + QStringLiteral(";2;Data consegna;0;0;0;20020410")
                << head + QStringLiteral(";3;Durata;0;0;0;0;20020410;20070409")
                << head + QStringLiteral(";4;Costo sostenuto dalla societa' concedent;") + QString::number(s * 1000) + QStringLiteral(";0")
                << head + QStringLiteral(";9;Valore attuale;0;0");
    }
    rows(19, 1, leasing);
    // Loans: a due date whose loans are all zero gets no document.
    rows(16, 1, {"1;20061231;1;Mario;100", "1;20061231;2;Chiara;0", "2;20071231;1;Mario;0", "3;20081231;1;Anna;50"});
    // Deferred taxes: three causes, the second without amounts.
    rows(15, 9, {"1;Causa A;1;Aliquota;24;3.9", "1;Causa A;2;CONTO ECONOMICO;0;0", "1;Causa A;3;Differenze;100;0",
                 "2;Causa B;1;Aliquota;0;0", "3;Causa C;1;Aliquota;27.5;0", "3;Causa C;3;Differenze;0;40"});
    for (int q : {15, 16, 19}) {
        prompts.clear();
        prompts.answer(AnsYes);
        EXPECT_EQ(GeneraProspetti(q, hooks).outcome, ProsRunOutcome::Written);
    }
    EXPECT_EQ(documentsOf(19), (QStringList{"pros190101.docx", "pros190102.docx"}));
    EXPECT_EQ(documentsOf(16), (QStringList{"pros160101.docx", "pros160102.docx"}));
    EXPECT_EQ(documentsOf(15), (QStringList{"pros150901.docx", "pros150902.docx"}));

    const QStringList l1 = rowsOf(QStringLiteral("pros190101.docx"));
    EXPECT_EQ(l1.mid(0, 6), (QStringList{"TITOLO 19.1", "|Contratto|C1|C2", "|Data del contratto|11 marzo 2002|12 marzo 2002",
                                         "|Bene utilizzato|Bene 1|Bene 2", "|Data di consegna|10 aprile 2002|10 aprile 2002",
                                         "|Durata del contratto|10-04-2002  -  09-04-2007|10-04-2002  -  09-04-2007"}));
    EXPECT_EQ(l1.mid(6),
              (QStringList{"|Importi|Anno in corso|Anno Precedente|Anno in corso|Anno Precedente",
                           "1)|Costo sostenuto dalla societa' concedente|1.000||2.000|", "2)||0||0|",
                           "3)||0||0|", "4)||0||0|", "5)||0||0|", "6)|Valore attuale|0|0|0|0"}));
    const QStringList l2 = rowsOf(QStringLiteral("pros190102.docx"));
    EXPECT_EQ(l2.mid(1, 2), (QStringList{"|Contratto|C3|TOTALI", "|Data del contratto|13 marzo 2002|"}));
    EXPECT_EQ(l2[7], QStringLiteral("1)|Costo sostenuto dalla societa' concedente|3.000||6.000|"));

    EXPECT_EQ(rowsOf(QStringLiteral("pros160101.docx")),
              (QStringList{"TITOLO 16.1", "Finanziamenti al 31/12/2006|Importo", "Mario|100", "T O T A L I|100"}));
    EXPECT_EQ(rowsOf(QStringLiteral("pros160102.docx")).mid(1),
              (QStringList{"Finanziamenti al 31/12/2008|Importo", "Anna|50", "T O T A L I|50"}));

    EXPECT_EQ(rowsOf(QStringLiteral("pros150901.docx")),
              (QStringList{"TITOLO 15.9", "Descrizione|Causa A (IRES)|Causa A (IRAP)", "Aliquota|24%|3,9%",
                           "CONTO ECONOMICO||", "Differenze|100|0"}));
    EXPECT_EQ(rowsOf(QStringLiteral("pros150902.docx"))[1], QStringLiteral("Descrizione|Causa C (IRES)|Causa C (IRAP)"));
    EXPECT_EQ(rowsOf(QStringLiteral("pros150902.docx"))[2], QStringLiteral("Aliquota|27,5%|0%"));

    // Every one opens in LibreOffice.
    QStringList files;
    for (int q : {15, 16, 19})
        for (const QString& n : documentsOf(q)) files << path(n);
    EXPECT_EQ(pdfTexts(files).size(), files.size());
}

TEST_P(ProsDocsTest, EquityTablesFiveItemsADocumentTheResultAndTheLegend) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // Table 14/9: six items, the fourth without amounts (dropped): five items and the total
    // make two documents, the legend in the second.
    QStringList disp;
    for (int s = 1; s <= 6; ++s) {
        const int a = s == 4 ? 0 : s * 100;
        disp << QStringLiteral("%1;Voce %1;1;Valore;%2").arg(s).arg(a) << QStringLiteral("%1;Voce %1;2;Tipo;%2").arg(s).arg(s == 4 ? 0 : 3)
             << QStringLiteral("%1;Voce %1;3;Utilizzo;%2").arg(s).arg(s == 4 ? 0 : 12)
             << QStringLiteral("%1;Voce %1;7;Utilizzi nei tre eserc;0").arg(s) << QStringLiteral("%1;Voce %1;8;izi precedenti;0").arg(s);
    }
    rows(14, 9, disp);
    // The result of the balance: this year's on row 13, last year's on row 7 of the total.
    g_cnDitt->execute(QStringLiteral("DELETE FROM bilcee WHERE anno = 2004 AND sezione = 2 AND titolo = 'A' AND progressivo = 90"));
    g_cnDitt->execute(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                                     "sub_progressivo, importo1, importo2, importo3) VALUES (2004, 9990, 2, 'A', 9, 90, 0, 700, 0, 300)"));
    prompts.answer(AnsYes).answer(AnsYes);
    ASSERT_EQ(GeneraProspetti(14, hooks).outcome, ProsRunOutcome::Written);
    EXPECT_EQ(documentsOf(14), (QStringList{"pros140100.docx", "pros140801.docx", "pros140802.docx",
                                            "pros140901.docx", "pros140902.docx"}));
    const QStringList d1 = rowsOf(QStringLiteral("pros140901.docx"));
    EXPECT_EQ(d1[0], QStringLiteral("TITOLO 14.9"));
    EXPECT_EQ(d1[1], QStringLiteral("|Riserva di Utili|Riserva di Utili|Riserva di Utili|Riserva di Utili|Riserva di Utili"));
    EXPECT_EQ(d1[2], QStringLiteral("Descrizione|Voce 1|Voce 2|Voce 3|Voce 5|Voce 6"));
    EXPECT_EQ(d1[3], QStringLiteral("Valore|100|200|300|500|600"));
    EXPECT_EQ(d1[4], QStringLiteral("Utilizzo (1)|1,2|1,2|1,2|1,2|1,2"));
    EXPECT_EQ(d1[5], QStringLiteral("|0|0|0|0|0")) << "rows the table does not hold show empty";
    EXPECT_EQ(d1[8], QStringLiteral("Utilizzi nei tre esercizi precedenti|||||")) << "rows 7 and 8 joined";
    const QStringList d2 = rowsOf(QStringLiteral("pros140902.docx"));
    EXPECT_EQ(d2[2], QStringLiteral("Descrizione|TOTALE"));
    EXPECT_EQ(d2[3], QStringLiteral("Valore|1.700")) << "a total alone keeps the descriptions";
    EXPECT_EQ(d2[4], QStringLiteral("Utilizzo (1)|")) << "no use codes for the total";
    // The legend: the last row of the table that holds the total, across its columns.
    EXPECT_EQ(d2.last(), QStringLiteral("(1) LEGENDA\n       1 = Per aumento di capitale\n"
                                        "       2 = Per copertura perdite\n       3 = Per distribuzione ai soci"));
    EXPECT_FALSE(Document::open(path(QStringLiteral("pros140901.docx")), true).text().contains(QStringLiteral("LEGENDA")));

    // 14/8 of the sample: the total of the second document carries the balance's results.
    const QStringList v2 = rowsOf(QStringLiteral("pros140802.docx"));
    int previous = -1, current = -1;
    for (int i = 0; i < v2.size(); ++i) {
        if (v2[i].startsWith(QStringLiteral("Risultato dell'esercizio precedente|"))) previous = i;
        if (v2[i].startsWith(QStringLiteral("Risultato dell'esercizio corrente|"))) current = i;
    }
    ASSERT_GE(previous, 0);
    ASSERT_GE(current, 0);
    EXPECT_TRUE(v2[previous].endsWith(QStringLiteral("|300"))) << v2[previous].toStdString();
    EXPECT_TRUE(v2[current].endsWith(QStringLiteral("|700"))) << v2[current].toStdString();
    EXPECT_TRUE(v2[3].startsWith(QStringLiteral("All'inizio dell'esercizio precedente|")));
}

// Right after a computation of section 14 in a year whose movements nobody typed, the items
// of 14/8 carry no movement and are all dropped: the result's column and the total still
// print their row labels (2025 of the sample without its movements, the shipped template,
// read back through LibreOffice).
TEST_P(ProsDocsTest, EquityMovementsKeepTheirRowLabelsWhateverRemains) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2025")));
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2025 AND quadro = 14 AND prospetto IN (8, 9)"));
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, {}}; };
    ASSERT_TRUE(ElabQuad(14));
    prompts.onAsk = nullptr;
    prompts.clear();
    ASSERT_EQ(GeneraProspetti(14, hooks).outcome, ProsRunOutcome::Written);
    EXPECT_EQ(documentsOf(14),
              (QStringList{"pros140100.docx", "pros140801.docx", "pros140901.docx", "pros140902.docx"}));
    const QStringList v = rowsOf(QStringLiteral("pros140801.docx"));
    ASSERT_GE(v.size(), 3);
    EXPECT_EQ(v[0], QStringLiteral("VARIAZIONI DEL PATRIMONIO NETTO"));
    EXPECT_EQ(v[2], QStringLiteral("Descrizione|utile (perdita) dell'esercizio|TOTALE"));
    const QStringList labels{"VARIAZIONI DEL PATRIMONIO NETTO",
                             "Inizio esercizio precedente",
                             "Risultato dell'esercizio precedente",
                             "Alla chiusura dell'eser. precedente",
                             "Altre destinazioni",
                             "Altre variazioni",
                             "Risultato dell'esercizio corrente",
                             "Alla chiusura dell'eser. corrente"};
    const QString pdf =
        pdfTexts({path(QStringLiteral("pros140801.docx"))}).value(path(QStringLiteral("pros140801.docx")));
    for (const QString& l : labels) {
        EXPECT_TRUE(v.join(u'\n').contains(l)) << l.toStdString();
        EXPECT_TRUE(pdf.contains(l)) << l.toStdString() << "\n" << pdf.toStdString();
    }
}

// 14/8 of 2025 as the sample stores it: seven items and the total in two documents, each
// with its row labels, the year's result carried to the reserves and the dividend per share
// (typed once, in the capital's column) in both (read back through LibreOffice).
TEST_P(ProsDocsTest, TheSampleEquityMovementsArePrinted) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2025")));
    ASSERT_EQ(GeneraProspetti(14, hooks).outcome, ProsRunOutcome::Written);
    EXPECT_EQ(prompts.texts(), QStringList());
    const QStringList docs{path(QStringLiteral("pros140801.docx")), path(QStringLiteral("pros140802.docx"))};
    const QMap<QString, QString> pdf = pdfTexts(docs);
    ASSERT_EQ(pdf.size(), 2);
    for (const QString& d : docs) {
        SCOPED_TRACE(d.toStdString());
        // Every label, whole in its cell (the print wraps the long ones).
        const QStringList cells = rowsOf(QFileInfo(d).fileName());
        for (const char* label :
             {"Inizio esercizio precedente", "Altre destinazioni", "Altre variazioni",
              "Risultato dell'esercizio precedente", "Alla chiusura dell'eser. precedente",
              "Risultato dell'esercizio corrente", "Alla chiusura dell'eser. corrente",
              "Attribuzione di dividendi ( € 30,5800 per azione)",
              "Attribuzione di dividendi ( € 26,8900 per azione)"})
            EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const QString& c) {
                return c.startsWith(QString::fromUtf8(label) + u'|');
            })) << label;
        const QString text = pdf.value(d);
        for (const char* printed :
             {"Inizio esercizio precedente", "Altre destinazioni", "30,5800", "26,8900"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(printed))) << printed << "\n" << text.toStdString();
    }
    EXPECT_TRUE(pdf.value(docs[0]).contains(QStringLiteral("188.230")));
    const QStringList first = rowsOf(QStringLiteral("pros140801.docx"));
    EXPECT_EQ(first[2], QStringLiteral("Descrizione|Capitale|Riserve di rivalutazione|Riserva legale|"
                                       "riserva straordinaria o facoltativa|versamenti in conto capitale"));
    EXPECT_TRUE(first.contains(QStringLiteral("Altre destinazioni|0|0|0|188.230|0")));
    EXPECT_TRUE(first.contains(QStringLiteral("Altre variazioni|0|5.000|0|0|0")));
    EXPECT_TRUE(first.contains(
        QStringLiteral("Alla chiusura dell'eser. corrente|600.000|65.000|120.000|1.510.290|50.000")));
    const QStringList second = rowsOf(QStringLiteral("pros140802.docx"));
    EXPECT_EQ(second[2],
              QStringLiteral("Descrizione|riserva per differenza da arrotondamento all'unità di euro|"
                             "Utili (perdite) portati a nuovo|utile (perdita) dell'esercizio|TOTALE"));
    // The result of the year, from the balance, in its own column and in the total; the
    // closing is the balance's total equity.
    EXPECT_TRUE(second.contains(QStringLiteral("Alla chiusura dell'eser. corrente|-1|64.500|340.250|2.750.039")))
        << second.join(u'\n').toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("Risultato dell'esercizio corrente|0|0|340.250|340.250")))
        << second.join(u'\n').toStdString();

    // The amounts of a row stand level in every column, the first included, also where the
    // row's description takes two lines (the dividends): the page as LibreOffice prints it.
    QTemporaryDir out;
    const QList<QList<PdfLine>> pages = pdfLines(doc::toPdf(docs[0], out.path()));
    ASSERT_FALSE(pages.isEmpty());
    static const QRegularExpression amount(QStringLiteral("^-?[0-9.]+$"));
    int wrapped = 0;
    for (const PdfLine& top : pages[0]) {
        if (top.words.value(0) != QLatin1String("Attribuzione")) continue;
        // The description's second line, the first below it that ends the description.
        double bottom = -1;
        for (const PdfLine& l : pages[0])
            if (l.yMin > top.yMin && l.text().endsWith(QStringLiteral("per azione)")) && (bottom < 0 || l.yMax < bottom))
                bottom = l.yMax;
        ASSERT_GT(bottom, top.yMin) << top.text().toStdString();
        // Every amount between the description's first line and its last.
        QList<double> heights;
        for (const PdfLine& l : pages[0])
            if (l.yMin >= top.yMin - 0.5 && l.yMax <= bottom + 0.5)
                for (const QString& w : l.words)
                    if (amount.match(w).hasMatch()) heights << l.yMin;
        ASSERT_EQ(heights.size(), 5) << "one amount per column: " << top.text().toStdString();
        for (const double y : heights) EXPECT_NEAR(y, heights.first(), 0.5) << top.text().toStdString();
        ++wrapped;
    }
    EXPECT_EQ(wrapped, 2);
}

// Table 14/8 of a company year read as a reconciliation of the equity that the statements
// print (the table's documents read back cell by cell and through LibreOffice): the year's
// result has a column of its own that each result leaves entirely (what the reserves
// received, the dividends where some are typed, the part nobody allocated on a row of its
// own) and that closes at this year's result; every row of the total adds across, the
// closing rows of every column add down, the closings equal the balance's total equity of
// last year and of this year where the items' movements are typed, the opening equals the
// equity last year's statements print at their start, and the dividends carry the per-share
// amount stored.
enum How { Stored, NoPerShare, ByAccount, ByMastro };
struct EquityCase {
    const char* company;
    const char* year;
    How how; // the table as stored, with its dividends per share cleared, or computed anew
    // What the result's column pays as dividends and leaves unallocated, of the result at the
    // start of last year and of last year's result.
    long long dividends[2];
    long long unallocated[2];
    bool itemsTyped = true; // the items' movements are typed: the table closes at the equity
};

void ProsDocsTest::checkEquityTable(const EquityCase& y) {
    static const char* const how[] = {"", " without dividends per share", " computed by account",
                                      " computed by mastro"};
    SCOPED_TRACE(std::string(y.company) + "/" + y.year + how[y.how]);
    QString name;
    ASSERT_TRUE(OpenDitt(QString::fromLatin1(y.company), name, QString::fromLatin1(y.year)));
    if (y.how == NoPerShare)
        g_cnDitt->execute(
            QStringLiteral("UPDATE notaimp SET imp2 = 0 WHERE anno = ? AND quadro = 14 AND prospetto = 8 "
                           "AND riga IN (4, 10)"),
            {g_Annc.toInt()});
    if (y.how == ByAccount || y.how == ByMastro) ASSERT_TRUE(computeByAccount(14, y.how == ByMastro));
    // 002 reads its figures from the reclassification archive, which has no table
    // documents: its stored tables are printed as from the balance.
    g_fRic = QStringLiteral("X");
    for (const QString& f : documentsOf(14)) QFile::remove(path(f));
    ASSERT_EQ(GeneraProspetti(14, hooks).outcome, ProsRunOutcome::Written);
    QStringList docs;
    for (const QString& f : documentsOf(14))
        if (f.startsWith(TableDocumentName(14, 8, 1).left(8))) docs << f;
    ASSERT_FALSE(docs.isEmpty());
    // The uses and quotas typed in 14.9 stay through a new computation too.
    if (QLatin1String(y.company) == QLatin1String("001") && y.how != Stored && y.how != NoPerShare)
        EXPECT_TRUE(rowsOf(TableDocumentName(14, 9, 1))
                        .contains(QStringLiteral("Di cui quota distribuibile|0|0|0|1.510.290|50.000")));

    // The columns of all the documents side by side, row by row (rows from the first
    // document's descriptions).
    QVector<QStringList> columns; // one per row of the table
    QStringList labels;
    for (const QString& d : docs) {
        const QStringList rows = rowsOf(d);
        if (columns.isEmpty()) columns.resize(rows.size());
        ASSERT_EQ(rows.size(), columns.size()) << d.toStdString();
        for (int i = 0; i < rows.size(); ++i) {
            QStringList cells = rows[i].split(u'|');
            if (labels.size() <= i) labels << cells.value(0);
            columns[i] << cells.mid(1);
        }
    }
    ASSERT_EQ(columns.size(), 18);
    const QStringList heads = columns[2];
    ASSERT_EQ(heads.last(), QStringLiteral("TOTALE"));
    const int n = int(heads.size());
    const int result = int(columns[1].indexOf(QStringLiteral("Risultato d'esercizio")));
    ASSERT_GE(result, 0) << "the result has its own column: " << columns[1].join(u'|').toStdString();
    auto amount = [](const QString& text) { return text.isEmpty() ? 0LL : QString(text).remove(u'.').toLongLong(); };
    auto at = [&](int row, int col) { return amount(columns[row].value(col)); };

    // Rows of the document: 3 the start of last year, 5 and 6 its dividends and other
    // allocations, 7 other changes, 8 the part nobody allocated, 9 last year's result, 10
    // its closing; 12 to 16 this year's likewise, 17 the closing.
    for (int row = 3; row < 18; ++row) {
        long long across = 0;
        for (int c = 0; c < n - 1; ++c) across += at(row, c);
        EXPECT_EQ(at(row, n - 1), across) << "the total adds across: " << labels[row].toStdString();
    }
    for (int c = 0; c < n; ++c) {
        EXPECT_EQ(at(10, c), at(3, c) + at(5, c) + at(6, c) + at(7, c) + at(8, c) + at(9, c))
            << "last year's closing of " << heads[c].toStdString();
        EXPECT_EQ(at(17, c), at(10, c) + at(12, c) + at(13, c) + at(14, c) + at(15, c) + at(16, c))
            << "this year's closing of " << heads[c].toStdString();
    }
    // The balance as the statements print it (whole units, the reserve for the rounding
    // to whole units included), this year's and last year's, and its result.
    const QVector<BalanceRow> balance =
        WholeUnitBalance(*g_cnDitt, BilaSource::Bilcee, g_Annc.toInt(), g_AnnoCee, g_fAbb, g_nPdc);
    long long equityNow = 0, equityBefore = 0, resultNow = 0, resultBefore = 0;
    for (const BalanceRow& r : balance) {
        if (r.key.sezione != 2 || r.key.titolo != QLatin1String("A")) continue;
        const long long now = (r.importo[0] + r.importo[1]).toUnits(Rounding::HalfEven),
                        before = (r.importo[2] + r.importo[3]).toUnits(Rounding::HalfEven);
        equityNow += now;
        equityBefore += before;
        if (r.key.progressivo == 90) {
            resultNow = now;
            resultBefore = before;
        }
    }
    if (y.itemsTyped) {
        EXPECT_EQ(at(17, n - 1), equityNow) << "the closing is the balance's total equity";
        EXPECT_EQ(at(10, n - 1), equityBefore) << "so is last year's";
    }
    EXPECT_EQ(at(10, result), resultBefore) << "last year's result closes last year";
    EXPECT_EQ(at(17, result), resultNow) << "this year's result closes the column";
    // The opening: the equity that last year's statements print at their start (their
    // notes' table of the equity items, where it has one).
    db::Recordset opening = g_cnDitt->openRecordset(
        QStringLiteral("SELECT imp1 FROM notaimp WHERE anno = ? AND quadro = 14 AND prospetto = 1 AND riga = 1"),
        {g_Annc.toInt() - 1});
    if (!opening.eof() && !FldCurr(opening.field(0)).isZero())
        EXPECT_EQ(at(3, n - 1), FldCurr(opening.field(0)).toUnits(Rounding::HalfEven)) << "the opening";
    if (QLatin1String(y.year) == QLatin1String("2004") && QLatin1String(y.company) == QLatin1String("001"))
        EXPECT_EQ(at(3, n - 1), 1007856) << "the equity of the 2003 statements' start, rounding reserve included";

    // The allocation of each result: what the items received goes out of the result's
    // column, the dividends where some are typed, and the part nobody allocated on its
    // own row.
    for (const int row : {6, 13}) {
        long long items = 0;
        for (int c = 0; c < n - 1; ++c)
            if (c != result) items += at(row, c);
        EXPECT_EQ(at(row, result), -items) << labels[row].toStdString();
    }
    for (int k = 0; k < 2; ++k) {
        const int dividends = k == 0 ? 5 : 12, unallocated = k == 0 ? 8 : 15;
        EXPECT_EQ(at(dividends, result), y.dividends[k]) << labels[dividends].toStdString();
        EXPECT_EQ(at(unallocated, result), y.unallocated[k]) << labels[unallocated].toStdString();
        EXPECT_EQ(labels[unallocated], y.unallocated[k] ? QStringLiteral("Risultato non destinato") : QString());
    }
    db::Recordset ps = g_cnDitt->openRecordset(
        QStringLiteral("SELECT riga, MAX(imp2) FROM notaimp WHERE anno = ? AND quadro = 14 AND prospetto = 8 "
                       "AND riga IN (4, 10) GROUP BY riga ORDER BY riga"),
        {g_Annc.toInt()});
    QStringList full;
    for (const QString& d : docs) full << path(d);
    const QString printed = pdfTexts(full).values().join(u'\n');
    for (; !ps.eof(); ps.moveNext()) {
        const int row = ps.value(0).toInt() == 4 ? 5 : 12;
        const Currency perShare = FldCurr(ps.field(1));
        const QString share = Format(perShare, QStringLiteral("##,###,###,##0.0000"));
        EXPECT_EQ(labels[row], QStringLiteral("Attribuzione di dividendi ( € ") + share + QStringLiteral(" per azione)"));
        if (!perShare.isZero()) EXPECT_TRUE(printed.contains(share)) << share.toStdString();
    }
    // The reconciling figures as the print shows them.
    for (const int row : {3, 5, 8, 10, 12, 15, 17})
        if (!columns[row].last().isEmpty())
            EXPECT_TRUE(printed.contains(columns[row].last())) << columns[row].last().toStdString() << "\n"
                                                               << printed.toStdString();
    if (y.unallocated[1]) EXPECT_TRUE(printed.contains(QStringLiteral("Risultato non destinato")));
}

TEST_P(ProsDocsTest, TheEquityMovementsReconcileWithTheBalance) {
    FER_USE_SAMPLE(GetParam());
    const EquityCase cases[] = {
        {"001", "2003", Stored, {0, -31290}, {0, 0}},
        {"001", "2004", Stored, {-31290, -26610}, {0, 0}},
        // 2024 has no balance of 2023's previous year: the dividends paid on 2022's result
        // are 24,70 a share on the 3.000 shares that 2023's 91.740 (30,58 a share) were paid on.
        {"001", "2024", Stored, {-74100, -91740}, {0, 0}},
        // 2025 pays on 2023's result 91.740 (305.800 less the 214.060 the reserves received)
        // and on 2024's 80.670 (268.900 less 188.230).
        {"001", "2025", Stored, {-91740, -80670}, {0, 0}},
        // Without a dividend typed (as a company with quotas types no amount per share) the
        // same parts are shown as nobody's.
        {"001", "2025", NoPerShare, {0, 0}, {-91740, -80670}},
        {"002", "2004", Stored, {0, 0}, {0, 0}},
    };
    for (const EquityCase& y : cases) checkEquityTable(y);
}

// A new computation of section 14 keeps what the accountant typed in 14.8 and 14.9 (2025 of
// the sample prints as stored, its extraordinary reserve distributable); in the large company
// of `ferlano_sample --conti 5000`, computed by account and by mastro, nothing is typed and
// last year's loss, which nobody covered, leaves the result's column all the same.
TEST_P(ProsDocsTest, TheEquityTableComputedAnewStillReconciles) {
    FER_USE_SAMPLE(GetParam());
    checkEquityTable({"001", "2025", ByAccount, {-91740, -80670}, {0, 0}});
    if (GetParam() != Backend::SQLite) return; // the large company is added to local archives
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    for (const How how : {ByAccount, ByMastro}) checkEquityTable({"900", "2025", how, {0, 0}, {0, 20616429}, false});
}

// Table 14/8 with as many items as the loaded table has places for, the total in the last:
// the columns of the reserve for the rounding to whole units (which no item holds here) and
// of the result go in before the total, and the total is still printed, the sum of the
// columns before it.
TEST_P(ProsDocsTest, TheEquityTotalStaysWithEveryPlaceTaken) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2025")));
    const int items = kProsSlots - 1;
    QStringList lines;
    for (int k = 1; k <= items; ++k) {
        const QString item = QStringLiteral("%1;Riserva %1;").arg(k);
        lines << item + QStringLiteral("1;Inizio esercizio precedente;1000")
              << item + QStringLiteral("2;Tipologia conto;3")
              << item + QStringLiteral("8;Alla chiusura dell'eser. precedente;1000")
              << item + QStringLiteral("14;Alla chiusura dell'eser. corrente;1000")
              << item + QStringLiteral("15;Valore di bilancio;1000");
    }
    rows(14, 8, lines);
    for (const QString& f : documentsOf(14))
        QFile::remove(path(f));
    ASSERT_EQ(GeneraProspetti(14, hooks).outcome, ProsRunOutcome::Written);
    QStringList heads, kinds;
    long long before = 0, total = -1;
    for (const QString& d : documentsOf(14)) {
        if (!d.startsWith(TableDocumentName(14, 8, 1).left(8))) continue;
        const QStringList r = rowsOf(d);
        ASSERT_GE(r.size(), 4) << d.toStdString();
        const QStringList names = r[2].split(u'|').mid(1), starts = r[3].split(u'|').mid(1);
        ASSERT_EQ(names.size(), starts.size()) << d.toStdString();
        for (int c = 0; c < names.size(); ++c) {
            const long long a = QString(starts[c]).remove(u'.').toLongLong();
            if (names[c] == QLatin1String("TOTALE"))
                total = a;
            else
                before += a;
        }
        heads << names;
        kinds << r[1].split(u'|').mid(1);
    }
    ASSERT_EQ(heads.size(), items + 3) << "the items, the rounding reserve, the result and the total";
    EXPECT_EQ(heads.last(), QStringLiteral("TOTALE"));
    EXPECT_EQ(heads.value(items), QStringLiteral("riserva per differenza da arrotondamento all'unità di euro"));
    EXPECT_EQ(kinds.value(items + 1), QStringLiteral("Risultato d'esercizio"));
    EXPECT_EQ(total, before);
}

// The accruals and deferrals of 2025 by account (the mastro's heading and its accounts): a
// heading shows no amount of its own, as in the tables of several columns, and the total is
// the sum of the lines above it (the shipped template, read back through LibreOffice).
TEST_P(ProsDocsTest, AGroupHeadingPrintsNoAmount) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2025")));
    ASSERT_TRUE(computeByAccount(9));
    ASSERT_EQ(GeneraProspetti(9, hooks).outcome, ProsRunOutcome::Written);
    QStringList docs;
    for (const QString& f : documentsOf(9)) docs << path(f);
    ASSERT_EQ(docs.size(), 2);
    const QMap<QString, QString> pdf = pdfTexts(docs);
    static const QRegularExpression amount(QStringLiteral("(-?\\d{1,3}(?:\\.\\d{3})*)\\s*$"));
    for (const QString& d : docs) {
        SCOPED_TRACE(d.toStdString());
        const QStringList lines = pdf.value(d).split(u'\n');
        int headings = 0;
        long long sum = 0;
        bool body = false, totalled = false;
        for (const QString& l : lines) {
            const QString t = l.trimmed();
            if (t.startsWith(QStringLiteral("Descrizione"))) {
                body = true;
                continue;
            }
            if (!body) continue;
            const QRegularExpressionMatch m = amount.match(t);
            if (t.startsWith(QStringLiteral("TOTALI"))) {
                ASSERT_TRUE(m.hasMatch()) << t.toStdString();
                EXPECT_EQ(QString(m.captured(1)).remove(u'.').toLongLong(), sum) << "the total adds the lines above";
                totalled = true;
                break;
            }
            if (t.endsWith(u':') || t.contains(QStringLiteral(": "))) {
                ++headings;
                EXPECT_FALSE(m.hasMatch()) << "a heading with an amount: " << t.toStdString();
            } else if (m.hasMatch()) {
                sum += QString(m.captured(1)).remove(u'.').toLongLong();
            }
        }
        EXPECT_EQ(headings, 1) << pdf.value(d).toStdString();
        EXPECT_TRUE(totalled) << pdf.value(d).toStdString();
    }
}

// The costs of 2003 by account: the heading of a mastro whose name fills the 40 characters of
// a row (the costs for services, the depreciation) prints as the shorter ones, its name and
// a colon, without amounts (the shipped template, read back through LibreOffice).
TEST_P(ProsDocsTest, AHeadingWhoseNameFillsTheRowPrintsNoAmount) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2003")));
    ASSERT_TRUE(computeByAccount(15));
    ASSERT_NE(GeneraProspetti(15, hooks).outcome, ProsRunOutcome::Failed);
    QStringList docs;
    for (const QString& f : documentsOf(15)) docs << path(f);
    const QMap<QString, QString> pdf = pdfTexts(docs);
    // The heading's lines (the name goes on to a second line of its cell) up to its colon.
    QStringList headings;
    for (const QString& d : docs) {
        const QStringList lines = pdf.value(d).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            const QString t = lines[i].simplified();
            if (!t.startsWith(QLatin1String("COSTI PER SERVIZI E GODIMENTO")) &&
                !t.startsWith(QLatin1String("AMMORTAMENTI, SVALUTAZIONI E")))
                continue;
            QString heading = t;
            while (!heading.contains(u':') && i + 1 < lines.size() && heading.size() < 40)
                heading += u' ' + lines[++i].simplified();
            headings << heading;
        }
    }
    EXPECT_EQ(headings, (QStringList{QStringLiteral("COSTI PER SERVIZI E GODIMENTO BENI DI T:"),
                                     QStringLiteral("AMMORTAMENTI, SVALUTAZIONI E ACCANTONAM:")}))
        << pdf.values().join(u'\f').toStdString();
}

// The large company of the benchmarks (ferlano_sample --conti 5000): its payables by account
// pass 150 rows; the last row holds the rest as one line, so the printed totals add across and
// the rounding stays within 5 (read back through LibreOffice).
TEST_P(ProsDocsTest, PayablesPast150RowsStillSquare) {
    if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the large company is added to local archives";
    FER_USE_SAMPLE(GetParam());
    sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
    QString name;
    ASSERT_TRUE(OpenDitt(QStringLiteral("900"), name, QStringLiteral("2025")));
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        if (r.text == QLatin1String("Vuoi solo TOTALI per mastro?")) return PromptReply{AnsNo, {}};
        if (r.buttons == MsgButtons::YesNo) return PromptReply{AnsNo, {}}; // the accounts, not the balance
        return PromptReply{AnsOK, {}};
    };
    ASSERT_TRUE(ElabQuad(12));
    EXPECT_EQ(prompts.texts().filter(QStringLiteral("Arrotondamento Euro > 5")).size(), 0);
    ASSERT_EQ(prompts.texts().filter(QStringLiteral("riportati insieme nella riga 150")).size(), 1);
    prompts.onAsk = nullptr;
    ASSERT_EQ(GeneraProspetti(12, hooks).outcome, ProsRunOutcome::Written);
    const QString doc = path(QStringLiteral("pros120100.docx"));
    const QStringList lines = pdfTexts({doc}).value(doc).split(u'\n');
    auto amounts = [](const QString& line) {
        QList<qint64> out;
        for (const QString& w : line.split(u' ', Qt::SkipEmptyParts))
            if (w.contains(QRegularExpression(QStringLiteral("^-?[0-9.]+$"))))
                out << QString(w).remove(u'.').toLongLong();
        return out;
    };
    int altri = 0;
    QList<qint64> totali, arrotondamento;
    for (const QString& l : lines) {
        if (l.contains(QRegularExpression(QStringLiteral("Altri conti \\(\\d+\\)")))) ++altri;
        if (compact(l).startsWith(QStringLiteral("TOTALI"))) totali = amounts(l);
        if (l.contains(QStringLiteral("Arrotondamenti"))) arrotondamento = amounts(l);
    }
    EXPECT_EQ(altri, 1);
    ASSERT_EQ(totali.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(totali[0] + totali[1] + totali[2], totali[3]);
    for (qint64 a : arrotondamento)
        EXPECT_LE(std::abs(a), 5);
}

TEST_P(ProsDocsTest, YearsUpTo2003NameTheDocumentsAsTheirNotes) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("2003")));
    // Table 14/3 gets the reserves layout up to 2003, under the section number of those years.
    rows(14, 3, {"0;;1;Riserva straordinaria;0;0;0;1500"});
    const ProsRunResult r = GeneraProspetti(14, hooks);
    EXPECT_EQ(r.outcome, ProsRunOutcome::Written);
    // Table 14/8 of 2003: four items, the result and the total make two documents.
    EXPECT_EQ(r.written, (QStringList{"pros130100.docx", "pros130300.docx", "pros130801.docx", "pros130802.docx"}));
    EXPECT_EQ(shown, r.written) << "the opening finds what the run wrote";
    EXPECT_TRUE(TablesDocumentExists(14)) << "the notes state finds them too";
    const QStringList reserves = rowsOf(QStringLiteral("pros130300.docx"));
    ASSERT_EQ(reserves.size(), 3);
    EXPECT_TRUE(reserves[0].startsWith(QStringLiteral("b)|Riserve o altri fondi formati con utili")));
    EXPECT_EQ(reserves.mid(1), (QStringList{"Riserva straordinaria|1.500", "T O T A L I|1.500"}));
    // After 2003 the same table gets no document.
    ASSERT_TRUE(openYear());
    rows(14, 3, {"0;;1;Riserva straordinaria;0;0;0;1500"});
    const ProsRunResult after = GeneraProspetti(14, hooks);
    EXPECT_EQ(after.written, (QStringList{"pros140100.docx", "pros140801.docx", "pros140802.docx",
                                          "pros140901.docx", "pros140902.docx"}));
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST(ProsRoutines, AmountsDatesAndTheAmountTest) {
    g_FmtImpo = QStringLiteral("#,###,###,###,##0");
    EXPECT_EQ(my2_Format(Currency(), g_FmtImpo, true), QString());
    EXPECT_EQ(my2_Format(Currency(), g_FmtImpo, false), QStringLiteral("0"));
    EXPECT_EQ(my2_Format(Currency::fromUnits(1234567), g_FmtImpo, true), QStringLiteral("1.234.567"));
    EXPECT_EQ(DataTrat(Currency()), QString());
    EXPECT_EQ(DataLett(Currency()), QString());
    EXPECT_EQ(DataTrat(Currency::fromUnits(20040305)), QStringLiteral("05-03-2004"));
    EXPECT_EQ(DataLett(Currency::fromUnits(20040305)), QStringLiteral("05 marzo 2004"));
    EXPECT_EQ(FormImpo(Currency::fromUnits(1234), QStringLiteral("0")), QStringLiteral("1.234"));
    EXPECT_EQ(FormImpo(Currency::fromUnits(59), QStringLiteral(" ")), QStringLiteral("59"));
    EXPECT_EQ(FormImpo(Currency(), QStringLiteral("0")), QStringLiteral("0"));
    EXPECT_EQ(FormImpo(Currency(), QStringLiteral(" ")), QString());
    EXPECT_EQ(FormImpo(Currency(), QStringLiteral("1")), QStringLiteral("0"));
    EXPECT_EQ(PlainAmount(Currency::fromTicks(39000)), QStringLiteral("3,9"));
    EXPECT_EQ(PlainAmount(Currency::fromUnits(-24)), QStringLiteral("-24"));

    LoadedPros t;
    t.RighPros = ProsRows(kProsSlots, QVector<RigaPros>(3));
    t.NumRighe = 2;
    t.RighPros[0][2].des_riga = QStringLiteral("  valore di BILANCIO ");
    t.RighPros[0][2].imp[3] = Currency::fromUnits(5);
    EXPECT_FALSE(CntrImpo(t, -1, 14, 8));
    EXPECT_TRUE(CntrImpo(t, -1, 14, 9));
    EXPECT_TRUE(CntrImpo(t, 0, 0, 0));
    EXPECT_FALSE(CntrImpo(t, 1, 0, 0));
    t.RighPros[1][1].imp[6] = Currency::fromUnits(1);
    t.NumSubP = 1;
    EXPECT_TRUE(CntrImpo(t, -1, 14, 8));
    EXPECT_TRUE(CntrImpo(t, 1, 14, 8));
}

} // namespace
} // namespace fer::test
