// The company year on the sample archives, on SQLite and on the test run's PostgreSQL
// server: the start road to an open year, the choice and the chooser, the opening and its
// refusals, which leave the year that was open as it was.
#include "CompanyFixture.h"

#include "common/Conversions.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/PathField.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "platform/db/Schema.h"
#include "shell/CfgFile.h"
#include "shell/ConnParams.h"
#include "shell/frmADit.h"
#include "shell/frmConf.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"
#include "shell/spNota.h"
#include "support/CutLink.h"
#include "support/OwnServer.h"
#include "support/StoppedSession.h"
#include "support/WaitWindowProbe.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace fer::test {
namespace {

class CompanyYearTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    frmMain* main() { return CreateMainForm(); }
    QString label(const char* name) { return main()->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    bool enabled(const QString& item) { return main()->item(item)->isEnabled(); }
    // The company the company connection is on (its parditta years tell it apart).
    QString connectedTo() {
        if (!g_cnDitt || !g_cnDitt->isOpen()) return QStringLiteral("<nessuna>");
        const db::ConnectionParams& p = g_cnDitt->params();
        return p.mode == db::ArchiveMode::Local ? QFileInfo(p.sqliteFile).baseName() : p.searchPath.section(u',', 0, 0);
    }
    // Opens 001/2025 through the choice, as the user does.
    void open001() {
        main();
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
        SeleDitt();
        ASSERT_EQ(g_Annc, QStringLiteral("2025"));
        prompts.clear();
    }
    // Runs `fn` with the archives moved to another folder (as "Configurazione" moves them):
    // copies of the common archive and of company 001, whose year 2025 there keeps its
    // accounts in lire; `fn` gets the copy of 001. Then the archives of the test again.
    void withArchivesMoved(const std::function<void(const QString& copy001)>& fn) {
        QTemporaryDir other;
        comune().execute(QStringLiteral("VACUUM INTO '%1'").arg(QDir(other.path()).filePath(QStringLiteral("comune.db"))));
        const QString copy001 = CompanyDbFile(other.path(), QStringLiteral("001"));
        companyDb(QStringLiteral("001"))->execute(QStringLiteral("VACUUM main INTO '%1'").arg(copy001));
        {
            db::ConnectionParams p;
            p.sqliteFile = copy001;
            db::Connection::open(p)->execute(QStringLiteral("UPDATE parditta SET codval = 'LIRE' WHERE anno = 2025"));
        }
        const QString before = g_PthLoca;
        g_PthLoca = other.path();
        g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
        fn(copy001);
        g_cnDitt.reset();
        g_PthLoca = before;
        g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
    }
    void expectStill001() {
        EXPECT_EQ(g_cDit, QStringLiteral("001"));
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(g_eDit, QStringLiteral("Tessitura Brianza S.p.A."));
        EXPECT_EQ(connectedTo(), QStringLiteral("ditt001"));
        EXPECT_EQ(label("LBLcDit"), QStringLiteral("001"));
        EXPECT_EQ(label("lblAnnc"), QStringLiteral("2025"));
        EXPECT_EQ(g_nPdc, QStringLiteral("1"));
        EXPECT_EQ(g_RagSoc, QStringLiteral("Tessitura Brianza S.p.A."));
        for (const char* m : {"mnuFile", "mnuArch", "mnuBila", "mnuNota", "mnuServ", "mnuWindow", "mnuHelp"})
            EXPECT_TRUE(enabled(QString::fromLatin1(m))) << m;
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, CompanyYearTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(CompanyYearTest, TheStartRoadOpensTheChosenYear) {
    FER_USE_SAMPLE(GetParam());
    const CfgValues cfg = CurrentCfg();
    writeCfg({cfg.Modo, cfg.PthLoca, cfg.PthServ, cfg.PthDocu, "Studio", "Milano", cfg.Login, "", cfg.Server});
    resetRunTime();
    ModalDriver driver;
    if (GetParam() == Backend::PostgreSQL)
        driver.then([](QDialog* d) {
            type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("x"));
            click(d, QStringLiteral("cmdOK"));
        });
    driver.then(chooseIn(QString(), QStringLiteral("2025")));
    Main();

    EXPECT_TRUE(driver.unexpected.isEmpty());
    EXPECT_EQ(driver.shown.last(), QStringLiteral("frmADit"));
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    // The login's last company (001) was highlighted first.
    EXPECT_EQ(g_cDit, QStringLiteral("001"));
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(g_eDit, QStringLiteral("Tessitura Brianza S.p.A."));
    EXPECT_EQ(label("LBLcDit"), QStringLiteral("001"));
    EXPECT_EQ(label("LBLeDit"), QStringLiteral("Tessitura Brianza S.p.A."));
    EXPECT_EQ(label("lblAnnc"), QStringLiteral("2025"));
    EXPECT_EQ(connectedTo(), QStringLiteral("ditt001"));
    EXPECT_TRUE(g_fTranDitt);

    // The year's state: registry, period, chart, documents folder, notes.
    EXPECT_EQ(g_Indi, QStringLiteral("Via dell'Artigianato 8 Lissone (MB)"));
    EXPECT_EQ(g_PIva, QStringLiteral("02345670968"));
    EXPECT_EQ(g_LegRap, QStringLiteral("Chiara Colombo"));
    EXPECT_EQ(g_LegQual, QStringLiteral("(Presidente del C.d.A.)"));
    EXPECT_EQ(g_BollData, QStringLiteral("15/09/2000"));
    EXPECT_EQ(g_Intest, QStringLiteral("001 Tessitura Brianza S.p.A. - Via dell'Artigianato 8 Lissone (MB) - C.F. P.IVA: "
                                       "02345670968"));
    EXPECT_EQ(g_dIniz.date(), QDate(2025, 1, 1));
    EXPECT_EQ(g_dFine.date(), QDate(2025, 12, 31));
    EXPECT_EQ(g_Valu, QStringLiteral("€"));
    EXPECT_EQ(g_nPdc, QStringLiteral("1"));
    EXPECT_EQ(g_cAtt, QStringLiteral("13.20.00"));
    EXPECT_FALSE(g_CapSoc.isZero());
    EXPECT_EQ(g_sCapSoc, Format(g_CapSoc, QStringLiteral("#,###,###,###,##0")));
    EXPECT_EQ(g_PthEser, QDir(documents()).filePath(QStringLiteral("001/2025")));
    EXPECT_TRUE(QDir(g_PthEser).exists());
    EXPECT_EQ(g_AnnoCee, 9999);
    EXPECT_EQ(g_fRic, QStringLiteral("X"));
    EXPECT_EQ(g_nQuad, 20);

    // Menus follow the notes state.
    for (const char* m : {"mnuFile", "mnuArch", "mnuBila", "mnuNota", "mnuServ", "mnuWindow", "mnuHelp"})
        EXPECT_TRUE(enabled(QString::fromLatin1(m))) << m;

    // The sample's state record of the year gives the source and the form; the login
    // remembers the company.
    EXPECT_EQ(g_Forma, QStringLiteral("O"));
    db::Recordset st = companyDb(QStringLiteral("001"))->openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2025 AND quadro = 0"));
    ASSERT_EQ(st.recordCount(), 1);
    EXPECT_EQ(st.value(0).toString().size(), 61);
    EXPECT_EQ(st.value(0).toString().mid(59), QStringLiteral("XO"));
    db::Recordset u = comune().openRecordset(QStringLiteral("SELECT ditta FROM utenti WHERE nome = ?"), {g_Login});
    ASSERT_EQ(u.recordCount(), 1);
    EXPECT_EQ(u.value(0).toString(), QStringLiteral("001"));
}

// The year confirmed in the chooser opens on the connection the chooser opened to list its
// company's years (what that saves, one opening of the archive, the start-up benchmark
// measures on this road): also after the archives moved to another folder (as
// "Configurazione" moves them), where company 001 keeps its accounts in lire and the year
// opens on that folder's company.
TEST_P(CompanyYearTest, TheChosenYearOpensOnTheConnectionThatListedItsYears) {
    FER_USE_SAMPLE(GetParam());
    main();
    // Company 001 typed in the chooser and 2025 confirmed: the connection that listed its
    // years, and the one the year opened on.
    const auto choose001 = [&] {
        QString listedOn;
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* dlg = qobject_cast<frmADit*>(d);
            ASSERT_NE(dlg, nullptr);
            dlg->txtcDit()->setText(QStringLiteral("001"));
            bool cancel = false;
            Q_EMIT dlg->txtcDit()->Validate(cancel);
            ASSERT_TRUE(dlg->years().contains(QStringLiteral("2025")));
            ASSERT_TRUE(g_cnDitt && g_cnDitt->isOpen());
            listedOn = g_cnDitt->connectionName();
            chooseIn(QString(), QStringLiteral("2025"))(d);
        });
        SeleDitt();
        EXPECT_TRUE(driver.unexpected.isEmpty());
        EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
        ASSERT_FALSE(listedOn.isEmpty());
        ASSERT_TRUE(g_cnDitt);
        EXPECT_EQ(g_cnDitt->connectionName(), listedOn);
    };
    choose001();
    expectStill001();
    EXPECT_NE(g_Valu, QStringLiteral("LIRE"));
    EXPECT_TRUE(g_fTranDitt);
    EXPECT_EQ(g_nQuad, 20);
    if (GetParam() != Backend::SQLite) return;

