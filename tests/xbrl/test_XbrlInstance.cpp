// The instance and the trace as written: layout line by line, form word, release and the
// legal-status facts, escaping, the run's checks, cancel and failure (no file touched), the
// disk failing or the program stopped at each call that puts the two files in place, the
// fiscal year's periods.
#include "XbrlFixture.h"
#include "support/DiskCallsLog.h"
#include "support/OfficeLock.h"
#include "support/PlainUser.h"
#include "support/Stations.h"
#include "support/StopAtCall.h"

#include <QDirIterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QSettings>

namespace fer::test {
namespace {

// The program stopped: this test program started again to run XbrlDiskStation.DISABLED_Export
// on the archives and the year's folder of the test that starts it, its export stopped
// (SIGKILL) before its disk call number kStationPasso.
const char* const kStationComune = "FER_XBRLDISK_COMUNE";
const char* const kStationDitta = "FER_XBRLDISK_DITTA";
const char* const kStationAnno = "FER_XBRLDISK_ANNO";
const char* const kStationPasso = "FER_XBRLDISK_PASSO";

class XbrlInstanceTest : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        if (!open()) GTEST_SKIP() << skipReason().toStdString();
        leaf(10, "O", "P", QStringLiteral("Attivo"), 0);
        leaf(12, "O", "P", QStringLiteral("Cassa"), 11);
        leaf(14, "O", "P", QStringLiteral("Utile"), 0);
        leaf(20, "O", "E", QStringLiteral("Ricavi"), 0);
        leaf(30, "O", "O", QStringLiteral("Garanzie"), 0);
        item({1, "C", 4, 1, "1"}, 12, "+", 150, QVariant(), 120, QVariant());
        item({2, "A", 9, 90, "90"}, 14, "+", 0, QVariant(), -40, QVariant());
        item({3, "A", 0, 1, "1"}, 20, "+", 1000, QVariant(), 900, QVariant());
        ordine(QStringLiteral("900100001"), 30, "+");
        saldo(QStringLiteral("900100001"), "25000");
    }
    QString instanceText() { return QString::fromUtf8(readFile(instanceFile())); }
    // The note the program keeps beside the two files; what the folder holds once they are
    // written: their note, the trace, the instance.
    static QString noteName() { return QStringLiteral(".istanza_01234567890.xbrl.insieme"); }
    static QStringList pairAndNote() {
        return {noteName(), QStringLiteral("istanza_01234567890.txt"),
                QStringLiteral("istanza_01234567890.xbrl")};
    }
    XbrlExport::Outcome crea(XbrlExport& r) { return r.CreaXBRL(); }
    // An export of this test's year by another run of the test program, stopped before its
    // disk call number `k`: whether it stopped there.
    bool exportStoppedAt(qsizetype k) {
        const std::unique_ptr<QProcess> p =
            startStation(QStringLiteral("XbrlDiskStation.DISABLED_Export"),
                         {{QString::fromLatin1(kStationComune), stationArchiveOf(g_cnComu->params())},
                          {QString::fromLatin1(kStationDitta), stationArchiveOf(g_cnDitt->params())},
                          {QString::fromLatin1(kStationAnno), g_PthEser},
                          {QString::fromLatin1(kStationPasso), QString::number(k)}});
        return stoppedAt(*p, QStringLiteral("passo %1").arg(k));
    }
    // An export given up at once: it only settles what a stopped one left.
    XbrlExport::Outcome givenUp() {
        XbrlExport r = run();
        r.yield = [&r] { r.fAnnu = true; };
        return crea(r);
    }
    void expectValid(XbrlExport& r) {
        const XbrlInstance inst = parseXbrl(readFile(instanceFile()));
        EXPECT_EQ(validateXbrl(instanceFile(), *g_cnComu, r.dTass), QString());
        EXPECT_EQ(xbrlRuleViolations(inst, durationElements(r)), QStringList());
        EXPECT_EQ(totalViolations(r, inst), QStringList());
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlInstanceTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

QString context(const QString& id, const QString& period) {
    return QStringLiteral("\t<context id=\"%1\">\r\n\t\t<entity>\r\n"
                          "\t\t\t<identifier scheme=\"http://www.infocamere.it\">01234567890</identifier>\r\n"
                          "\t\t</entity>\r\n\t\t<period>\r\n%2\t\t</period>\r\n\t\t<scenario>\r\n"
                          "\t\t\t<itcc-ci-ese:scen>Depositato</itcc-ci-ese:scen>\r\n\t\t</scenario>\r\n\t</context>\r\n")
        .arg(id, period);
}
QString instant(const char* d) { return QStringLiteral("\t\t\t<instant>%1</instant>\r\n").arg(QLatin1String(d)); }
QString duration(const char* a, const char* b) {
    return QStringLiteral("\t\t\t<startDate>%1</startDate>\r\n\t\t\t<endDate>%2</endDate>\r\n")
        .arg(QLatin1String(a), QLatin1String(b));
}
QString fact(const char* name, const char* ctx, const char* value) {
    return QStringLiteral("\t<itcc-ci:%1 contextRef=\"%2\" unitRef=\"eur\" decimals=\"0\">%3</itcc-ci:%1>\r\n")
        .arg(QLatin1String(name), QLatin1String(ctx), QLatin1String(value));
}
QString company(const char* name, const char* value) {
    return QStringLiteral("\t<itcc-ci:%1 contextRef=\"i_31-12-2025\"  >%2</itcc-ci:%1>\r\n")
        .arg(QLatin1String(name), QString::fromUtf8(value));
}

TEST_P(XbrlInstanceTest, LayoutOfTheInstanceAndTheTrace) {
    XbrlExport r = run();
    ASSERT_EQ(crea(r), XbrlExport::Outcome::Written) << prompts.texts().join(u'|').toStdString();
    const QByteArray bytes = readFile(instanceFile());
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString expected =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                       "<xbrl xmlns=\"http://www.xbrl.org/2003/instance\" xmlns:link=\"http://www.xbrl.org/2003/linkbase\" "
                       "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                       "xmlns:itcc-ci=\"http://www.infocamere.it/itnn/fr/itcc/ci/2011-01-04\" "
                       "xmlns:itcc-ci-ese=\"http://www.infocamere.it/itnn/fr/itcc/ci/ese/2011-01-04\" "
                       "xmlns:iso4217=\"http://www.xbrl.org/2003/iso4217\">\r\n"
                       "\t<link:schemaRef xlink:type=\"simple\" "
                       "xlink:arcrole=\"http://www.w3.org/1999/xlink/properties/linkbase\" "
                       "xlink:href=\"itcc-ci-ese-2011-01-04.xsd\"/>\r\n") +
        context(QStringLiteral("i_31-12-2024"), instant("2024-12-31")) +
        context(QStringLiteral("d_31-12-2024"), duration("2024-01-01", "2024-12-31")) +
        context(QStringLiteral("i_31-12-2025"), instant("2025-12-31")) +
        context(QStringLiteral("d_31-12-2025"), duration("2025-01-01", "2025-12-31")) +
        QStringLiteral("\t<unit id=\"eur\">\r\n\t\t<measure>iso4217:EUR</measure>\r\n\t</unit>\r\n\r\n") +
        company("DatiAnagraficiDenominazione", "ALFA S.R.L.") + company("DatiAnagraficiSede", "VIA ROMA 1 MILANO (MI)") +
        fact("DatiAnagraficiCapitaleSociale", "i_31-12-2025", "10000") +
        company("DatiAnagraficiCapitaleSocialeInteramenteVersato", "true") + company("DatiAnagraficiCodiceCciaa", "MI") +
        company("DatiAnagraficiPartitaIva", "01234567890") + company("DatiAnagraficiCodiceFiscale", "01234567890") +
        company("DatiAnagraficiNumeroRea", "123456") + company("DatiAnagraficiFormaGiuridica", "SRL") +
        company("DatiAnagraficiSettoreAttivitaPrevalenteAteco", "13.20.00") +
        company("DatiAnagraficiSocietaLiquidazione", "false") + company("DatiAnagraficiSocietaConSocioUnico", "false") +
        company("DatiAnagraficiSocietaSottopostaAltruiAttivitaDirezioneCoordinamento", "false") +
        company("DatiAnagraficiAppartenenzaGruppo", "false") + QStringLiteral("\r\n") +
        // Balance sheet: this year's facts, then last year's (the result only last year).
        fact("Attivo", "i_31-12-2025", "150") + fact("Cassa", "i_31-12-2025", "150") +
        fact("Attivo", "i_31-12-2024", "120") + fact("Cassa", "i_31-12-2024", "120") +
        fact("Utile", "i_31-12-2024", "-40") + QStringLiteral("\r\n") +
        // Income statement over the periods; memorandum accounts at the year's end.
        fact("Ricavi", "d_31-12-2025", "1000") + fact("Ricavi", "d_31-12-2024", "900") + QStringLiteral("\r\n") +
        fact("Garanzie", "i_31-12-2025", "25000") + QStringLiteral("</xbrl>");
    const QStringList got = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    const QStringList want = expected.split(QStringLiteral("\r\n"));
    for (int i = 0; i < std::max(got.size(), want.size()); ++i)
        ASSERT_EQ(got.value(i), want.value(i)) << "riga " << i + 1;
    EXPECT_EQ(
        QString::fromUtf8(readFile(traceFile())),
        QStringLiteral("Attivo| 150 | 120 \r\nCassa| 150 | 120 \r\nUtile| 0 |-40 \r\nRicavi| 1000 | 900 \r\n"
                       "Garanzie| 25000 | 0 \r\n"));
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + instanceFile()});
    expectValid(r);

    // A second run replaces both files; nothing else is left in the folder but their note.
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    XbrlExport again = run();
    ASSERT_EQ(crea(again), XbrlExport::Outcome::Written);
    EXPECT_TRUE(instanceText().contains(fact("Cassa", "i_31-12-2025", "175")));
    EXPECT_TRUE(
        QString::fromUtf8(readFile(traceFile())).startsWith(QStringLiteral("Attivo| 175 | 120 \r\n")));
    EXPECT_EQ(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden), pairAndNote());
}

