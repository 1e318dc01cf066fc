#pragma once
// What the benchmark programs share: the program's start, and two ways of doing the same work timed in turn,
// so that their ratio compares the same conditions: the counter "ratio" is the time of `measured` over the
// time of `reference`, and "ratio_cpu" the same of the processor time they took (this process's threads and
// the processes they started), which the other work of a loaded computer sways less.
#include "common/RunTime.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <sys/resource.h>
#include <type_traits>

// The wall time and the processor time of some work.
struct Spent {
    std::chrono::steady_clock::duration wall{};
    double cpu = 0; // seconds
    Spent& operator+=(const Spent& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

// Processor time so far of this process's threads and of its children that ended.
inline double CpuSeconds() {
    double s = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        s += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
             double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return s;
}

template <class Work> Spent Timed(Work&& work) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    work();
    return {std::chrono::steady_clock::now() - t0, CpuSeconds() - c0};
}

// The counters "ratio" and "ratio_cpu" (named `name` and `name` + "_cpu") of `measured` over `reference`.
inline void SetRatio(benchmark::State& state, const std::string& name, const Spent& measured,
                     const Spent& reference) {
    state.counters[name] = double(measured.wall.count()) / double(reference.wall.count());
    state.counters[name + "_cpu"] = reference.cpu > 0 ? measured.cpu / reference.cpu : 0.0;
}

template <class Reference, class Measured>
void RatioLoop(benchmark::State& state, Reference&& reference, Measured&& measured) {
    Spent ref, mea;
    for (auto _ : state) {
        ref += Timed(reference);
        mea += Timed(measured);
    }
    SetRatio(state, "ratio", mea, ref);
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