    withArchivesMoved([&](const QString& copy001) {
        choose001();
        EXPECT_EQ(g_Valu, QStringLiteral("LIRE")) << "the year of the archive left behind";
        EXPECT_EQ(g_cnDitt->params().sqliteFile, copy001);
    });
}

// A company connection is taken over only on the archive it was opened on: with the
// archives moved to another folder, where company 001 keeps its accounts in lire, opening
// 001 without the chooser (as the start does for an office of one company and one year)
// with the connection still open on the archive left behind opens that folder's company.
TEST_P(CompanyYearTest, AConnectionLeftOnAnotherArchiveIsNotTakenOver) {
    if (GetParam() != Backend::SQLite) GTEST_SKIP() << "the archives of a folder";
    FER_USE_SAMPLE(GetParam());
    open001();
    const QString left = g_cnDitt->params().sqliteFile;
    withArchivesMoved([&](const QString& copy001) {
        ASSERT_EQ(g_cnDitt->params().sqliteFile, left);
        QString name;
        EXPECT_TRUE(OpenDitt(QStringLiteral("001"), name, QStringLiteral("2025")));
        EXPECT_EQ(g_Valu, QStringLiteral("LIRE")) << "the year of the archive left behind";
        EXPECT_EQ(g_cnDitt->params().sqliteFile, copy001);
    });
}

TEST_P(CompanyYearTest, ASourceWYearEnablesTheReclassificationMenusAndWarns) {
    FER_USE_SAMPLE(GetParam());
    // Both items are hidden for good; shown here, so that their state can be seen.
    for (const char* hidden : {"mnuRicl", "mnuArchRicl"}) main()->item(QString::fromLatin1(hidden))->setVisible(true);
    open001();
    EXPECT_FALSE(enabled(QStringLiteral("mnuRicl")));
    ModalDriver driver;
    driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004")));
    SeleDitt();
    EXPECT_EQ(g_cDit, QStringLiteral("002"));
    EXPECT_EQ(g_fRic, QStringLiteral("W"));
    EXPECT_EQ(g_Forma, QStringLiteral("C"));
    EXPECT_EQ(g_fAbb, QStringLiteral("A"));
    EXPECT_EQ(g_sCapSoc, QStringLiteral("51.645,69")); // the registry's text stays
    EXPECT_TRUE(enabled(QStringLiteral("mnuRicl")));
    EXPECT_TRUE(enabled(QStringLiteral("mnuArchRicl")));
    // The manual changes of the reclassification archive, the mark without user left out.
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Controllo riclassificazione."));
    EXPECT_EQ(prompts.texts()[0].count(QStringLiteral("dall'utente ")), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("dall'utente ferlano in data 12/03/05")));
}

