// The start-up road in local mode, on SQLite files laid out as a user's archives folder.
#include "ShellFixture.h"

#include "shell/spInizio.h"
#include "support/FifoWatch.h"
#include "support/TestDb.h"

#include <QAction>
#include <QDate>
#include <QLabel>
#include <QLineEdit>

namespace fer::test {
namespace {

class StartUpTest : public ShellTest {
protected:
    QStringList localCfg(const QString& modo, const QString& folder) {
        return {modo, folder, "/orve/", QDir(home()).filePath(QStringLiteral("documenti")), "Studio Rossi", "Pavia",
                "mario", "", ""};
    }
    // The company choice, stood in for: a year is chosen without the chooser.
    void chooseYear() {
        ShellRoutines::setSeleDitt([this] {
            ++choices;
            g_cDit = QStringLiteral("001");
            g_Annc = QStringLiteral("2025");
        });
    }
    int choices = 0;
};

TEST_F(StartUpTest, WithoutAConfigurationTheDialogShowsAndCancelEndsTheProgram) {
    ModalDriver driver;
    driver.then([](QDialog* d) { click(d, QStringLiteral("cmdAnnu")); });
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmConf")});
    EXPECT_EQ(MainForm(), nullptr);
}

TEST_F(StartUpTest, AnIncompleteFileIsToldAndTheDialogCompletesIt) {
    writeCfg({"0", "/a", "/s/", "/d", "Ditta"});
    ModalDriver driver;
    driver.then([](QDialog* d) {
        // The dialog took the five lines present.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("txtFlds(3)"))->text(), QStringLiteral("Ditta"));
        click(d, QStringLiteral("cmdAnnu"));
    });
    EXPECT_THROW(Main(), ProgramEnded);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("è incompleto (5 righe su 8)")));
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmConf")});
}

TEST_F(StartUpTest, LocalModeOpensTheCommonDatabaseOfTheArchivesFolder) {
    FER_ARCHIVES(a, Backend::SQLite);
    // Any line 1 but "1" is local mode; a folder with or without its final separator.
    for (const char* modo : {"0", "X", ""}) {
        for (const QString& folder : {a.folder(), a.folder() + QStringLiteral("/")}) {
            SCOPED_TRACE(std::string(modo) + " " + folder.toStdString());
            writeCfg(localCfg(QString::fromLatin1(modo), folder));
            chooseYear();
            Main();
            EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(QStringLiteral(" | ")).toStdString();
            ASSERT_TRUE(g_cnComu && g_cnComu->isOpen());
            EXPECT_EQ(g_cnComu->params().sqliteFile, a.folder() + QStringLiteral("/comune.db"));
            EXPECT_TRUE(g_fTranComu);
            EXPECT_EQ(g_DittCitt, QStringLiteral("Studio Rossi - Pavia"));
            EXPECT_TRUE(QDir(g_PthDocu).exists());
            frmMain* m = MainForm();
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->isVisible());
            EXPECT_EQ(m->panelText(8), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
            EXPECT_TRUE(m->item(QStringLiteral("mnuFilePthL"))->isEnabled());
            for (const QString& top : frmMain::topMenuNames()) EXPECT_FALSE(m->item(top)->isEnabled()) << top.toStdString();
            // Local mode never reads or writes utenti: the closing releases nothing.
            m->close();
            EXPECT_FALSE(g_cnComu);
            DestroyMainForm();
        }
    }
}

TEST_F(StartUpTest, AMissingArchivesFolderIsReported) {
    writeCfg(localCfg(QStringLiteral("0"), QDir(home()).filePath(QStringLiteral("manca"))));
    prompts.answer(AnsAbort);
    EXPECT_THROW(Main(), ProgramEnded);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("non esiste")));
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("alla routine: OpenDBCo")));
}

// A named pipe in the place of Ferlano.CFG: the start tells why the file is not read, and
// does not wait on the pipe (nothing ever writes to it; the start would hang for good).
TEST_F(StartUpTest, APipeInPlaceOfTheConfigurationIsToldNotWaitedOn) {
    const FifoWatch watch(CfgPath());
    ASSERT_TRUE(watch.made());
    ModalDriver driver; // a configuration dialog, not expected, is cancelled
    prompts.answer(AnsAbort);
    EXPECT_THROW(Main(), ProgramEnded);
    EXPECT_FALSE(watch.opened()) << "the pipe was opened to read";
    EXPECT_EQ(driver.shown, QStringList());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("Impossibile leggere il file di configurazione ") + CfgPath() +
                                            QStringLiteral(": non è un file ordinario, ma una pipe con nome")))
        << prompts.texts()[0].toStdString();
}

TEST_F(StartUpTest, AnEmptyArchivesFolderIsReported) {
    QDir(home()).mkdir(QStringLiteral("vuota"));
    writeCfg(localCfg(QStringLiteral("0"), QDir(home()).filePath(QStringLiteral("vuota"))));
    prompts.answer(AnsAbort);
    EXPECT_THROW(Main(), ProgramEnded);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].contains(QStringLiteral("comune.db\" non esiste")));
}

TEST_F(StartUpTest, WithoutTheCompanyChoiceTheRoadSaysSoAndCancelEnds) {
    FER_ARCHIVES(a, Backend::SQLite);
    writeCfg(localCfg(QStringLiteral("0"), a.folder()));
    prompts.answer(AnsOK).answer(AnsOK).answer(AnsOK).answer(AnsCancel);
    EXPECT_THROW(Main(), ProgramEnded);
    const QStringList t = prompts.texts();
    ASSERT_EQ(t.size(), 4);
    EXPECT_TRUE(t[0].contains(QStringLiteral("non è ancora disponibile")));
    EXPECT_EQ(t[1], QStringLiteral("E' necessario selezionare un Esercizio"));
    EXPECT_EQ(prompts.requests()[1].title, QStringLiteral("Ferlano: Selezione Esercizio."));
    EXPECT_EQ(prompts.requests()[1].buttons, MsgButtons::OKCancel); // OK asked again, Cancel ended
    EXPECT_TRUE(t[2].contains(QStringLiteral("non è ancora disponibile")));
    EXPECT_TRUE(g_Annc.isEmpty());
}

} // namespace
} // namespace fer::test
