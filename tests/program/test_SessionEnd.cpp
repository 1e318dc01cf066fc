// The end of the desktop session (SIGTERM, a logout) while the program shows a window that
// keeps changes of its own: the program ends at once, as closing it does, without a box:
// nothing that a window does when it closes (a cell committed, the question about changes)
// reaches the archives closed by the end, nor waits for an answer that nobody would give.
#include "../company/CompanyFixture.h"

#include "shell/CfgFile.h"
#include "support/Stations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <iostream>

namespace fer::test {
namespace {

class SessionEnd : public CompanyTest {};

// A notes table open over the workbench, an amount cell current.
TEST_F(SessionEnd, EndsTheProgramWithANotesTableOpenWithoutABox) {
    FER_USE_SAMPLE(Backend::SQLite);
    CfgValues cfg;
    cfg.Modo = QStringLiteral("0");
    cfg.PthLoca = g_PthLoca;
    cfg.PthDocu = documents();
    cfg.Login = QStringLiteral("ferlano");
    WriteCfg(QDir(home()).filePath(QStringLiteral("Ferlano.CFG")), cfg);
    g_cnComu.reset(); // the archives are the holder's

    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FERLANO_HOME"), home());
    holder.setProcessEnvironment(env);
    holder.start(QStringLiteral(FER_QUAD_HOLDER), QStringList{});
    QString cell;
    ASSERT_TRUE(waitForLine(holder, QStringLiteral("QUADRO"), &cell))
        << holder.readAllStandardOutput().toStdString() << holder.readAllStandardError().toStdString();
    ASSERT_NE(cell.trimmed(), QStringLiteral("senza importi"));
    const QByteArray before = holder.readAllStandardOutput();
    EXPECT_FALSE(before.contains("FINESTRA")) << before.toStdString();

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(holder.processId()), SIGTERM);
    const bool ended = holder.waitForFinished(kStationWaitMs / 10); // a box would hold it for good
    const qint64 after = clock.elapsed();
    std::cout << "ended " << after << " ms after SIGTERM" << std::endl;
    const QString said = QString::fromUtf8(holder.readAllStandardOutput());
    if (!ended) holder.kill();
    EXPECT_TRUE(ended) << said.toStdString();
    EXPECT_EQ(said, QString()) << "a box at the session's end";
    EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(holder.exitCode(), 0);
    // Nothing holds the end: the bound only keeps a loaded machine from failing the test.
    EXPECT_LT(after, 5000);
}

} // namespace
} // namespace fer::test