TEST_F(CompanyYearTest, TheSourceCommandStoresTheChoiceAndReloadsTheNotesState) {
    FER_USE_SAMPLE(Backend::SQLite);
    for (const char* hidden : {"mnuRicl", "mnuFilefRic"}) main()->item(QString::fromLatin1(hidden))->setVisible(true);
    // A year without its state record: the opening creates it (with the form of the company's
    // other years), the command stores the choice.
    onCompany(QStringLiteral("001"), QStringLiteral("DELETE FROM notades WHERE anno = 2025 AND quadro = 0"));
    open001();
    ModalDriver driver;
    driver.then([](QDialog* d) {
        click(d, QStringLiteral("optfRic(0)"));
        click(d, QStringLiteral("cmdConf"));
    });
    main()->item(QStringLiteral("mnuFilefRic"))->trigger();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmfRic")});
    EXPECT_EQ(g_fRic, QStringLiteral("W"));
    EXPECT_TRUE(enabled(QStringLiteral("mnuRicl")));
    EXPECT_TRUE(enabled(QStringLiteral("mnuFilefRic")));
    db::Recordset st = companyDb(QStringLiteral("001"))->openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2025 AND quadro = 0"));
    ASSERT_EQ(st.recordCount(), 1);
    EXPECT_EQ(st.value(0).toString().mid(59), QStringLiteral("WO"));
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(CompanyYearTest, RefusedOpeningsLeaveTheOpenYear) {
    FER_USE_SAMPLE(GetParam());
    main();
    open001();
    struct Case {
        const char* code;
        const char* year;
        const char* message;
        const char* title;
    } cases[] = {
        {"004", "2004", "Attenzione! Manca l'Anagrafica Studio.", "Ferlano: Apertura Ditta."},
        {"999", "2025", "Attenzione! Manca l'Anagrafica Ditta.", "Ferlano: Apertura DItta."},
        {"001", "2010", "Attenzione! Mancano i parametri ditta.", "Ferlano: Apertura Ditta/Esercizio."},
        {"../x", "2025", "Attenzione! Il codice ditta \"../x\" non è valido: sono ammesse solo lettere e cifre.",
         "Ferlano: Apertura Ditta."},
        {"001", "20x5", "Attenzione! L'esercizio \"20x5\" non è valido.", "Ferlano: Apertura Ditta/Esercizio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.clear();
        QString name = QStringLiteral("nome");
        EXPECT_FALSE(OpenDitt(QString::fromLatin1(c.code), name, QString::fromLatin1(c.year)));
        ASSERT_GE(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.texts().last(), QString::fromUtf8(c.message));
        EXPECT_EQ(prompts.requests().last().title, QString::fromUtf8(c.title));
        EXPECT_EQ(name, QStringLiteral("nome"));
        expectStill001();
    }
    // No company database was made for the unknown company.
    if (GetParam() == Backend::SQLite) {
        EXPECT_FALSE(QFileInfo::exists(CompanyDbFile(g_PthLoca, QStringLiteral("999"))));
    }
}

TEST_P(CompanyYearTest, AFailureWhileOpeningLeavesTheOpenYear) {
    FER_USE_SAMPLE(GetParam());
    main();
    open001();
    // The documents folder cannot be made: reported, Ignore, and 001/2025 stays open.
    const QString docs = g_PthDocu;
    QFile blocker(QDir(home()).filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    g_PthDocu = blocker.fileName();
    prompts.answer(AnsIgnore);
    ModalDriver driver;
    driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004")));
    SeleDitt();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("non può essere creata")));
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("alla routine: OpenDitt")));
    expectStill001();
    g_PthDocu = docs;

    // A cancelled choice after browsing another company: the connection comes back.
    prompts.clear();
    ModalDriver again;
    again.then(chooseIn(QStringLiteral("002"), QString(), QStringLiteral("cmdAnnu")));
    SeleDitt();
    EXPECT_EQ(prompts.requests().size(), 0);
    expectStill001();
}

// The login's company as the archive holds it.
QString loginsCompany(db::Connection& look) {
    return look.openRecordset(QStringLiteral("SELECT ditta FROM utenti WHERE nome = ?"), {g_Login}).value(0).toString()
        .trimmed();
}

// On the server, with 001/2025 open, a change to 002/2004 whose reading is given up: the
// session of the company chosen stops as the user confirms and the user gives its wait up, or
// the common session stops and the statement limit ends its wait ("Annulla" on the box). The
// year open before stays open on its own connection, which reads (the server takes new
// sessions all the while); the login's company stays 001 in the archive; the one box says that
// nothing was read nor done, under a title that says the same.
TEST_F(CompanyYearTest, AChangeOfCompanyGivenUpLeavesTheYearOpenBefore) {
    FER_USE_SAMPLE(Backend::PostgreSQL);
    open001();
    db::Connection* const year = g_cnDitt.get();
    std::unique_ptr<db::Connection> look = companyDb(QStringLiteral("001"));
    look->setAnotherStation(true);
    ASSERT_EQ(loginsCompany(*look), QStringLiteral("001"));
    const struct {
        const char* name;
        bool common; // the common session stops (else the company's)
        bool giveUp; // the user gives the wait up (else the statement limit ends it)
        const char* says;
        QString title;
        MsgButtons buttons;
    } cases[] = {
        {"the company's session stopped, Annulla", false, true, "i dati non sono stati letti e nulla è stato modificato",
         QStringLiteral("Ferlano: Operazione annullata."), MsgButtons::OKOnly},
        {"the common session stopped, the statement limit", true, false, "l'operazione non è stata eseguita",
         QStringLiteral("Ferlano: Operazione non eseguita."), MsgButtons::RetryCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        prompts.answer(c.giveUp ? AnsOK : AnsCancel);
        std::optional<StoppedSession> stop;
        std::optional<WaitWindowProbe> probe;
        if (c.giveUp) probe.emplace(WaitWindowProbe::giveUp);
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004"), QStringLiteral("cmdConf"), [&] {
            db::Connection& cn = c.common ? comune() : *g_cnDitt;
            if (!c.giveUp) cn.setCommandTimeout(1);
            stop.emplace(sessionPid(cn));
        }));
        SeleDitt();
        ASSERT_TRUE(stop && stop->stopped()) << (stop ? stop->why().toStdString() : "");
        if (c.giveUp) {
            EXPECT_TRUE(probe->answered);
        }
        // Open and read while the session stays stopped.
        expectStill001();
        EXPECT_EQ(g_cnDitt.get(), year);
        EXPECT_TRUE(CompanyYears(*g_cnDitt).contains(QStringLiteral("2025")));
        EXPECT_EQ(loginsCompany(*look), QStringLiteral("001"));
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(prompts.texts()[0].contains(QString::fromUtf8(c.says))) << prompts.texts()[0].toStdString();
        EXPECT_EQ(prompts.requests()[0].title, c.title);
        EXPECT_EQ(prompts.requests()[0].buttons, c.buttons);
        stop->goOn();
        comune().setCommandTimeout(ArchiveCommandTimeout());
        EXPECT_EQ(comune().openRecordset(QStringLiteral("SELECT 1")).value(0).toInt(), 1);
    }
    // The next change opens the company chosen, and the login remembers it.
    prompts.clear();
    ModalDriver driver;
    driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004")));
    SeleDitt();
    EXPECT_EQ(g_cDit, QStringLiteral("002"));
    EXPECT_EQ(g_Annc, QStringLiteral("2004"));
    EXPECT_EQ(loginsCompany(*look), QStringLiteral("002"));
}

