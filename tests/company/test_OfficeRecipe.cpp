// The README's recipe for server mode, as a new office follows it: its commands run as
// they stand (tests/pg/recipe.sh) on an empty throwaway cluster that lets nobody in but
// its administrator, then the program signs in as each of the sample's users with their
// passwords, through the service file and through host:port.
#include "CompanyFixture.h"

#include "shell/ConnParams.h"
#include "shell/spInizio.h"

#include <QComboBox>
#include <QProcess>

namespace fer::test {
namespace {

class OfficeRecipe : public CompanyTest {
protected:
    void TearDown() override {
        CompanyTest::TearDown();
        qputenv("PGSERVICEFILE", m_oldServiceFile);
        if (!m_work.isEmpty()) {
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/pg_stop.sh"), m_work});
        }
    }

    // Runs the recipe; false with its output when it fails.
    bool runRecipe(const QString& work, QString& said) {
        m_work = work;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), {QStringLiteral(FER_PG_SCRIPTS "/recipe.sh"), work,
                                         QStringLiteral(FER_README), QStringLiteral(FER_SAMPLE_TOOL)});
        p.write("Ferlano-2025\n"); // the loader asks for the password of ferlano
        p.closeWriteChannel();
        const bool done = p.waitForFinished(240000);
        said = QString::fromUtf8(p.readAll());
        if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
        QFile info(work + QStringLiteral("/conninfo"));
        if (!info.open(QIODevice::ReadOnly)) return false;
        const QStringList parts = QString::fromUtf8(info.readAll()).simplified().split(QLatin1Char(' '));
        admin.mode = db::ArchiveMode::Server;
        admin.host = parts.value(0);
        admin.port = parts.value(1).toInt();
        admin.user = parts.value(2);
        admin.database = parts.value(3);
        m_oldServiceFile = qgetenv("PGSERVICEFILE");
        qputenv("PGSERVICEFILE", (work + QStringLiteral("/home/.pg_service.conf")).toLocal8Bit());
        return true;
    }
    int count(const QString& sql) { return db::Connection::open(admin)->openRecordset(sql).value(0).toInt(); }
    QString porta(const QString& login) {
        return db::Connection::open(admin)
            ->openRecordset(QStringLiteral("SELECT porta FROM comune.utenti WHERE nome = ?"), {login})
            .value(0)
            .toString()
            .trimmed();
    }

    db::ConnectionParams admin; // the administrator, on the server's socket
    QString m_work;
    // The recipe's working folder: it holds what stops its cluster, so it lasts until then.
    QTemporaryDir m_workDir;
    QByteArray m_oldServiceFile;
};

