// The balance document with the notes joined (Bilancio.docx) of the sample company 001 and
// of the large generated company 900, against LibreOffice converting the same document to
// PDF (its profile already made). The conversion benchmarks report "rapporto", the writing
// time over the conversion time (goal: at most 0.1).
#include "BenchRatio.h"
#include "LocalArchives.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "documents/spBilD.h"
#include "generator/Sample.h"
#include "notes_docs/spProsRun.h"
#include "OfficeConvert.h"
#include "shell/spComDit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Company {
    const char* code;
    const char* year;
};
const Company kCompanies[] = {{"001", "2004"}, {"900", "2025"}};
double g_writeSeconds[2] = {0, 0};

struct Archives {
    QTemporaryDir home;
    Archives() {
        using namespace fer;
        const QString archives = QDir(home.path()).filePath(QStringLiteral("archivi"));
        sample::writeLocalArchives(archives);
        sample::addLargeToLocalArchives(archives, sample::LargeCompany{});
        OpenLocalArchives(home.path(), archives);
    }
};

Archives& archives() {
    static Archives a;
    return a;
}

// The company's year open, with the table documents of its notes written once.
QString openYear(int which) {
    archives();
    QString name;
    fer::OpenDitt(QString::fromLatin1(kCompanies[which].code), name, QString::fromLatin1(kCompanies[which].year));
    static bool written[2] = {false, false};
    if (!written[which]) {
        written[which] = true;
        fer::ProsRunHooks hooks;
        hooks.show = [](const QString&) { return true; };
        for (int q = 1; q <= fer::g_nQuad; ++q) fer::GeneraProspetti(q, hooks);
    }
    return QDir(fer::g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
}

void writeBilancio(benchmark::State& state) {
    const int which = int(state.range(0));
    fer::ScriptedPrompts prompts;
    prompts.onAsk = [](const fer::PromptRequest&) { return std::optional<fer::PromptReply>(fer::PromptReply{fer::AnsYes, {}}); };
    openYear(which);
    fer::BilDOptions o;
    o.dBila = QDate(fer::g_Annc.toInt(), 12, 31);
    QElapsedTimer clock;
    qint64 total = 0;
    for (auto _ : state) {
        fer::BilaTotals body;
        clock.start();
        if (fer::CreaDocs(o, {}, body) != fer::BilDEnd::Done) state.SkipWithError("documento non creato");
        total += clock.nsecsElapsed();
    }
    g_writeSeconds[which] = double(total) / 1e9 / double(state.iterations());
}
BENCHMARK(writeBilancio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void convertWithLibreOffice(benchmark::State& state) {
    const int which = int(state.range(0));
    const QString doc = openYear(which);
    ConvertWithLibreOffice(state, QFileInfo::exists(doc) ? QStringList{doc} : QStringList{}, g_writeSeconds[which]);
}
BENCHMARK(convertWithLibreOffice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks<QApplication>(argc, argv); }