TEST_P(XbrlInstanceTest, FormWordReleaseAndLegalStatus) {
    struct Case {
        const char* fAbb;
        const char* forma;
        QDate release;
        const char* sDir;
        const char* href;
        int legalFacts; // the three answers and the directing body's name
    } cases[] = {
        {"O", "O", QDate(2011, 1, 4), "true", "itcc-ci-ese-2011-01-04.xsd", 4},
        {"O", "C", QDate(2011, 1, 4), "false", "itcc-ci-ese-2011-01-04.xsd", 3},
        {"A", "A", QDate(2011, 1, 4), "false", "itcc-ci-abb-2011-01-04.xsd", 3},
        {"A", "C", QDate(2011, 1, 4), "false", "itcc-ci-abbsemp-2011-01-04.xsd", 3},
        {"O", "O", QDate(2009, 2, 16), "true", "itcc-ci-ese-2009-02-16.xsd", 0},
    };
    // A year before 2011, where both releases are accepted; its cash reaches an element of
    // each variant and release.
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET anno = 2010"));
    leaf(60, "S", "P", QStringLiteral("Cassa"), 0);
    tas(70, "P", "O", "P", QStringLiteral("Cassa"), 0, 1, QDate(2009, 2, 16));
    tas(71, "C", "O", "P", QStringLiteral("Cassa"), 0, 1, QDate(2009, 2, 16));
    g_fAbb = QStringLiteral("A");
    item({1, "C", 4, 1, "1"}, 60, "+", QVariant());
    g_fAbb = QStringLiteral("O");
    g_cnComu->execute(
        QStringLiteral("INSERT INTO pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                       "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione) "
                       "VALUES (?, 9999, 'O', 1, 'C', 4, 1, 0, 70, '+')"),
        {QDate(2009, 2, 16)});
    g_Annc = QStringLiteral("2010");
    g_dIniz = DateValue(QDate(2010, 1, 1));
    g_dFine = DateValue(QDate(2010, 12, 31));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        g_fAbb = QString::fromLatin1(c.fAbb);
        g_Forma = QString::fromLatin1(c.forma);
        XbrlExport r = run(c.release);
        r.txtData = QStringLiteral("31/12/2010");
        r.sSLiq = QStringLiteral("true");
        r.sSDir = QString::fromLatin1(c.sDir);
        r.txtSDir = QStringLiteral("  Capogruppo S.p.A.  ");
        ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
        const QString text = instanceText();
        EXPECT_TRUE(text.contains(QStringLiteral("xlink:href=\"%1\"").arg(QLatin1String(c.href))));
        const QString word = QString::fromLatin1(c.href).section(u'-', 2, 2);
        EXPECT_TRUE(text.contains(QStringLiteral(" xmlns:itcc-ci-%1=\"http://www.infocamere.it/itnn/fr/itcc/ci/%1/%2\"")
                                      .arg(word, c.release.toString(Qt::ISODate))));
        EXPECT_TRUE(text.contains(QStringLiteral("<itcc-ci-%1:scen>Depositato</itcc-ci-%1:scen>").arg(word)));
        const XbrlInstance inst = parseXbrl(readFile(instanceFile()));
        int legal = 0;
        for (const char* n : {"DatiAnagraficiSocietaLiquidazione", "DatiAnagraficiSocietaConSocioUnico",
                              "DatiAnagraficiSocietaSottopostaAltruiAttivitaDirezioneCoordinamento",
                              "DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento"})
            legal += inst.count(QString::fromLatin1(n));
        EXPECT_EQ(legal, c.legalFacts);
        if (c.legalFacts) {
            EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiSocietaLiquidazione"), QStringLiteral("i_31-12-2010")),
                      QStringLiteral("true"));
            EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiSocietaConSocioUnico"), QStringLiteral("i_31-12-2010")),
                      QStringLiteral("false"));
        }
        if (c.legalFacts == 4) {
            EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento"),
                                 QStringLiteral("i_31-12-2010")),
                      QStringLiteral("Capogruppo S.p.A."));
        }
        EXPECT_EQ(xbrlRuleViolations(inst, durationElements(r)), QStringList());
    }
}