// The same change with the network to the server cut as the user confirms: past the link's
// bound the lost connection's box says that the operation was not completed, and after
// "Annulla" the year open before stays open on its own connection, which reads once the
// network is back; the login's company stays 001.
TEST_F(CompanyYearTest, AChangeOfCompanyWhoseNetworkIsCutLeavesTheYearOpenBefore) {
    FER_OWN_SERVER(server);
    FER_CUT_LINK(link, server);
    OnOwnServer onIt(server);
    FER_USE_SAMPLE(Backend::PostgreSQL);
    ASSERT_EQ(signInThrough(link.server(), QStringLiteral("001"), QStringLiteral("2025")), QStringList());
    db::Connection* const year = g_cnDitt.get();
    std::unique_ptr<db::Connection> look = companyDb(QStringLiteral("001"));
    look->setAnotherStation(true);
    prompts.clear();
    prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        if (r.buttons == MsgButtons::RetryCancel) link.mend(); // for what the program does after the box
        a.answer = r.buttons == MsgButtons::RetryCancel ? AnsCancel : AnsOK;
        return a;
    };
    ModalDriver driver;
    driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004"), QStringLiteral("cmdConf"), [&] { link.cut(); }));
    SeleDitt();
    expectStill001();
    EXPECT_EQ(g_cnDitt.get(), year);
    EXPECT_TRUE(CompanyYears(*g_cnDitt).contains(QStringLiteral("2025")));
    EXPECT_EQ(loginsCompany(*look), QStringLiteral("001"));
    ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Connessione al server interrotta."));
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("L'operazione non è stata completata.")))
        << prompts.texts()[0].toStdString();
}

