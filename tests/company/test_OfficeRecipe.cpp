// The README's recipe for server mode, as a new office follows it: its commands run as
// they stand (tests/pg/recipe.sh) on an empty throwaway cluster that lets nobody in but
// its administrator, then the program signs in as each of the sample's users with their
// passwords, through the service file and through host:port.
#include "CompanyFixture.h"

#include "shell/spInizio.h"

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
    QByteArray m_oldServiceFile;
};

TEST_F(OfficeRecipe, FromAnEmptyServerToBothSampleUsersSignedIn) {
    QTemporaryDir work;
    QString said;
    ASSERT_TRUE(runRecipe(work.path() + QStringLiteral("/pg"), said)) << said.toStdString();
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