TEST_P(XbrlInstanceTest, CompanyTextsAreEscaped) {
    g_RagSoc = QStringLiteral("Rossi & Figli <Sas> \"l'Aquila\" àèé");
    g_Indi = QStringLiteral("Via \"Verdi\" 1 > 0, dell`Orto"); // an apostrophe stored as a backtick
    g_PIva = QStringLiteral("IT01234567890");
    g_CapSoc = Currency::fromTicks(256000); // 25.6
    g_CapNVer = Currency::fromUnits(-1);
    g_cnComu->execute(QStringLiteral("INSERT INTO datiagg (cod_ditta, data_validita, albo, categoria, sezione) VALUES "
                                     "('001', '2004-03-31', 'A1', 'x', 'y'), ('001', '2005-06-30', ' A2 & B ', 'x', 'y'), "
                                     "('002', '2006-01-01', 'A3', 'x', 'y')"));
    XbrlExport r = run();
    r.sSDir = QStringLiteral("true");
    r.txtSDir = QStringLiteral("Holding <A&B>");
    ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
    const QString file = QDir(g_PthEser).filePath(QStringLiteral("istanza_IT01234567890.xbrl"));
    const XbrlInstance inst = parseXbrl(readFile(file));
    ASSERT_EQ(inst.error, QString());
    const QString ctx = QStringLiteral("i_31-12-2025");
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiDenominazione"), ctx),
              QStringLiteral("ROSSI & FIGLI <SAS> \"L'AQUILA\" ÀÈÉ"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiSede"), ctx), QStringLiteral("VIA \"VERDI\" 1 > 0, DELL'ORTO"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento"), ctx),
              QStringLiteral("Holding <A&B>"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiCapitaleSociale"), ctx), QStringLiteral("26"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiCapitaleSocialeInteramenteVersato"), ctx), QStringLiteral("false"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiNumeroIscrizioneAlboCooperative"), ctx), QStringLiteral("A2 & B"));
    EXPECT_EQ(validateXbrl(file, *g_cnComu, r.dTass), QString());
}

TEST_P(XbrlInstanceTest, ChecksRefuseTheRun) {
    struct Case {
        const char* date;
        QDate release;
        const char* vat;
        const char* message;
    } cases[] = {
        {"31/12/2024", QDate(2011, 1, 4), "01234567890", "Data non compresa nell'Esercizio."},
        {"01/01/2026", QDate(2011, 1, 4), "01234567890", "Data non compresa nell'Esercizio."},
        {"31/12/2025", QDate(2009, 2, 16), "01234567890", "Versione tassonomia non congruente con la data di bilancio."},
        {"3x/12/2025", QDate(2011, 1, 4), "01234567890", "Data Bilancio non valida."},
        {"31/12/2025", QDate(2011, 1, 4), "../01234", "La partita IVA della ditta (../01234) non è valida: l'istanza XBRL "
                                                      "non può essere creata."},
        {"31/12/2025", QDate(2011, 1, 4), "  ", "La partita IVA della ditta () non è valida: l'istanza XBRL non può "
                                                "essere creata."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        prompts.clear();
        g_PIva = QString::fromLatin1(c.vat);
        XbrlExport r = run(c.release);
        r.txtData = QString::fromLatin1(c.date);
        bool ran = false;
        r.running = [&](bool) { ran = true; };
        EXPECT_EQ(crea(r), XbrlExport::Outcome::Refused);
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The first and the last day of the year are accepted.
    g_PIva = QStringLiteral("01234567890");
    for (const char* d : {"01/01/2025", "31/12/2025"}) {
        XbrlExport r = run();
        r.txtData = QString::fromLatin1(d);
        EXPECT_EQ(crea(r), XbrlExport::Outcome::Written) << d;
    }
}

TEST_P(XbrlInstanceTest, CancelAndFailureLeaveThePreviousFiles) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray instance = readFile(instanceFile()), trace = readFile(traceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));

    // "Annulla" pressed while the items are read (the run yields once per item).
    prompts.clear();
    XbrlExport r = run();
    int yields = 0;
    r.yield = [&] {
        if (++yields == 3) r.fAnnu = true;
    };
    EXPECT_EQ(crea(r), XbrlExport::Outcome::Cancelled);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(readFile(instanceFile()), instance);
    EXPECT_EQ(readFile(traceFile()), trace);
    // The next run of the same window starts afresh.
    r.yield = nullptr;
    EXPECT_EQ(crea(r), XbrlExport::Outcome::Written);
    EXPECT_NE(readFile(instanceFile()), instance);

    // A trace that cannot take its name: the failure is told in one box in the disk's words,
    // and neither file changes nor is a temporary file left behind.
    const QByteArray second = readFile(instanceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 200 WHERE sezione = 1"));
    QFile::remove(traceFile());
    QDir().mkpath(QDir(traceFile()).filePath(QStringLiteral("occupato")));
    prompts.clear();
    XbrlExport failing = run();
    EXPECT_EQ(crea(failing), XbrlExport::Outcome::NotWritten);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::OKOnly);
    EXPECT_EQ(
        prompts.requests()[0].text,
        QStringLiteral(
            "Impossibile salvare l'istanza %1 e il suo file di traccia istanza_01234567890.txt: al posto "
            "del file c'è una cartella. L'istanza già presente non è stata modificata.\nDettaglio: Is a "
            "directory")
            .arg(instanceFile()));
    EXPECT_EQ(readFile(instanceFile()), second);
    EXPECT_EQ(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden),
              (QStringList{noteName(), QStringLiteral("istanza_01234567890.xbrl")}));
}

