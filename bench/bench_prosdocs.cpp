// The table documents of the sample company's notes: every table document of every section
// written from the templates, against LibreOffice converting the same documents to PDF
// (one headless run for all of them, its profile already made). The second benchmark
// reports "rapporto", the writing time over the conversion time (goal: at most 0.1).
#include "BenchRatio.h"
#include "LocalArchives.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "generator/Sample.h"
#include "notes_docs/spProsRun.h"
#include "OfficeConvert.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

double g_writeSeconds = 0;

struct Sample {
    QTemporaryDir home;
    QStringList documents;
    Sample() {
        OpenSampleYear(home.path(), QStringLiteral("001"), QStringLiteral("2004"));
    }
};

Sample& sampleYear() {
    static Sample s;
    return s;
}

// Every section's documents, written again (the question on existing documents answered Yes).
QStringList writeAll() {
    fer::ProsRunHooks hooks;
    hooks.show = [](const QString&) { return true; };
    QStringList out;
    for (int q = 1; q <= 20; ++q) {
        const fer::ProsRunResult r = fer::GeneraProspetti(q, hooks);
        for (const QString& n : r.written) out << QDir(fer::g_PthEser).filePath(n);
    }
    return out;
}

void writeDocuments(benchmark::State& state) {
    Sample& s = sampleYear();
    fer::ScriptedPrompts prompts;
    prompts.onAsk = [](const fer::PromptRequest&) { return std::optional<fer::PromptReply>(fer::PromptReply{fer::AnsYes, {}}); };
    QElapsedTimer clock;
    qint64 total = 0;
    for (auto _ : state) {
        clock.start();
        s.documents = writeAll();
        total += clock.nsecsElapsed();
    }
    g_writeSeconds = double(total) / 1e9 / double(state.iterations());
    state.counters["documenti"] = double(s.documents.size());
}
BENCHMARK(writeDocuments)->Unit(benchmark::kMillisecond)->Iterations(5);

void convertWithLibreOffice(benchmark::State& state) {
    ConvertWithLibreOffice(state, sampleYear().documents, g_writeSeconds);
}
BENCHMARK(convertWithLibreOffice)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks<QApplication>(argc, argv); }
