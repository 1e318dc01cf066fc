// A station makes the year's register copy with "&Crea" and stops dead (SIGKILL: a crash, a
// power cut, the session ended) at a point of the run: the copy about to be counted, the
// record of its pages before its commit, the record committed, the copy in place. The window
// then opens again on the year and the register goes on: no false "già stata generata", the
// year's copy always one whose pages the register records, no page numbered twice or left
// out, no sheet used twice. Each station is this test program started again to run
// BollStation.DISABLED_Run alone, on a connection of its own; it says that it has reached its
// point as it stops there, and a station that ends otherwise fails the case. On a shared
// SQLite folder and on PostgreSQL.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"

#include "documents/RegisterBoll.h"
#include "documents/spBoll.h"
#include "support/OfficeWait.h"
#include "support/Stations.h"

#include <QAbstractButton>
#include <QProcess>

namespace fer::test {
namespace {

const char* const kArchivio = "FER_BOLL_STAZIONE_ARCHIVIO"; // the company's archive
const char* const kCartella = "FER_BOLL_STAZIONE_CARTELLA"; // the year's folder
const char* const kModo = "FER_BOLL_STAZIONE_MODO";         // the option chosen: opt_pagbol, opt_blocco
const char* const kArresto = "FER_BOLL_STAZIONE_ARRESTO";   // the point where it stops

void setYear(const QString& folder) {
    g_cDit = QStringLiteral("001");
    g_Annc = QStringLiteral("2004");
    g_CFis = kBollCf;
    g_uDefn = QStringLiteral("rossi     ");
    g_PthEser = folder;
}

class BollStation : public CompanyTest, public BollWindowDriver {};

// The station: the window from its menu item, the mode chosen, "&Crea"; stopped dead at the
// point, once it has said so.
TEST_F(BollStation, DISABLED_Run) {
    g_cnDitt = openStationArchive(qEnvironmentVariable(kArchivio));
    ASSERT_NE(g_cnDitt, nullptr);
    setYear(qEnvironmentVariable(kCartella));
    RegisterBoll();
    const QByteArray point = qgetenv(kArresto);
    setBollStepHook([point](const char* at) {
        if (point == at) stopHere(QString::fromLatin1(at));
    });
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        return PromptReply{r.buttons == MsgButtons::YesNo ? AnsNo : AnsOK, std::nullopt};
    };
    ASSERT_NE(openWindow(), nullptr);
    // The counts kept by the test are not this station's own: the window counts the copies
    // first, and "&Crea" comes on with the count.
    ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
    ASSERT_TRUE(child<QWidget>("cmd_Create")->isEnabled()) << prompts.texts().join(u'\n').toStdString();
    child<QAbstractButton>(qgetenv(kModo).constData())->click();
    child<QAbstractButton>("cmd_Create")->click();
    tellOutcome(QFile::exists(BollCopyPath(g_PthEser)) ? 1 : 0);
    closeWindow();
    setBollStepHook(nullptr);
    WindowFactories::remove(WindowKey::frmBoll);
    g_cnDitt.reset();
}

class BollStopTest : public CompanyTest, public ::testing::WithParamInterface<Backend>, public BollWindowDriver {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        FER_USE_ARCHIVES(GetParam());
        setYear(QDir(documents()).filePath(QStringLiteral("001/2004")));
        QDir().mkpath(g_PthEser);
        RegisterBoll();
        // The balance document with the pages of its copies counted, as the program leaves it.
        g_cnDitt->execute(QStringLiteral(
            "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
            "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
        writeBilancio(g_PthEser);
        doc::pageCounts(BollCopie(g_PthEser, 53, QString(), g_Annc, g_CFis).counted());
    }
    void TearDown() override {
        if (window) closeWindow();
        WindowFactories::remove(WindowKey::frmBoll);
        CompanyTest::TearDown();
    }
    // A station's "&Crea" in the mode `option`, stopped at `point`: whether it reached the
    // point and stopped there (else the failure says what it did).
    bool stationStoppedAt(const char* option, const char* point) {
        std::unique_ptr<QProcess> p =
            startStation(QStringLiteral("BollStation.DISABLED_Run"),
                         {{QString::fromLatin1(kArchivio), stationArchiveOf(m_archives->companyParams())},
                          {QString::fromLatin1(kCartella), g_PthEser},
                          {QString::fromLatin1(kModo), QString::fromLatin1(option)},
                          {QString::fromLatin1(kArresto), QString::fromLatin1(point)}});
        return stoppedAt(*p, QString::fromLatin1(point));
    }
    // What the year's folder holds beside the balance document, its copy and their counts.
    QStringList leftovers() const {
        QStringList out;
        for (const QString& f : QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden))
            if (f != u"Bilancio.docx" && f != u"BilanInv.docx" && !f.endsWith(u".pagine")) out << f;
        return out;
    }
    // The window opened again on the year after the stop: the year's copy made and recorded
    // (`recorded`), said so; else no copy and nothing recorded, and "&Crea" then makes it.
    void openAfterTheStop(bool recorded, const char* option) {
        prompts.clear();
        if (recorded) prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        EXPECT_EQ(leftovers(), QStringList());
        if (recorded) {
            ASSERT_EQ(prompts.texts(), QStringList{kGiaGenerata});
            ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
            EXPECT_TRUE(child<QWidget>("cmd_PrintCopy")->isEnabled());
            return;
        }
        ASSERT_EQ(prompts.texts(), QStringList()) << "no register copy was made";
        ASSERT_FALSE(QFile::exists(BollCopyPath(g_PthEser)));
        // The window counts the copies as they would be made first.
        ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
        ASSERT_TRUE(child<QWidget>("cmd_Create")->isEnabled());
        child<QAbstractButton>(option)->click();
        prompts.answer(AnsNo);
        child<QAbstractButton>("cmd_Create")->click();
        EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'\n').toStdString();
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BollStopTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// The register stands at page 52, the copy has 3 pages: whatever the point of the stop, the
// year's copy ends up numbered from 53, the register at 55, and the next print starts at 56.
TEST_P(BollStopTest, ANumberedPrintStoppedAnywhere) {
    struct Case {
        const char* point;
        bool recorded; // the record was committed before the stop
    } cases[] = {{"conteggio", false}, {"RegistraPagbol", false}, {"registrata", true}, {"al suo posto", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        ASSERT_TRUE(stationStoppedAt("opt_pagbol", c.point));
        ASSERT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), c.recorded ? 55 : 52);
        ASSERT_NO_FATAL_FAILURE(openAfterTheStop(c.recorded, "opt_pagbol"));
        ASSERT_TRUE(QFile::exists(BollCopyPath(g_PthEser)));
        EXPECT_EQ(firstPageNumber(BollCopyPath(g_PthEser)), 53);
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
        EXPECT_EQ(cerca_Pagbol(*g_cnDitt, 2004).nIniz, 56);
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        // The next stop starts from the register as it was.
        QFile::remove(BollCopyPath(g_PthEser));
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
}

// A block of 70 sheets left with 30 used: whatever the point of the stop, the print takes
// sheets 31 to 33 once (33 used, 67 left, the year's use 33). When another year's print takes
// as many sheets of the block before the window opens again, the sheets it took are not
// taken for this print's: this print then takes the next ones.
TEST_P(BollStopTest, APrenumberedPrintStoppedAnywhere) {
    struct Case {
        const char* point;
        bool recorded;
        bool otherYear; // another year's print of 3 sheets after the stop
    } cases[] = {{"conteggio", false, false},
                 {"RegistraBlocchi", false, false},
                 {"RegistraBlocchi", false, true},
                 {"registrata", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + (c.otherYear ? ", another year's print" : ""));
        g_cnDitt->execute(QStringLiteral("DELETE FROM blocchi"));
        g_cnDitt->execute(QStringLiteral("DELETE FROM blcanno"));
        forgetBollPrints();
        g_cnDitt->execute(
            QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                           "VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
            {QDate(2003, 12, 10)});
        ASSERT_TRUE(stationStoppedAt("opt_blocco", c.point));
        ASSERT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), c.recorded ? 33 : 30);
        if (c.otherYear) {
            ASSERT_EQ(RegistraBlocchi(*g_cnDitt, 2003, *cerca_Blocchi(*g_cnDitt, 3), 3, 70, QDate::currentDate(),
                                      QStringLiteral("bianchi")),
                      BlocchiOutcome::Recorded);
        }
        ASSERT_NO_FATAL_FAILURE(openAfterTheStop(c.recorded, "opt_blocco"));
        const int used = c.otherYear ? 36 : 33;
        EXPECT_TRUE(QFile::exists(BollCopyPath(g_PthEser)));
        EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), used);
        EXPECT_EQ(number(QStringLiteral("SELECT residuo FROM blocchi")), 100 - used);
        EXPECT_EQ(number(QStringLiteral("SELECT pagine FROM blcanno WHERE anno = 2004")), used);
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 52);
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(BollCopyPath(g_PthEser));
    }
}

} // namespace
} // namespace fer::test