// The instance and its trace written as one set: both whole and synced under temporaries
// beside them, their note synced, named (the instance first), the folder synced once for
// both. Each of those calls failing in turn (EIO): the two files hold both this run's or both
// the earlier run's, or the words say which changed, in one box (the note's refusal naming
// the note); what could not be made sure is said; no temporary stays, only the set's note
// beside the two files.
TEST_P(XbrlInstanceTest, EachDiskCallOfTheFilesLeavesBothOrSaysWhich) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray oldInstance = readFile(instanceFile()), oldTrace = readFile(traceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    const QString year = QFileInfo(g_PthEser).absoluteFilePath();
    const auto putBack = [&] {
        for (const auto& [file, bytes] : {std::pair{instanceFile(), oldInstance}, std::pair{traceFile(), oldTrace}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
    };
    const auto leftovers = [&] {
        QStringList out = QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        out.removeAll(QFileInfo(instanceFile()).fileName());
        out.removeAll(QFileInfo(traceFile()).fileName());
        return out;
    };
    const QStringList note{noteName()};
    QStringList calls;
    {
        DiskCallsLog disk;
        XbrlExport r = run();
        ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
        calls = disk.lines();
        EXPECT_TRUE(disk.writtenDurably(instanceFile()));
        EXPECT_TRUE(disk.writtenDurably(traceFile()));
    }
    const QByteArray newInstance = readFile(instanceFile()), newTrace = readFile(traceFile());
    ASSERT_NE(newInstance, oldInstance);
    ASSERT_NE(newTrace, oldTrace);
    EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^folder "))), QStringList{QStringLiteral("folder ") + year});
    EXPECT_EQ(leftovers(), note);

    enum class Told { NotSaved, NoteNotSaved, TraceKept, NotSure };
    const QString notePath = QDir(year).filePath(noteName());
    const struct Case {
        const char* kind; // the call that fails: its line starts so and names `name`
        QString name;
        bool instanceNew, traceNew;
        Told told;
    } cases[] = {
        {"sync ", u'/' + os::stagedPrefix(QFileInfo(instanceFile()).fileName()), false, false,
         Told::NotSaved},
        {"sync ", u'/' + os::stagedPrefix(QFileInfo(traceFile()).fileName()), false, false, Told::NotSaved},
        // The note of the two files, written before either is renamed.
        {"sync ", notePath, false, false, Told::NoteNotSaved},
        {"rename ", instanceFile(), false, false, Told::NotSaved},
        {"rename ", traceFile(), true, false, Told::TraceKept},
        {"folder ", year, true, true, Told::NotSure},
    };
    ASSERT_EQ(calls.size(), int(std::size(cases))) << calls.join(u'\n').toStdString();
    const QString cause = QStringLiteral("il disco ha dato un errore"),
                  detail = QStringLiteral("\r\nDettaglio: Input/output error");
    const QString done = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + instanceFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(putBack());
        prompts.clear();
        XbrlExport::Outcome outcome;
        int failed = 0;
        {
            DiskCallsLog disk;
            disk.failWhen([&](const QString& line) {
                const bool it = line.startsWith(QLatin1String(c.kind)) && line.contains(c.name);
                failed += it;
                return it;
            });
            XbrlExport r = run();
            outcome = crea(r);
        }
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(readFile(instanceFile()), c.instanceNew ? newInstance : oldInstance);
        EXPECT_EQ(readFile(traceFile()), c.traceNew ? newTrace : oldTrace);
        EXPECT_EQ(outcome, c.told == Told::NotSaved || c.told == Told::NoteNotSaved ? XbrlExport::Outcome::NotWritten
                                                                                     : XbrlExport::Outcome::Written);
        const QStringList told = prompts.texts();
        switch (c.told) {
        case Told::NotSaved:
        case Told::NoteNotSaved:
            EXPECT_EQ(told,
                      QStringList{
                          QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia "
                                         "istanza_01234567890.txt: %2. L'istanza e il file di traccia già "
                                         "presenti non sono stati modificati.\nDettaglio: Input/output error")
                              .arg(instanceFile(), c.told == Told::NotSaved
                                                       ? cause
                                                       : QStringLiteral("il file di servizio %1 non si può scrivere "
                                                                        "perché %2")
                                                             .arg(notePath, cause))});
            EXPECT_EQ(prompts.requests().value(0).buttons, MsgButtons::OKOnly);
            EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Exclamation);
            break;
        case Told::TraceKept:
            EXPECT_EQ(told, QStringList{done + QStringLiteral(".\r\nIl file di traccia %1 non è stato sostituito (%2): è "
                                                              "ancora quello della generazione precedente.")
                                                   .arg(traceFile(), cause) +
                                        detail});
            EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Exclamation);
            break;
        case Told::NotSure:
            EXPECT_EQ(told, QStringList{done + QStringLiteral(",\r\nma il disco non ha confermato di averli registrati "
                                                              "(%1): un'interruzione di corrente potrebbe annullarne la "
                                                              "scrittura.")
                                                   .arg(cause) +
                                        detail});
            break;
        }
        EXPECT_EQ(leftovers(), note);
    }
}

