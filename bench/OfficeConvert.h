#pragma once
// The yardstick of the document benchmarks: LibreOffice converting the documents we wrote to
// PDF. The counter "rapporto" is our writing time over LibreOffice's conversion time.
#include "platform/os/Office.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

// Times LibreOffice converting `documents` to PDF in one run per iteration (a first run makes
// the profile, outside the measure) and sets "rapporto" from `writeSeconds`, the time one
// writing of the same documents took.
inline void ConvertWithLibreOffice(benchmark::State& state, const QStringList& documents, double writeSeconds) {
    const QString office = fer::os::officeProgram();
    if (office.isEmpty() || documents.isEmpty()) {
        state.SkipWithError("LibreOffice non è installato o nessun documento scritto");
        return;
    }
    QTemporaryDir profile, out;
    const QStringList args = QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                                         QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                                         QStringLiteral("--outdir"), out.path()} +
                             documents;
    auto convert = [&] {
        QProcess p;
        p.start(office, args);
        p.waitForFinished(600000);
    };
    convert();
    QElapsedTimer clock;
    qint64 total = 0;
    for (auto _ : state) {
        clock.start();
        convert();
        total += clock.nsecsElapsed();
    }
    const double seconds = double(total) / 1e9 / double(state.iterations());
    state.counters["rapporto"] = seconds > 0 ? writeSeconds / seconds : 0;
}