// A code or a year with a line end (or any other character after it) is refused: nothing
// opens and no folder is made.
TEST_F(CompanyYearTest, ACodeOrYearWithALineEndIsRefused) {
    FER_USE_SAMPLE(Backend::SQLite);
    open001();
    for (auto [code, year] : {std::pair{"001\n", "2025"}, std::pair{"001", "2025\n"}, std::pair{"001", "2025\r"}}) {
        SCOPED_TRACE(std::string(code) + "/" + year);
        prompts.clear();
        QString name;
        EXPECT_FALSE(OpenDitt(QString::fromLatin1(code), name, QString::fromLatin1(year)));
        EXPECT_EQ(prompts.requests().size(), 1);
        expectStill001();
    }
    EXPECT_FALSE(db::isValidCompanyCode(QStringLiteral("001\n")));
    EXPECT_EQ(QDir(QDir(documents()).filePath(QStringLiteral("001"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("2025")});
}

// An archive made before the notes tables kept the item of their rows, or before the register
// kept the mark of the print that recorded it and its pages, or each print of a year printed
// again, opens with the columns and the table added, its rows as they were; another station
// opening it afterwards finds it done.
TEST_P(CompanyYearTest, AnArchiveMadeBeforeItsNewColumnsOpensWithThem) {
    FER_USE_SAMPLE(GetParam());
    const std::pair<QString, QString> added[] = {{QStringLiteral("notaimp"), QStringLiteral("voce")},
                                                 {QStringLiteral("pagbol"), QStringLiteral("id_stampa")},
                                                 {QStringLiteral("blcanno"), QStringLiteral("id_stampa")},
                                                 {QStringLiteral("pagbol"), QStringLiteral("stampa_dal")},
                                                 {QStringLiteral("pagbol"), QStringLiteral("stampa_al")},
                                                 {QStringLiteral("blcanno"), QStringLiteral("stampa_dal")},
                                                 {QStringLiteral("blcanno"), QStringLiteral("stampa_al")}};
    int type = 0, size = 0;
    auto count = [](const QString& table) { return QStringLiteral("SELECT COUNT(*) FROM ") + table; };
    QList<qint64> rows;
    {
        const std::unique_ptr<db::Connection> old = companyDb(QStringLiteral("001"));
        for (const auto& [table, column] : added) {
            old->execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(table, column));
            ASSERT_FALSE(old->columnInfo(table, column, type, size));
            rows << old->openRecordset(count(table)).value(0).toLongLong();
            ASSERT_GT(rows.last(), 0) << table.toStdString();
        }
        old->execute(QStringLiteral("DROP TABLE bolstampe"));
        ASSERT_FALSE(old->tableExists(QStringLiteral("bolstampe")));
    }
    QString name;
    ASSERT_TRUE(OpenDitt(QStringLiteral("001"), name, QStringLiteral("2025")));
    // The other station: its opening changes nothing more.
    const std::unique_ptr<db::Connection> other = OpenCompanyDb(QStringLiteral("001"));
    for (int i = 0; i < int(std::size(added)); ++i) {
        const auto& [table, column] = added[i];
        SCOPED_TRACE(table.toStdString());
        EXPECT_TRUE(g_cnDitt->columnInfo(table, column, type, size));
        EXPECT_EQ(g_cnDitt->openRecordset(count(table)).value(0).toLongLong(), rows[i]);
        EXPECT_TRUE(other->columnInfo(table, column, type, size));
        EXPECT_EQ(other->openRecordset(count(table)).value(0).toLongLong(), rows[i]);
    }
    // The table with its indexes, as the schema makes it: a print's mark is kept once.
    for (db::Connection* cn : {g_cnDitt.get(), other.get()}) {
        EXPECT_TRUE(cn->tableExists(QStringLiteral("bolstampe")));
        EXPECT_EQ(cn->openRecordset(count(QStringLiteral("bolstampe"))).value(0).toLongLong(), 0);
    }
    const QString mark = QStringLiteral("INSERT INTO bolstampe (anno, registro, attiv_iva, id_stampa) "
                                        "VALUES (2025, '02', '0', 'segno')");
    g_cnDitt->execute(mark);
    EXPECT_THROW(other->execute(mark), AppError);
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
}

// An archive whose records of the register's prints were made before they kept who recorded
// each print and when: it opens with the two columns added, its records as they were (neither
// said), and another station opening it afterwards finds it done.
TEST_P(CompanyYearTest, PrintRecordsMadeBeforeTheyKeptWhoAndWhenOpenWithTheColumns) {
    FER_USE_SAMPLE(GetParam());
    const QStringList columns{QStringLiteral("login"), QStringLiteral("registrata")};
    int type = 0, size = 0;
    {
        const std::unique_ptr<db::Connection> old = companyDb(QStringLiteral("001"));
        old->execute(QStringLiteral("INSERT INTO bolstampe (anno, registro, attiv_iva, id_stampa, fogli, stampa_dal, "
                                    "stampa_al) VALUES (2025, '02', '0', 'vecchia', 'N', 53, 55)"));
        for (const QString& column : columns) {
            old->execute(QStringLiteral("ALTER TABLE bolstampe DROP COLUMN ") + column);
            ASSERT_FALSE(old->columnInfo(QStringLiteral("bolstampe"), column, type, size));
        }
    }
    QString name;
    ASSERT_TRUE(OpenDitt(QStringLiteral("001"), name, QStringLiteral("2025")));
    const std::unique_ptr<db::Connection> other = OpenCompanyDb(QStringLiteral("001"));
    for (db::Connection* cn : {g_cnDitt.get(), other.get()}) {
        for (const QString& column : columns)
            EXPECT_TRUE(cn->columnInfo(QStringLiteral("bolstampe"), column, type, size)) << column.toStdString();
        db::Recordset rs = cn->openRecordset(QStringLiteral("SELECT id_stampa, stampa_al, login, registrata FROM bolstampe"));
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.value(0).toString(), QStringLiteral("vecchia"));
        EXPECT_EQ(rs.value(1).toInt(), 55);
        EXPECT_TRUE(rs.field(2).isNull());
        EXPECT_TRUE(rs.field(3).isNull());
    }
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(CompanyYearTest, ACompanyDatabaseIsMadeWhenMissing) {
    FER_USE_SAMPLE(GetParam());
    // A company of the archive without a database: made from the company DDL or template.
    if (GetParam() == Backend::SQLite) {
        ASSERT_TRUE(QFile::remove(CompanyDbFile(g_PthLoca, QStringLiteral("002"))));
    } else {
        comune().execute(QStringLiteral("DROP SCHEMA ditt002 CASCADE"));
    }
    ASSERT_TRUE(ConnDitt(QStringLiteral("002")));
    EXPECT_EQ(connectedTo(), QStringLiteral("ditt002"));
    EXPECT_TRUE(g_fTranDitt);
    EXPECT_TRUE(g_cnDitt->tableExists(QStringLiteral("parditta")));
    EXPECT_EQ(g_cnDitt->openRecordset(QStringLiteral("SELECT * FROM parditta")).recordCount(), 0);
    // The common tables read through the company connection.
    EXPECT_GT(g_cnDitt->openRecordset(QStringLiteral("SELECT * FROM pdccee")).recordCount(), 0);
    if (GetParam() == Backend::SQLite) {
        EXPECT_EQ(QDir(g_PthLoca).entryList({QStringLiteral("*.nuovo-*")}, QDir::Files).size(), 0);
    }
    EXPECT_EQ(prompts.requests().size(), 0);

    // A code that is not letters and digits never names a file or schema.
    prompts.answer(AnsIgnore);
    EXPECT_FALSE(ConnDitt(QStringLiteral("a/b")));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("non è valido")));
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("alla routine: ConnDitt")));
    EXPECT_FALSE(g_cnDitt);
}

// The company connection that an opening leaves has the common connection's statement limit
// on the server: a station waiting for another's work on the company's archive is ended by
// the program's limit, in the program's words, not by the driver's default of 30 seconds.
// Here the program's limit is set short for the test, and a statement on either connection
// runs past it (and would end before the driver's limit).
TEST_F(CompanyYearTest, TheCompanyConnectionHasTheCommonConnectionsStatementLimit) {
    setArchiveCommandTimeout(8);
    const auto restore = qScopeGuard([] { setArchiveCommandTimeout(0); });
    FER_USE_SAMPLE(Backend::PostgreSQL);
    open001();
    for (db::Connection* cn : {&comune(), g_cnDitt.get()}) {
        SCOPED_TRACE(cn == g_cnDitt.get() ? "ditta" : "comune");
        try {
            cn->openRecordset(QStringLiteral("SELECT pg_sleep(25)"));
            ADD_FAILURE() << "the statement ran to its end";
        } catch (const AppError& e) {
            // Nobody holds what it needs: once the server was asked, it says so; before, the
            // program's general words.
            const QString d = e.description();
            EXPECT_TRUE(d == db::waitTooLongText(db::serverAtWorkText()) || d == db::Connection::waitEndedText())
                << d.toStdString();
        }
        EXPECT_EQ(cn->openRecordset(QStringLiteral("SELECT 1")).value(0).toInt(), 1) << "the connection goes on";
    }
}