class XbrlDiskStation : public XbrlCase {};

TEST_F(XbrlDiskStation, DISABLED_Export) {
    g_cnComu = openStationArchive(qEnvironmentVariable(kStationComune));
    g_cnDitt = openStationArchive(qEnvironmentVariable(kStationDitta));
    ASSERT_TRUE(g_cnComu && g_cnDitt);
    openYear(qEnvironmentVariable(kStationAnno));
    const StopAtCall stop(qEnvironmentVariable(kStationPasso).toInt());
    XbrlExport r = run();
    r.CreaXBRL();
    tellOutcome(0, prompts.texts().join(u'|'));
}

// The instance and the trace of an earlier export and of a later one.
struct TwoRuns {
    QString instance, trace;
    QByteArray oldInstance, oldTrace, newInstance, newTrace;
    // Puts the earlier export's pair back in place.
    void putBack() const {
        for (const auto& [file, bytes] : {std::pair{instance, oldInstance}, std::pair{trace, oldTrace}}) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
    }
    // Which export each file (instance, trace) is of: o the earlier, n the later, ? neither.
    QString standing() const {
        const auto of = [](const QString& file, const QByteArray& earlier, const QByteArray& later) {
            const QByteArray is = readFile(file);
            return QChar(is == earlier ? u'o' : is == later ? u'n' : u'?');
        };
        return QString(of(instance, oldInstance, newInstance)) + of(trace, oldTrace, newTrace);
    }
};

// The program stopped before each disk call of an export, then the next export, given up at
// once (it settles the pair as it starts, and writes nothing): the instance and its trace
// hold both the earlier run's or both the stopped run's, and nothing else of either run stays
// in the folder. A stop between the two renames, settled on a disk that refuses renames: the
// words say that the trace is older than the instance, until an export writes both.
TEST_P(XbrlInstanceTest, AnExportStoppedAtEachDiskCallIsSettledByTheNext) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray oldInstance = readFile(instanceFile()), oldTrace = readFile(traceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    QStringList calls;
    {
        DiskCallsLog disk;
        XbrlExport r = run();
        ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
        calls = disk.lines();
    }
    const QByteArray newInstance = readFile(instanceFile()), newTrace = readFile(traceFile());
    ASSERT_NE(newInstance, oldInstance);
    ASSERT_NE(newTrace, oldTrace);
    const TwoRuns runs{instanceFile(), traceFile(), oldInstance, oldTrace, newInstance, newTrace};
    const auto putBack = [&] { runs.putBack(); };
    const auto standing = [&] { return runs.standing(); };
    // What the folder holds beside the two files: only their note, once settled.
    const auto leftovers = [&] {
        QStringList out =
            QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        out.removeAll(QFileInfo(instanceFile()).fileName());
        out.removeAll(QFileInfo(traceFile()).fileName());
        return out;
    };
    const QStringList note{noteName()};
    // The syncs of both files and of their note, the two renames, the folder's sync.
    ASSERT_EQ(calls.size(), 6) << calls.join(u'\n').toStdString();
    const QString renameInstance = QStringLiteral(" > ") + instanceFile(),
                  renameTrace = QStringLiteral(" > ") + traceFile();
    bool parted = false;
    for (qsizetype k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE(calls[k - 1].toStdString());
        ASSERT_NO_FATAL_FAILURE(putBack());
        ASSERT_TRUE(exportStoppedAt(k));
        const QString& call = calls[k - 1];
        const bool named = !call.startsWith(QStringLiteral("sync ")) && !call.endsWith(renameInstance);
        const QString stopped = standing();
        EXPECT_EQ(stopped, !named                       ? QStringLiteral("oo")
                           : call.endsWith(renameTrace) ? QStringLiteral("no")
                                                        : QStringLiteral("nn"));
        parted = parted || stopped == QStringLiteral("no");
        prompts.clear();
        EXPECT_EQ(givenUp(), XbrlExport::Outcome::Cancelled);
        EXPECT_TRUE(prompts.requests().isEmpty());
        // Stopped once a file had its new name: the next run puts the other in place.
        EXPECT_EQ(standing(), stopped == QStringLiteral("oo") ? QStringLiteral("oo") : QStringLiteral("nn"));
        EXPECT_EQ(leftovers(), note);
    }
    EXPECT_TRUE(parted);

    // Stopped between the renames, and the next run's renames refused: its words say which
    // file is older, and so do the next run's, until one writes both.
    qsizetype between = 0;
    while (between < calls.size() && !calls[between].endsWith(renameTrace))
        ++between;
    ASSERT_LT(between++, calls.size());
    ASSERT_NO_FATAL_FAILURE(putBack());
    ASSERT_TRUE(exportStoppedAt(between));
    const QString told =
        QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia "
                       "istanza_01234567890.txt: il disco ha dato un errore. L'istanza e il file di "
                       "traccia già presenti non sono stati modificati: il file di traccia è di una "
                       "generazione precedente a quella dell'istanza.\nDettaglio: Input/output error")
            .arg(instanceFile());
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        prompts.clear();
        {
            DiskCallsLog disk;
            disk.failWhen([](const QString& line) { return line.startsWith(QStringLiteral("rename ")); });
            XbrlExport r = run();
            EXPECT_EQ(crea(r), XbrlExport::Outcome::NotWritten);
        }
        EXPECT_EQ(prompts.texts(), QStringList{told});
        EXPECT_EQ(standing(), QStringLiteral("no"));
    }
    prompts.clear();
    XbrlExport r = run();
    EXPECT_EQ(crea(r), XbrlExport::Outcome::Written);
    EXPECT_EQ(standing(), QStringLiteral("nn"));
    EXPECT_EQ(leftovers(), note);
}

