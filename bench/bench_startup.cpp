// The program's start, as a process: from its start to the main window with company 001,
// year 2025 open through the company chooser (offscreen, local mode, the sample archives of a
// program folder laid out as the run command does), against a bare Qt program that starts,
// shows a main window and ends. The counter "ratio" is the program's time over the bare
// one's (goal: at most 1.5).
//
// The benchmark starts itself as the child process of each side:
//   bench_startup --figlio=nudo       the bare Qt main window
//   bench_startup --figlio=ferlano    the program's start-up road, the chooser answered
#include "BenchRatio.h"
#include "app/Program.h"
#include "common/RunTime.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/edtCampo.h"
#include "shell/frmADit.h"
#include "shell/frmMain.h"
#include "shell/spInizio.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// The bare side: a main window shown, then the end.
int bareChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(433, 433);
    w.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return QApplication::exec();
}

// The chooser answered as a user does: the code typed, the year highlighted, Conferma.
void answerChooser() {
    auto* dlg = qobject_cast<fer::frmADit*>(QApplication::activeModalWidget());
    if (!dlg) {
        QTimer::singleShot(1, answerChooser);
        return;
    }
    dlg->txtcDit()->setText(QStringLiteral("001"));
    bool cancel = false;
    Q_EMIT dlg->txtcDit()->Validate(cancel);
    dlg->tdbEser()->setRow(int(dlg->years().indexOf(QStringLiteral("2025"))));
    dlg->findChild<QPushButton*>(QStringLiteral("cmdConf"))->click();
}

// The program's side: what the program's main does, until the year is open.
int programChild(int argc, char** argv) {
    QApplication app(argc, argv);
    fer::NameProgram();
    fer::RegisterProgram();
    QTimer::singleShot(0, answerChooser);
    fer::Main();
    QApplication::processEvents();
    const bool open = fer::g_cDit == QLatin1String("001") && fer::g_Annc == QLatin1String("2025") && fer::MainForm() &&
                      fer::MainForm()->isVisible();
    fer::DestroyMainForm();
    fer::g_cnDitt.reset();
    fer::g_cnComu.reset();
    return open ? 0 : 3;
}

// The program folder and settings of the children, laid out once.
struct Folder {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Folder() {
        const QString home = dir.filePath(QStringLiteral("Ferlano"));
        const QString share = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/ferlano");
        QProcess layout;
        layout.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        layout.start(QStringLiteral("bash"), {QStringLiteral(FER_SOURCE_DIR "/scripts/layout.sh"), share, home});
        layout.waitForFinished(-1);
        if (layout.exitCode() != 0) std::abort();
        env.insert(QStringLiteral("FERLANO_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
};

void runChild(const Folder& f, const char* which) {
    QProcess p;
    p.setProcessEnvironment(f.env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(which)});
    if (!p.waitForFinished(60000)) p.kill(); // a start that waits for an answer nobody gives
    if (p.state() != QProcess::NotRunning) p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: uscita %d\n", which, p.exitCode());
        std::abort();
    }
}

void BM_StartUpOverBareWindow(benchmark::State& state) {
    static Folder folder;
    runChild(folder, "--figlio=ferlano"); // the first start of the folder is not measured
    RatioLoop(
        state, [] { runChild(folder, "--figlio=nudo"); }, [] { runChild(folder, "--figlio=ferlano"); });
}
BENCHMARK(BM_StartUpOverBareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--figlio=nudo") == 0) return bareChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--figlio=ferlano") == 0) return programChild(argc, argv);
    return RunBenchmarks(argc, argv);
}
