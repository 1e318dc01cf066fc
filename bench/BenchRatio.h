#pragma once
// What the benchmark programs share: the program's start, and two ways of doing the same work timed in turn, so that their ratio compares the same
// conditions: the counter "ratio" is the time of `measured` over the time of `reference`.
#include "common/RunTime.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <type_traits>

template <class Reference, class Measured>
void RatioLoop(benchmark::State& state, Reference&& reference, Measured&& measured) {
    using Clock = std::chrono::steady_clock;
    Clock::duration ref{}, mea{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        reference();
        auto t1 = Clock::now();
        measured();
        auto t2 = Clock::now();
        ref += t1 - t0;
        mea += t2 - t1;
    }
    state.counters["ratio"] = double(mea.count()) / double(ref.count());
}

// The program: a Qt application around Google Benchmark's run. Benchmarks that make windows
// or documents take a QApplication, on the offscreen platform unless one is chosen.
template <class App = QCoreApplication>
int RunBenchmarks(int argc, char** argv) {
    if constexpr (!std::is_same_v<App, QCoreApplication>)
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The run-time connections close while Qt's SQL layer is still there, as the program's
    // main window closes them when it unloads.
    fer::g_cnDitt.reset();
    fer::g_cnComu.reset();
    return 0;
}