// What the year's folder holds.
QStringList folderHolds() {
    return QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A colleague's document in the year's folder, as he wrote it (longer than any note).
QByteArray colleaguesDocument() {
    QByteArray out = "Relazione del revisore sull'esercizio 2025\n";
    for (int i = 0; i < 40; ++i) out += "Riga " + QByteArray::number(i) + " della relazione, che nessun programma tocca.\n";
    return out;
}

// The note beside the pair is written in place only into the user's own file with no other
// name. A hard link to a colleague's document in its place: the export puts a note of its own
// there, the document keeps every byte. Where the note can neither be written nor replaced
// (another user's write-protected file, with the superuser's rights or without them; a
// folder; a symbolic link; the disk full at its sync): nothing is renamed, one box says why
// in the disk's words, and the pair and what stood in the note's place are as they were.
TEST_P(XbrlInstanceTest, TheNoteIsWrittenOnlyIntoAFileOfItsOwn) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray oldInstance = readFile(instanceFile()), oldTrace = readFile(traceFile());
    const QByteArray oldNote = readFile(QDir(g_PthEser).filePath(noteName()));
    ASSERT_FALSE(oldNote.isEmpty());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    const QString note = QDir(g_PthEser).filePath(noteName());
    const QString other = QDir(g_PthEser).filePath(QStringLiteral("relazione.txt"));
    const QByteArray document = colleaguesDocument();
    const bool root = ::geteuid() == 0;
    enum class Stands { HardLink, NobodysReadOnly, Folder, SymLink, FullAtItsSync };
    const struct Case {
        const char* what;
        Stands stands;
        bool plain;        // run without the superuser's power over file rights
        const char* cause; // why the note is refused; none: the export is done
        const char* said;
    } cases[] = {
        {"a hard link to a colleague's document", Stands::HardLink, true, nullptr, nullptr},
        {"another user's, write-protected", Stands::NobodysReadOnly, true,
         "manca il permesso di scrittura (il file è dell'utente nobody)", "-r--r--r-- nobody"},
        {"another user's, write-protected, to the superuser", Stands::NobodysReadOnly, false,
         "manca il permesso di scrittura (il file è dell'utente nobody)", "-r--r--r-- nobody"},
        {"a folder", Stands::Folder, true, "non è un file ordinario, ma una cartella", nullptr},
        {"a symbolic link to a colleague's document", Stands::SymLink, true,
         "al posto del file c'è un collegamento simbolico", nullptr},
        {"the disk full at its sync", Stands::FullAtItsSync, true, "il disco è pieno", "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another user's file is made only by the superuser.
        if (c.stands == Stands::NobodysReadOnly && !root) continue;
        // The pair of the first run, the colleague's document, and what stands in the note's place.
        for (const auto& [file, bytes] : {std::pair{instanceFile(), oldInstance}, std::pair{traceFile(), oldTrace},
                                          std::pair{other, document}, std::pair{note, oldNote}}) {
            QFile::remove(file);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        QByteArray stood = oldNote;
        switch (c.stands) {
        case Stands::HardLink:
            QFile::remove(note);
            ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(note).constData()), 0);
            stood = document;
            break;
        case Stands::NobodysReadOnly:
            ASSERT_EQ(::chown(QFile::encodeName(note).constData(), 65534, 65534), 0);
            ASSERT_FALSE(writeProtect(note).isEmpty());
            break;
        case Stands::Folder:
            QFile::remove(note);
            ASSERT_TRUE(QDir().mkdir(note));
            break;
        case Stands::SymLink:
            QFile::remove(note);
            ASSERT_TRUE(QFile::link(other, note));
            break;
        case Stands::FullAtItsSync:
            break;
        }
        prompts.clear();
        XbrlExport::Outcome outcome;
        {
            DiskCallsLog disk;
            if (c.stands == Stands::FullAtItsSync)
                disk.failWhen([&](const QString& line) { return line == QStringLiteral("sync ") + note; }, ENOSPC);
            std::optional<PlainUser> plain;
            if (c.plain) plain.emplace();
            XbrlExport r = run();
            outcome = crea(r);
        }
        // The colleague's document, through any of its names, as he wrote it.
        EXPECT_EQ(readFile(other), document);
        if (!c.cause) {
            EXPECT_EQ(outcome, XbrlExport::Outcome::Written);
            EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il documento è stato creato e salvato\r\ncon il "
                                                                  "nome: \r\n") +
                                                   instanceFile()});
            EXPECT_NE(readFile(instanceFile()), oldInstance);
            EXPECT_NE(readFile(traceFile()), oldTrace);
            // The note is a file of its own, the user's, with one name.
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(note).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_NE(st.st_ino, inodeOf(other));
            EXPECT_NE(readFile(note), document);
        } else {
            EXPECT_EQ(outcome, XbrlExport::Outcome::NotWritten);
            EXPECT_EQ(prompts.texts(),
                      QStringList{QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia "
                                                 "istanza_01234567890.txt: il file di servizio %2 non si può "
                                                 "scrivere perché %3. L'istanza e il file di traccia già presenti "
                                                 "non sono stati modificati.")
                                          .arg(instanceFile(), note, QString::fromUtf8(c.cause)) +
                                  (c.said ? QStringLiteral("\nDettaglio: ") + QString::fromUtf8(c.said) : QString())});
            EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Exclamation);
            EXPECT_EQ(readFile(instanceFile()), oldInstance);
            EXPECT_EQ(readFile(traceFile()), oldTrace);
            // What stood in the note's place stands as it was.
            const QFileInfo now(note);
            switch (c.stands) {
            case Stands::Folder:
                EXPECT_TRUE(now.isDir() && !now.isSymLink());
                break;
            case Stands::SymLink:
                EXPECT_EQ(now.symLinkTarget(), other);
                break;
            default:
                EXPECT_EQ(readFile(note), stood);
                if (c.stands == Stands::NobodysReadOnly) {
                    struct stat st {};
                    ASSERT_EQ(::lstat(QFile::encodeName(note).constData(), &st), 0);
                    EXPECT_EQ(st.st_uid, 65534u);
                    EXPECT_EQ(st.st_mode & 07777, 0444u);
                }
            }
        }
        // No temporary stays, of the pair or of the note.
        EXPECT_EQ(folderHolds(), (QStringList{noteName(), QStringLiteral("istanza_01234567890.txt"),
                                                QStringLiteral("istanza_01234567890.xbrl"),
                                                QStringLiteral("relazione.txt")}));
        if (c.stands == Stands::Folder) QDir(note).removeRecursively();
        QFile::remove(note);
    }
}