TEST_F(OfficeRecipe, FromAnEmptyServerToBothSampleUsersSignedIn) {
    QString said;
    ASSERT_TRUE(runRecipe(m_workDir.path() + QStringLiteral("/pg"), said)) << said.toStdString();
    const QString port = QString::number(admin.port);
    EXPECT_TRUE(said.contains(
        QStringLiteral("Archivi di esempio scritti nel database studio (127.0.0.1:%1), del ruolo studio.")
            .arg(port)))
        << said.toStdString();

    // Loaded by ferlano, the archives are the office's: every schema and table is studio's.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE (n.nspname = 'comune' OR n.nspname LIKE 'ditt%') "
                             "AND (pg_get_userbyid(c.relowner) <> 'studio' OR pg_get_userbyid(n.nspowner) <> "
                             "'studio')")),
        0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname LIKE 'ditt%'")), 5);

    // Step 5, word by word: the program folder laid out as the first start does (local mode,
    // the sample archives), "Selezione Ditta" with every menu disabled until a year is open,
    // then "Imposta > Configurazione" with the service and no archives path, the sign-in
    // and the chooser again, on the server.
    {
        QProcess layout;
        layout.setProcessChannelMode(QProcess::MergedChannels);
        layout.start(QStringLiteral("bash"), {QStringLiteral(FER_LAYOUT_SCRIPT), QString::fromLocal8Bit(m_oldHome), home()});
        ASSERT_TRUE(layout.waitForFinished(60000));
        ASSERT_EQ(layout.exitCode(), 0) << layout.readAll().toStdString();
        ASSERT_EQ(cfgLines().value(0), QStringLiteral("0"));
        g_cnComu.reset();
        prompts.clear();
        bool menusDisabled = false;
        ModalDriver driver;
        driver.then([&](QDialog* d) {
                  menusDisabled = !MainForm()->item(QStringLiteral("mnuFile"))->isEnabled();
                  chooseIn(QStringLiteral("001"), QStringLiteral("2025"))(d);
              })
            .then([](QDialog* d) {
                click(d, QStringLiteral("optFlds(1)"));
                auto* server = d->findChild<QComboBox*>(QStringLiteral("cmbFlds(0)"));
                ASSERT_NE(server, nullptr);
                server->setEditText(QStringLiteral("studio"));
                type(d, QStringLiteral("txtFlds(5)"), QStringLiteral("ferlano"));
                type(d, QStringLiteral("txtFlds(6)"), QStringLiteral("Ferlano-2025"));
                type(d, QStringLiteral("txtFlds(7)"), QStringLiteral("Ferlano-2025"));
                click(d, QStringLiteral("cmdConf"));
                if (d->isVisible()) {
                    ADD_FAILURE() << "configurazione non confermata";
                    click(d, QStringLiteral("cmdAnnu"));
                }
            })
            .then([](QDialog* d) {
                type(d, QStringLiteral("txtFlds(1)"), QStringLiteral("Ferlano-2025"));
                click(d, QStringLiteral("cmdOK"));
            })
            .then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
        Main();
        EXPECT_TRUE(menusDisabled);
        ASSERT_EQ(g_Annc, QStringLiteral("2025"));
        QAction* configuration = MainForm()->item(QStringLiteral("mnuFileConf"));
        ASSERT_TRUE(configuration->isEnabled());
        configuration->trigger();
        EXPECT_EQ(driver.shown, (QStringList{"frmADit", "frmConf", "frmLogin", "frmADit"}));
        EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join(u' ').toStdString();
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(g_Modo, QStringLiteral("1"));
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        EXPECT_EQ(porta(QStringLiteral("ferlano")), QStringLiteral("WIN"));
        MainForm()->close();
        DestroyMainForm();
    }

    // A database the server's access rules have no line for (a path typed by mistake): the
    // user, the database and the computer the server refused are named.
    try {
        db::Connection::open(ServerParams(QStringLiteral("/ferlano/"), QStringLiteral("127.0.0.1:") + port,
                                          QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"),
                                          QStringLiteral("comune")));
        ADD_FAILURE() << "connessione accettata";
    } catch (const AppError& e) {
        EXPECT_EQ(e.description().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("Il server 127.0.0.1:%1 non accetta l'utente «bloccato» sul database «ferlano» "
                                 "dal computer con indirizzo 127.0.0.1.")
                      .arg(port));
    }

    const struct {
        QString login, password, server, path;
        bool takenOver; // the sample leaves bloccato marked WIN, as a killed program does
    } cases[] = {
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"),
         QStringLiteral("/studio/"), false},
        {QStringLiteral("bloccato"), QStringLiteral("Bloccato-2025"), QStringLiteral("127.0.0.1:") + port,
         QStringLiteral("/studio/"), true},
        // No archives path: the database is the service's dbname.
        {QStringLiteral("ferlano"), QStringLiteral("Ferlano-2025"), QStringLiteral("studio"), QString(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.login + QLatin1Char(' ') + c.server + QLatin1Char(' ') + c.path).toStdString());
        writeCfg({"1", "", c.path, documents(), "Studio", "Pavia", c.login, "", c.server});
        g_cnComu.reset();
        prompts.clear();
        EXPECT_EQ(StartSignedIn(c.password, QStringLiteral("001"), QStringLiteral("2025")), QStringList());
        EXPECT_EQ(g_Annc, QStringLiteral("2025"));
        const QStringList expected = c.takenOver ? QStringList{TakenOverText(c.login)} : QStringList{};
        EXPECT_EQ(prompts.texts(), expected);
        EXPECT_EQ(porta(c.login), QStringLiteral("WIN"));
        MainForm()->close();
        EXPECT_EQ(porta(c.login), QString());
        DestroyMainForm();
    }
}

} // namespace
} // namespace fer::test