TEST_F(CompanyYearTest, ADatabaseThatCannotBeOpenedOrMadeRefusesTheOpening) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    open001();
    // A damaged company file, then a missing one with no template to copy.
    QFile damaged(CompanyDbFile(g_PthLoca, QStringLiteral("002")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    prompts.answer(AnsIgnore);
    QString name;
    EXPECT_FALSE(OpenDitt(QStringLiteral("002"), name, QStringLiteral("2004")));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("alla routine: ConnDitt")));
    expectStill001();

    prompts.clear();
    ASSERT_TRUE(damaged.remove());
    ASSERT_TRUE(QFile::remove(QDir(home()).filePath(QStringLiteral("ditt000.db"))));
    prompts.answer(AnsIgnore);
    EXPECT_FALSE(OpenDitt(QStringLiteral("002"), name, QStringLiteral("2004")));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("ditt000.db\" non esiste")));
    expectStill001();
}

TEST_F(CompanyYearTest, TheChoiceRefusesWhileWindowsAreOpenAndOnAnEmptyArchive) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    open001();
    QWidget w;
    w.setObjectName(QStringLiteral("frmProva"));
    OpenForm(&w, QStringLiteral("1"));
    SeleDitt();
    ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Chiudi tutti i form.")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Selezione Ditta."));
    expectStill001();
    CloseForm(&w, QStringLiteral("1"));

    prompts.clear();
    comune().execute(QStringLiteral("UPDATE anaditta SET anno = 2001"));
    SeleDitt();
    ASSERT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Attenzione! L'Archivio ditte è vuoto.\r\nImpossibile continuare!")});
    expectStill001();
}

TEST_F(CompanyYearTest, OneCompanyWithOneYearOpensWithoutTheChooser) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    comune().execute(QStringLiteral("DELETE FROM anaditta WHERE codice <> '001'"));
    onCompany(QStringLiteral("001"), QStringLiteral("DELETE FROM parditta WHERE anno <> 2024"));
    ModalDriver driver;
    SeleDitt();
    EXPECT_TRUE(driver.shown.isEmpty());
    EXPECT_EQ(g_cDit, QStringLiteral("001"));
    EXPECT_EQ(g_Annc, QStringLiteral("2024"));
    EXPECT_EQ(g_eDit, QStringLiteral("Tessitura Brianza S.p.A."));
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();

    // With two years the chooser is shown.
    onCompany(QStringLiteral("001"), QStringLiteral("INSERT INTO parditta (anno, codval, pdc) VALUES (2025, 'EURO', '1')"));
    driver.then(chooseIn(QString(), QStringLiteral("2025")));
    SeleDitt();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmADit")});
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
}

TEST_F(CompanyYearTest, ANewLoginGetsItsRowAndItsCompanyIsRemembered) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    g_Login = QStringLiteral("nuovo");
    {
        ModalDriver driver;
        driver.then([](QDialog* d) {
            // No company of its own yet: the first listed is highlighted.
            EXPECT_EQ(qobject_cast<frmADit*>(d)->txtcDit()->text(), QStringLiteral("002"));
            chooseIn(QStringLiteral("001"), QStringLiteral("2004"))(d);
        });
        SeleDitt();
    }
    db::Recordset u = comune().openRecordset(QStringLiteral("SELECT ditta, livello, porta FROM utenti WHERE nome = 'nuovo'"));
    ASSERT_EQ(u.recordCount(), 1);
    EXPECT_EQ(u.value(0).toString(), QStringLiteral("001"));
    EXPECT_EQ(u.value(1).toInt(), 0);
    // The next choice starts from that company and year.
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        EXPECT_EQ(dlg->txtcDit()->text(), QStringLiteral("001"));
        EXPECT_EQ(dlg->tdbEser()->Row(), dlg->years().indexOf(QStringLiteral("2004")));
        click(d, QStringLiteral("cmdAnnu"));
    });
    SeleDitt();
    EXPECT_EQ(g_cDit, QStringLiteral("001")); // cancelled: the open year stays
    EXPECT_EQ(g_Annc, QStringLiteral("2004"));
}

// ---- the chooser -------------------------------------------------------------------------

// The user picks a company with the mouse, then a year, and confirms.
TEST_F(CompanyYearTest, TheChooserFollowsMouseClicks) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        controls::TDBList* list = dlg->tdbDItt();
        const auto clickCompany = [&](const char* code) {
            int row = -1;
            for (int i = 0; i < dlg->companies().size(); ++i)
                if (dlg->companies()[i].code == QLatin1String(code)) row = i;
            ASSERT_GE(row, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 1)).center());
        };
        clickCompany("002");
        EXPECT_EQ(dlg->txtcDit()->text(), QStringLiteral("002"));
        EXPECT_EQ(dlg->years(), (QStringList{"2001", "2002", "2003", "2004"}));
        clickCompany("001");
        EXPECT_EQ(dlg->txtcDit()->text(), QStringLiteral("001"));
        const int k = int(dlg->years().indexOf(QStringLiteral("2025")));
        ASSERT_GE(k, 0);
        controls::TDBList* years = dlg->tdbEser();
        QTest::mouseClick(years->viewport(), Qt::LeftButton, {}, years->visualRect(years->model()->index(k, 0)).center());
        EXPECT_EQ(years->Row(), k);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("cmdConf")), Qt::LeftButton);
    });
    SeleDitt();
    EXPECT_TRUE(driver.unexpected.isEmpty());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(g_cDit, QStringLiteral("001"));
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
}