// An export stopped between the two renames where the note was a hard link to a colleague's
// document: the document keeps every byte, and the next export puts the trace in place. One
// stopped so, its note then another user's and write-protected: the next exports, which may
// not write the note, rename nothing, and say so; the superuser's, which may take it, first
// put the trace in place; the others' say which file is older, truly (the trace).
TEST_P(XbrlInstanceTest, AStopBetweenTheRenamesBesideANoteNotItsOwn) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray oldInstance = readFile(instanceFile()), oldTrace = readFile(traceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    TwoRuns runs{instanceFile(), traceFile(), oldInstance, oldTrace, {}, {}};
    const auto putBack = [&] { runs.putBack(); };
    const auto standing = [&] { return runs.standing(); };
    const QString note = QDir(g_PthEser).filePath(noteName());
    const QString other = QDir(g_PthEser).filePath(QStringLiteral("relazione.txt"));
    const QByteArray document = colleaguesDocument();
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(document);
    }
    const QStringList held{noteName(), QStringLiteral("istanza_01234567890.txt"),
                           QStringLiteral("istanza_01234567890.xbrl"), QStringLiteral("relazione.txt")};

    // The number of the disk call that renames the trace, plus one (the first call after it),
    // in an export from the earlier run's pair with `lay` laying the note.
    const auto between = [&](const std::function<void()>& lay) {
        putBack();
        lay();
        QStringList calls;
        {
            DiskCallsLog disk;
            XbrlExport r = run();
            EXPECT_EQ(crea(r), XbrlExport::Outcome::Written);
            calls = disk.lines();
        }
        runs.newInstance = readFile(instanceFile());
        runs.newTrace = readFile(traceFile());
        putBack();
        lay();
        const qsizetype at = calls.indexOf(QRegularExpression(QStringLiteral("^rename .* > ") +
                                                              QRegularExpression::escape(traceFile()) + u'$'));
        EXPECT_GE(at, 0) << calls.join(u'\n').toStdString();
        return at + 1;
    };
    const auto hardLink = [&] {
        QFile::remove(note);
        ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(note).constData()), 0);
    };

    // The note a hard link to the colleague's document.
    ASSERT_TRUE(exportStoppedAt(between(hardLink)));
    EXPECT_EQ(standing(), QStringLiteral("no"));
    EXPECT_EQ(readFile(other), document);
    EXPECT_NE(inodeOf(note), inodeOf(other));
    prompts.clear();
    EXPECT_EQ(givenUp(), XbrlExport::Outcome::Cancelled);
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(standing(), QStringLiteral("nn"));
    EXPECT_EQ(readFile(other), document);
    EXPECT_EQ(folderHolds(), held);

    // Another user's file is made only by the superuser.
    if (::geteuid() != 0) return;
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "without the superuser's power over file rights" : "the superuser");
        ASSERT_TRUE(exportStoppedAt(between([&] { QFile::remove(note); })));
        ASSERT_EQ(standing(), QStringLiteral("no"));
        ASSERT_EQ(::chown(QFile::encodeName(note).constData(), 65534, 65534), 0);
        ASSERT_FALSE(writeProtect(note).isEmpty());
        const QByteArray stoppedNote = readFile(note);
        const QString told =
            QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia istanza_01234567890.txt: il "
                           "file di servizio %2 non si può scrivere perché manca il permesso di scrittura (il file "
                           "è dell'utente nobody). L'istanza e il file di traccia già presenti non sono stati "
                           "modificati%3.\nDettaglio: -r--r--r-- nobody")
                .arg(instanceFile(), note,
                     plain ? QStringLiteral(": il file di traccia è di una generazione precedente a quella "
                                            "dell'istanza")
                           : QString());
        for (int turn = 0; turn < 2; ++turn) {
            SCOPED_TRACE(turn);
            prompts.clear();
            {
                std::optional<PlainUser> dropped;
                if (plain) dropped.emplace();
                XbrlExport r = run();
                EXPECT_EQ(crea(r), XbrlExport::Outcome::NotWritten);
            }
            EXPECT_EQ(prompts.texts(), QStringList{told});
            // The superuser may take the note: the trace of the stopped run takes its name.
            EXPECT_EQ(standing(), plain ? QStringLiteral("no") : QStringLiteral("nn"));
            EXPECT_EQ(readFile(note), stoppedNote);
            EXPECT_EQ(QFileInfo(note).ownerId(), 65534u);
        }
        EXPECT_EQ(readFile(other), document);
    }
    QFile::remove(note);
    prompts.clear();
    XbrlExport r = run();
    EXPECT_EQ(crea(r), XbrlExport::Outcome::Written);
    EXPECT_EQ(standing(), QStringLiteral("nn"));
    EXPECT_EQ(folderHolds(), held);
}

