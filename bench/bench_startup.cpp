// The program's start, as a process: from its start to the main window with company 001,
// year 2025 open through the company chooser (offscreen, local mode, the sample archives of a
// program folder laid out as the run command does), against a bare Qt program that starts,
// shows a main window and ends. The counter "ratio" is the program's time over the bare
// one's (goal: at most 1.5), "ratio_cpu" the same of their processor time.
//
// The benchmark starts itself as the child process of each side:
//   bench_startup --figlio=nudo       the bare Qt main window
//   bench_startup --figlio=ferlano    the program's start-up road, the chooser answered
//
// Side by side with another build of the program:
//   bench_startup --confronta=<other build>/bin/bench_startup
// adds a benchmark that runs the children of both builds in turn, each on its own program
// folder (laid out from that build's share folder), under the same load: the counters
// "ratio" and "ratio_altra" (each build's program over its own bare window), and "su_altra"
// (this build's program over the other's), each also as processor time ("_cpu").
//
// Each child has a configuration and a cache folder of its own: the splash's kept picture
// of another build, or of another run of this one, is neither used nor replaced.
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
#include <QFileInfo>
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

// A build's children, with their program folder, settings and cache, laid out once.
struct Build {
    QString program; // its bench_startup
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    explicit Build(const QString& benchProgram) : program(benchProgram) {
        const QString home = dir.filePath(QStringLiteral("Ferlano"));
        const QString share = QFileInfo(program).absolutePath() + QStringLiteral("/../share/ferlano");
        QProcess layout;
        layout.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        layout.start(QStringLiteral("bash"), {QStringLiteral(FER_SOURCE_DIR "/scripts/layout.sh"), share, home});
        layout.waitForFinished(-1);
        if (layout.exitCode() != 0) std::abort();
        env.insert(QStringLiteral("FERLANO_HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run("--figlio=ferlano"); // the first start of the folder (the splash drawn and kept) is not measured
    }

    void run(const char* which) const {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(program, {QString::fromLatin1(which)});
        if (!p.waitForFinished(60000)) p.kill(); // a start that waits for an answer nobody gives
        if (p.state() != QProcess::NotRunning) p.waitForFinished(-1);
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s %s: uscita %d\n", qPrintable(program), which, p.exitCode());
            std::abort();
        }
    }
};

QString g_other; // the other build's bench_startup (--confronta)

void BM_StartUpOverBareWindow(benchmark::State& state) {
    static Build self(QCoreApplication::applicationFilePath());
    RatioLoop(
        state, [] { self.run("--figlio=nudo"); }, [] { self.run("--figlio=ferlano"); });
}
BENCHMARK(BM_StartUpOverBareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// Both builds in turn, the order of the four children changing at each round.
void BM_StartUpBesideOtherBuild(benchmark::State& state) {
    static Build self(QCoreApplication::applicationFilePath());
    static Build other(g_other);
    Spent bare, program, otherBare, otherProgram;
    bool turn = false;
    for (auto _ : state) {
        const auto mine = [&] {
            bare += Timed([] { self.run("--figlio=nudo"); });
            program += Timed([] { self.run("--figlio=ferlano"); });
        };
        const auto theirs = [&] {
            otherBare += Timed([] { other.run("--figlio=nudo"); });
            otherProgram += Timed([] { other.run("--figlio=ferlano"); });
        };
        if ((turn = !turn)) {
            mine();
            theirs();
        } else {
            theirs();
            mine();
        }
    }
    SetRatio(state, "ratio", program, bare);
    SetRatio(state, "ratio_altra", otherProgram, otherBare);
    SetRatio(state, "su_altra", program, otherProgram);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--figlio=nudo") == 0) return bareChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--figlio=ferlano") == 0) return programChild(argc, argv);
    // --confronta=PATH is this program's, not Google Benchmark's.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--confronta=", 12) == 0)
            g_other = QString::fromLocal8Bit(argv[i] + 12);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (!g_other.isEmpty())
        benchmark::RegisterBenchmark("BM_StartUpBesideOtherBuild", BM_StartUpBesideOtherBuild)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(20.0);
    return RunBenchmarks(argc, argv);
}