// The code shown when the chooser opens is selected: a code typed at once takes its place.
TEST_F(CompanyYearTest, ACodeTypedOnEntryReplacesTheOneShown) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        ASSERT_EQ(QApplication::focusWidget(), dlg->txtcDit());
        EXPECT_EQ(dlg->txtcDit()->text(), QStringLiteral("002"));
        EXPECT_EQ(dlg->txtcDit()->selectedText(), QStringLiteral("002"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("001"));
        EXPECT_EQ(dlg->txtcDit()->text(), QStringLiteral("001"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    g_Login = QStringLiteral("nuovo");
    SeleDitt();
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(g_cDit, QStringLiteral("001"));
}

// Enter in the code field checks the typed code before anything opens.
TEST_F(CompanyYearTest, EnterWithAWrongCodeOpensNothing) {
    FER_USE_SAMPLE(Backend::SQLite);
    main();
    ModalDriver driver;
    driver.then([this](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
        dlg->txtcDit()->setFocus();
        dlg->txtcDit()->selectAll();
        QTest::keyClicks(dlg->txtcDit(), QStringLiteral("AB1"));
        QTest::keyClick(dlg->txtcDit(), Qt::Key_Return);
        ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Codice Ditta Errato")});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->txtcDit()->text().isEmpty());
        // A right code and Enter open that company.
        QTest::keyClicks(dlg->txtcDit(), QStringLiteral("002"));
        QTest::keyClick(dlg->txtcDit(), Qt::Key_Return);
    });
    SeleDitt();
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(g_cDit, QStringLiteral("002"));
    EXPECT_EQ(g_Annc, QStringLiteral("2003")); // the year highlighted for it
}

// Browsing the companies writes nothing: a company without its database lists no years;
// the database is made when one of its years is opened.
TEST_P(CompanyYearTest, BrowsingCreatesNoCompanyDatabase) {
    FER_USE_SAMPLE(GetParam());
    const auto exists = [&] {
        return GetParam() == Backend::SQLite
                   ? QFileInfo::exists(CompanyDbFile(g_PthLoca, QStringLiteral("002")))
                   : comune().openRecordset(QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE "
                                                           "schema_name = 'ditt002'")).recordCount() > 0;
    };
    if (GetParam() == Backend::SQLite)
        ASSERT_TRUE(QFile::remove(CompanyDbFile(g_PthLoca, QStringLiteral("002"))));
    else
        comune().execute(QStringLiteral("DROP SCHEMA ditt002 CASCADE"));
    main();
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        chooseIn(QStringLiteral("002"), QString(), QStringLiteral("cmdAnnu"))(d);
        EXPECT_TRUE(dlg->years().isEmpty());
    });
    SeleDitt();
    EXPECT_FALSE(exists());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(connectedTo(), QStringLiteral("<nessuna>"));

    // Opening a year of the company makes its database (empty: the year is then missing).
    QString name;
    EXPECT_FALSE(OpenDitt(QStringLiteral("002"), name, QStringLiteral("2004")));
    EXPECT_TRUE(exists());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Attenzione! Mancano i parametri ditta.")});
}

TEST_F(CompanyYearTest, TheChooserListsNamedCompaniesByNameAndHighlightsTheYear) {
    FER_USE_SAMPLE(Backend::SQLite);
    comune().execute(QStringLiteral("INSERT INTO anaditta (codice, anno, codice_studio) VALUES "
                                    "('010', 2002, 'S10'), ('011', 2003, 'S11'), ('012', 2002, 'S12')"));
    comune().execute(QStringLiteral("INSERT INTO clifo (codice_studio, data_validita, rag_sociale) VALUES "
                                    "('S10', '2001-01-01', 'zeta'), ('S10', '2005-01-01', 'beta'), "
                                    "('S11', '2003-01-01', 'Alfa'), ('S12', '2003-01-01', 'ALFA')"));
    QStringList listed;
    for (const ChooserCompany& c : ChooserCompanies(comune())) listed << c.code + u' ' + c.name;
    // 003 (year 2001), 004 (no registry key) and 005 (newest registry row without a name) are left out.
    EXPECT_EQ(listed, (QStringList{"012 ALFA", "011 Alfa", "002 Cooperativa Panificatori Bolognesi Soc. Coop. a r.l.",
                                   "001 Tessitura Brianza S.p.A.", "010 beta"}));

    // Years 2002-2004 and 2024-2025: the next-to-last, or the open year of the open company.
    for (auto [cDit, annc, expected] : {std::tuple{"002", "2003", "2024"}, std::tuple{"001", "2003", "2003"},
                                        std::tuple{"001", "1999", "2024"}}) {
        g_cDit = QString::fromLatin1(cDit);
        g_Annc = QString::fromLatin1(annc);
        frmADit dlg;
        dlg.show();
        dlg.txtcDit()->setText(QStringLiteral("001"));
        bool cancel = false;
        Q_EMIT dlg.txtcDit()->Validate(cancel);
        ASSERT_EQ(dlg.years(), (QStringList{"2002", "2003", "2004", "2024", "2025"}));
        EXPECT_EQ(dlg.years().value(dlg.tdbEser()->Row()), QString::fromLatin1(expected)) << cDit << " " << annc;
        EXPECT_EQ(connectedTo(), QStringLiteral("ditt001"));
    }
}

