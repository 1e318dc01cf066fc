// The taxonomy release file (tasson.agg) and a link file (pdctas.def) read and checked as the
// release update and the link loads read them, at the size the program ships and at the
// largest size the program takes in, in three shapes: the shipped file repeated (the
// release's ids moved on at each copy, so that every element stays valid), the shortest
// lines that a valid file can have (the most elements or links for the size), and blank
// lines; and a file of one line of separators as large as the file may be, which the reader
// refuses for its fields. Counters: "ms" the read (or the refusal) in milliseconds (goal: at
// most 2000 at the limit; a refusal at most 500), "MB" the memory the read takes at its peak
// beyond what the process held before, in megabytes (goal: at most 300 at the limit), "KB_file"
// the file's size.
#include "BenchRatio.h"
#include "chart/spComTas.h"
#include "platform/os/SmallFile.h"

#include "../tests/support/PeakMemory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include <malloc.h>

namespace {

QByteArray shipped(const char* name) {
    QFile f(QDir(QStringLiteral(FER_TAXONOMY_DIR)).filePath(QString::fromLatin1(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shipped release, copied until the next copy would pass `size`: in each copy the ids
// and the parents' ids are moved on by the copy's number times a million.
QByteArray releaseOf(qint64 size) {
    const QList<QByteArray> lines = shipped("tasson.agg").split('\n');
    QByteArray out;
    for (int copy = 0;; ++copy) {
        QByteArray block;
        for (const QByteArray& line : lines) {
            QList<QByteArray> f = line.split(',');
            if (f.size() < 9) continue;
            f[0] = QByteArray::number(f[0].toLongLong() + copy * 1000000LL);
            if (f[7].toLongLong() != 0) f[7] = QByteArray::number(f[7].toLongLong() + copy * 1000000LL);
            block += f.join(',') + '\n';
        }
        if (block.isEmpty() || out.size() + block.size() > size) return out;
        out += block;
    }
}

// The shortest valid elements, each a top element of its own, up to `size`.
QByteArray shortestElementsOf(qint64 size) {
    QByteArray out;
    for (qint64 id = 1;; ++id) {
        const QByteArray line = QByteArray::number(id) + ",04/01/2011,P,O,P,x,0,0,0,\n";
        if (out.size() + line.size() > size) return out;
        out += line;
    }
}

// The shortest valid links (every field empty), up to `size`.
QByteArray shortestLinksOf(qint64 size) {
    return QByteArray(size / 11 * 11, ',').replace(",,,,,,,,,,,", ",,,,,,,,,,\n");
}

// One line of separators of `size` bytes.
QByteArray oneLineOf(qint64 size) {
    return QByteArray(size, ',');
}

// Blank lines up to `size`.
QByteArray blankOf(qint64 size) {
    return QByteArray(size, '\n');
}

// The shipped default links, copied until the next copy would pass `size`.
QByteArray linksOf(qint64 size) {
    const QByteArray links = shipped("pdctas.def");
    QByteArray out;
    while (!links.isEmpty() && out.size() + links.size() <= size)
        out += links;
    return out;
}

// `refused`: the file is one the reader must refuse, and the refusal is what is measured.
void readFile(benchmark::State& state, const QByteArray& bytes, const char* name,
              const std::function<qsizetype(const QString&)>& read, bool refused = false) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        state.SkipWithError("file non scritto");
        return;
    }
    f.close();
    using Clock = std::chrono::steady_clock;
    Clock::duration took{};
    qint64 peak = 0;
    for (auto _ : state) {
        malloc_trim(0); // what earlier reads freed is given back, so that this one's peak shows
        fer::test::resetPeakMemory();
        const qint64 before = fer::test::peakMemory();
        const auto t0 = Clock::now();
        qsizetype n = 0;
        try {
            n = read(path);
            if (refused) {
                state.SkipWithError("file non rifiutato");
                return;
            }
        } catch (const fer::LinkFileError& e) {
            if (!refused) {
                state.SkipWithError(e.text.toStdString().c_str());
                return;
            }
        }
        took += Clock::now() - t0;
        peak = std::max(peak, fer::test::peakMemory() - before);
        benchmark::DoNotOptimize(n);
    }
    state.counters["ms"] =
        std::chrono::duration<double, std::milli>(took).count() / double(state.iterations());
    state.counters["MB"] = double(peak) / double(1 << 20);
    state.counters["KB_file"] = double(bytes.size()) / 1024.0;
}

qsizetype readRelease(const QString& path) {
    return fer::LeggTassFile(path).size();
}
qsizetype readLinks(const QString& path) {
    return fer::LeggLinkFile(path).size();
}

// A release file made by `make` for `size` bytes, read.
void release(benchmark::State& state, QByteArray (*make)(qint64), qint64 size) {
    readFile(state, make(size), "tasson.agg", readRelease);
}
// A link file made by `make` for `size` bytes, read.
void links(benchmark::State& state, QByteArray (*make)(qint64), qint64 size) {
    readFile(state, make(size), "pdctas.def", readLinks);
}

// A file made by `make` for `size` bytes, refused by its reader.
void refusedRelease(benchmark::State& state, QByteArray (*make)(qint64), qint64 size) {
    readFile(state, make(size), "tasson.agg", readRelease, true);
}
void refusedLinks(benchmark::State& state, QByteArray (*make)(qint64), qint64 size) {
    readFile(state, make(size), "pdctas.def", readLinks, true);
}

QByteArray shippedRelease(qint64) {
    return shipped("tasson.agg");
}
QByteArray shippedLinks(qint64) {
    return shipped("pdctas.def");
}

BENCHMARK_CAPTURE(release, shipped, shippedRelease, 0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(release, shippedAtLimit, releaseOf, fer::os::kMaxTaxonomyBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(release, shortestAtLimit, shortestElementsOf, fer::os::kMaxTaxonomyBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(release, blankAtLimit, blankOf, fer::os::kMaxTaxonomyBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(refusedRelease, oneLineOfSeparatorsAtLimit, oneLineOf, fer::os::kMaxTaxonomyBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(links, shipped, shippedLinks, 0)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(links, shippedAtLimit, linksOf, fer::os::kMaxLinkFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(links, shortestAtLimit, shortestLinksOf, fer::os::kMaxLinkFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(links, blankAtLimit, blankOf, fer::os::kMaxLinkFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(refusedLinks, oneLineOfSeparatorsAtLimit, oneLineOf, fer::os::kMaxLinkFileBytes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