TEST_P(XbrlInstanceTest, PeriodsOfAFiscalYearAcrossTwoCalendarYears) {
    g_dIniz = DateValue(QDate(2024, 7, 1));
    g_dFine = DateValue(QDate(2025, 6, 30));
    XbrlExport r = run();
    r.txtData = QStringLiteral("30/06/2025");
    ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
    const XbrlInstance inst = parseXbrl(readFile(instanceFile()));
    EXPECT_EQ(inst.periods.value(QStringLiteral("i_30-06-2025")), QStringLiteral("2025-06-30"));
    EXPECT_EQ(inst.periods.value(QStringLiteral("d_30-06-2025")), QStringLiteral("2024-07-01/2025-06-30"));
    EXPECT_EQ(inst.periods.value(QStringLiteral("i_30-06-2024")), QStringLiteral("2024-06-30"));
    EXPECT_EQ(inst.periods.value(QStringLiteral("d_30-06-2024")), QStringLiteral("2023-07-01/2024-06-30"));
    EXPECT_EQ(inst.value(QStringLiteral("Ricavi"), QStringLiteral("d_30-06-2025")), QStringLiteral("1000"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiPartitaIva"), QStringLiteral("i_30-06-2025")),
              QStringLiteral("01234567890"));
    EXPECT_EQ(xbrlRuleViolations(inst, durationElements(r)), QStringList());
}

// A run that brings no item of the year's balance to an element of the release files the
// company data alone: it says why and writes nothing, the files of an earlier run stay.
TEST_P(XbrlInstanceTest, NoItemReachingTheReleaseWritesNoInstance) {
    XbrlExport first = run();
    ASSERT_EQ(crea(first), XbrlExport::Outcome::Written);
    const QByteArray instance = readFile(instanceFile()), trace = readFile(traceFile());
    const QString nulla = QStringLiteral(": l'istanza XBRL non è stata creata.");
    struct Case {
        const char* what;
        std::function<void()> setUp;
        QString message;
    } cases[] = {
        {"a chart without links to the release",
         [] { g_cnComu->execute(QStringLiteral("DELETE FROM pdctas")); },
         QStringLiteral(
             "Nessuna voce del Bilancio CEE dell'esercizio 2025 è collegata alla Tassonomia versione "
             "2011-01-04") +
             nulla +
             QStringLiteral("\r\nLe voci si collegano alla Tassonomia in Archivi > P.d.C. CEE Post-Riforma > "
                            "Non Abbreviato.")},
        {"the pre-reform chart of the abridged variant",
         [] {
             g_cnComu->execute(QStringLiteral("UPDATE pdccee SET anno = 2003, abbreviato = 'A'"));
             g_AnnoCee = 2003;
             g_fAbb = QStringLiteral("A");
         },
         QStringLiteral(
             "Nessuna voce del Bilancio CEE dell'esercizio 2025 è collegata alla Tassonomia versione "
             "2011-01-04") +
             nulla +
             QStringLiteral(
                 "\r\nIl Piano dei Conti CEE dell'esercizio è quello anteriore alla riforma del 2004.\r\n"
                 "Le voci si collegano alla Tassonomia in Archivi > P.d.C. CEE Pre-Riforma > Abbreviato.")},
        {"a balance without amounts",
         [] { g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 0, importo3 = 0")); },
         QStringLiteral("Il Bilancio CEE dell'esercizio 2025 non ha importi") + nulla},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        prompts.clear();
        XbrlExport r = run();
        bool idle = false;
        r.running = [&](bool running) { idle = !running; };
        EXPECT_EQ(crea(r), XbrlExport::Outcome::NotWritten);
        // The memorandum accounts are not read: their link holds, but nothing is filed.
        EXPECT_EQ(prompts.texts(), QStringList{c.message});
        EXPECT_EQ(warnings(), QStringList{c.message});
        EXPECT_TRUE(idle);
        EXPECT_EQ(readFile(instanceFile()), instance);
        EXPECT_EQ(readFile(traceFile()), trace);
        EXPECT_EQ(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden), pairAndNote());
    }
}

TEST_P(XbrlInstanceTest, NamesThatCannotBeElements) {
    g_cnDitt->execute(QStringLiteral("DELETE FROM bilcee"));
    g_cnComu->execute(QStringLiteral("DELETE FROM ordtas"));
    // An element name that XML does not accept is left out, with a warning.
    leaf(40, "O", "P", QStringLiteral("Nome Errato"), 0);
    item({1, "D"}, 40, "+", 7);
    prompts.clear();
    XbrlExport bad = run();
    ASSERT_EQ(crea(bad), XbrlExport::Outcome::Written);
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("Attenzione! il nome dell'elemento della Tassonomia non è valido: "
                                                     "\r\nNome Errato")});
    EXPECT_FALSE(instanceText().contains(QStringLiteral("Nome Errato")));
    EXPECT_EQ(parseXbrl(readFile(instanceFile())).error, QString());
}

// A memorandum account that cannot be read fails StamOrdi midway; Retry after the data
// is put right counts the accounts read before the failure once.
// PostgreSQL refuses the unreadable amount that makes the step fail: SQLite only.
class XbrlRetry : public XbrlInstanceTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, XbrlRetry, ::testing::Values(Backend::SQLite), backendName);

TEST_P(XbrlRetry, ARetriedStepStartsFromTheAmountsItFound) {
    ordine(QStringLiteral("900100002"), 30, "+");
    g_cnDitt->execute(QStringLiteral("INSERT INTO pdctot (numero, anno, codice, d00) VALUES ('1', 2025, '900100002', 'x')"));
    prompts.onAsk = [](const PromptRequest& q) -> std::optional<PromptReply> {
        if (q.buttons != MsgButtons::AbortRetryIgnore) return std::nullopt;
        EXPECT_TRUE(q.text.contains(QStringLiteral("alla routine: StamOrdi"))) << q.text.toStdString();
        g_cnDitt->execute(QStringLiteral("UPDATE pdctot SET d00 = 5 WHERE codice = '900100002'"));
        return PromptReply{AnsRetry, std::nullopt};
    };
    XbrlExport r = run();
    ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
    EXPECT_EQ(parseXbrl(readFile(instanceFile())).value(QStringLiteral("Garanzie"), QStringLiteral("i_31-12-2025")),
              QStringLiteral("25005"));
    EXPECT_EQ(prompts.requests().size(), 2); // the failure, then the success
}

// The namespaces' base and the identifier's scheme are settings of the installation.
TEST_P(XbrlInstanceTest, NamespaceBaseAndSchemeFromTheSettings) {
    {
        QSettings st(productName(), productName());
        st.setValue(QStringLiteral("XBRL/XbrlBase"), QStringLiteral("https://registro.example/a&b"));
        st.setValue(QStringLiteral("XBRL/XbrlIdent"), QStringLiteral("https://registro.example/id"));
    }
    XbrlExport r = run();
    ASSERT_EQ(crea(r), XbrlExport::Outcome::Written);
    const QString text = instanceText();
    EXPECT_TRUE(text.contains(QStringLiteral("xmlns:itcc-ci=\"https://registro.example/a&amp;b/itnn/fr/itcc/ci/2011-01-04\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("<identifier scheme=\"https://registro.example/id\">01234567890</identifier>")));
    EXPECT_EQ(parseXbrl(readFile(instanceFile())).error, QString());
}

} // namespace
} // namespace fer::test