TEST_F(CompanyYearTest, TheChooserRefusesAnUnknownCodeAndKeepsItsSize) {
    FER_USE_SAMPLE(Backend::SQLite);
    {
        frmADit dlg(main());
        main()->move(100, 50);
        main()->resize(900, 700);
        main()->show();
        dlg.show();
        QApplication::processEvents();
        // Five years shown whole below the heading, and every company name whole.
        controls::TDBList* years = dlg.tdbEser();
        EXPECT_GE(years->viewport()->height(), 5 * years->verticalHeader()->defaultSectionSize());
        EXPECT_EQ(dlg.tdbDItt()->height(), years->height());
        controls::TDBList* names = dlg.tdbDItt();
        ASSERT_GT(names->model()->rowCount(), 1);
        for (int row = 0; row < names->model()->rowCount(); ++row) {
            const QRect cell = names->visualRect(names->model()->index(row, 1));
            EXPECT_GE(cell.width(), names->fontMetrics().horizontalAdvance(names->model()->index(row, 1).data().toString()));
            EXPECT_LE(cell.right(), names->viewport()->width());
        }
        EXPECT_GE(dlg.height(), controls::twipsToPx(3500));
        // Centred on the screen; the caption, the field and the lists apart, the year
        // list's heading whole.
        const QRect screen = dlg.screen()->availableGeometry();
        EXPECT_LE((dlg.frameGeometry().center() - screen.center()).manhattanLength(), 2);
        const QWidget* caption = dlg.findChild<QLabel*>(QStringLiteral("lblLabels"));
        EXPECT_GE(caption->width(), caption->sizeHint().width());
        EXPECT_LT(caption->geometry().right(), dlg.txtcDit()->x());
        EXPECT_LT(dlg.tdbDItt()->geometry().right(), dlg.tdbEser()->x());
        EXPECT_LE(dlg.tdbEser()->geometry().right(), dlg.width());
        const QHeaderView* heading = dlg.tdbEser()->horizontalHeader();
        EXPECT_GE(heading->sectionSize(0), heading->sectionSizeHint(0));
        EXPECT_LE(heading->sectionSize(0), dlg.tdbEser()->viewport()->width());
        dlg.txtcDit()->setText(QStringLiteral("999"));
        bool cancel = false;
        Q_EMIT dlg.txtcDit()->Validate(cancel);
        EXPECT_TRUE(cancel);
        EXPECT_TRUE(dlg.txtcDit()->text().isEmpty());
        ASSERT_EQ(prompts.texts(), QStringList{QStringLiteral("Codice Ditta Errato")});
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Selezione Ditta."));
        cancel = false;
        Q_EMIT dlg.txtcDit()->Validate(cancel); // an empty field is accepted
        EXPECT_FALSE(cancel);
        EXPECT_EQ(prompts.requests().size(), 1);
        dlg.resize(controls::twipsToPx(9000), controls::twipsToPx(6000));
    }
    frmADit again;
    EXPECT_EQ(again.width(), controls::twipsToPx(9000));
    EXPECT_EQ(again.height(), controls::twipsToPx(6000));
}

// "Configurazione" as the user meets it in local mode: the server's fields greyed with their
// labels take no typing and no focus, Tab goes down the rows (each browse button after its
// folder), and a long folder shows its end. Confirmed, the road runs again and the chooser
// highlights the year that was open, its buttons at the foot of the window.
TEST_F(CompanyYearTest, ConfigurationInLocalModeAndTheChooserAfterIt) {
    FER_USE_SAMPLE(Backend::SQLite);
    open001();
    const CfgValues cfg = CurrentCfg();
    const QString documenti =
        QDir(documents())
            .filePath(
                QStringLiteral("studio/clienti/contabilita/bilanci/esercizi/archivio/Ferlano/documenti"));
    writeCfg({cfg.Modo, cfg.PthLoca, cfg.PthServ, documenti, "Studio", "Milano", cfg.Login, "", cfg.Server});
    main()->show();
    QStringList tabs;
    QString shownFolder;
    QString highlighted;
    int footGap = -1;
    bool helpShown = true;
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmConf*>(d);
        ASSERT_NE(dlg, nullptr);
        ASSERT_EQ(dlg->mode(), QStringLiteral("0"));
        QApplication::setActiveWindow(dlg);
        for (int i : {1, 5, 6, 7}) {
            controls::edtCampo* f = dlg->txtFlds(i);
            const QString before = f->text();
            EXPECT_FALSE(f->isEnabled()) << i;
            QTest::keyClicks(f, QStringLiteral("zz"));
            EXPECT_EQ(f->text(), before) << i;
        }
        dlg->txtFlds(0)->setFocus();
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            tabs << QApplication::focusWidget()->objectName();
        }
        if (auto* folder = dynamic_cast<controls::PathField*>(dlg->txtFlds(2))) {
            EXPECT_EQ(folder->text(), documenti);
            shownFolder = folder->shownText();
            EXPECT_LE(folder->fontMetrics().horizontalAdvance(shownFolder), folder->width());
        }
        click(d, QStringLiteral("cmdConf"));
    });
    driver.then([&](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        ASSERT_NE(dlg, nullptr);
        highlighted = dlg->txtcDit()->text() + u'/' + dlg->years().value(dlg->tdbEser()->Row());
        const QWidget* conf = dlg->findChild<QPushButton*>(QStringLiteral("cmdConf"));
        footGap = dlg->height() - conf->mapTo(dlg, QPoint(0, conf->height())).y();
        helpShown = dlg->findChild<QLabel*>(QStringLiteral("lblHelp"))->isVisible();
        click(d, QStringLiteral("cmdConf"));
    });
    main()->item(QStringLiteral("mnuFileConf"))->trigger();

    EXPECT_EQ(driver.shown, (QStringList{"frmConf", "frmADit"}));
    EXPECT_EQ(tabs, (QStringList{"cmdExplore(0)", "txtFlds(2)", "cmdExplore(1)", "txtFlds(3)", "txtFlds(4)",
                                 "cmdConf"}));
    // The end of the folder, from a separator on.
    ASSERT_TRUE(shownFolder.startsWith(QStringLiteral("…/"))) << shownFolder.toStdString();
    EXPECT_TRUE(documenti.endsWith(shownFolder.mid(1)));
    EXPECT_TRUE(shownFolder.endsWith(QStringLiteral("/Ferlano/documenti")));
    EXPECT_EQ(highlighted, QStringLiteral("001/2025"));
    // Under the buttons, the window's margin (120 twips) and no band.
    EXPECT_GE(footGap, 0);
    EXPECT_LE(footGap, controls::twipsToPx(120) + 1);
    EXPECT_FALSE(helpShown);
    EXPECT_EQ(g_Annc, QStringLiteral("2025"));
    EXPECT_EQ(prompts.texts(), QStringList());
}

} // namespace
} // namespace fer::test
