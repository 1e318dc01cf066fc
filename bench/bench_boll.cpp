// The register print window ("Bilancio CEE > Stampa su Libro Inventari") opening on the
// balance document of the sample company 001, year 2025, from the menu item to the window
// ready for "&Crea", against the same opening when the page counts of the register copies
// are not kept and LibreOffice counts their pages, as every opening did before the counts
// were kept when the document is written. The counter "ratio" is the opening on the kept count over the counting one;
// "ms" is the opening on the kept count in milliseconds (goal: at most 500), "ms_conteggio"
// the opening while LibreOffice counts.
#include "BenchRatio.h"
#include "LocalArchives.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "documents/RegisterBoll.h"
#include "documents/frmBoll.h"
#include "documents/spBilD.h"
#include "documents/spBoll.h"
#include "documents/spBollDoc.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"
#include "shell/frmMain.h"
#include "shell/spComDit.h"

#include <chrono>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The sample archives, the year open, its balance document written and the register copies
// counted once, as the register stands.
struct Year {
    QTemporaryDir home;
    QString document;
    Year() {
        using namespace fer;
        OpenSampleYear(home.path(), QStringLiteral("001"), QStringLiteral("2025"));
        BilDOptions o;
        o.dBila = QDate(2025, 12, 31);
        BilaTotals body;
        CreaDocs(o, {}, body);
        document = BollCopyPath(g_PthEser);
        const PagbolStart at = cerca_Pagbol(*g_cnDitt, 2025);
        doc::pageCounts(BollCopie(g_PthEser, at.nIniz, at.sInte, g_Annc, g_CFis).counted());
    }
};

Year& year() {
    static Year y;
    return y;
}

// The window opened from its menu item until "&Crea" is enabled, then closed (not timed).
void openAndClose() {
    fer::MainForm()->item(QStringLiteral("mnuBilaStamInv"))->trigger();
    auto* w = fer::MainForm()->findChild<fer::frmBoll*>(QStringLiteral("frmBoll"));
    if (!w) return;
    auto* create = w->findChild<QPushButton*>(QStringLiteral("cmd_Create"));
    while (!create->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

void closeWindow() {
    for (QMdiSubWindow* s : fer::MainForm()->mdiArea()->subWindowList())
        s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void openRegisterWindow(benchmark::State& state) {
    if (fer::os::officeProgram().isEmpty()) {
        state.SkipWithError("LibreOffice non è installato");
        return;
    }
    fer::ScriptedPrompts prompts;
    const QString document = year().document;
    fer::CreateMainForm();
    fer::RegisterBoll();
    const QString keptCount = QFileInfo(document).dir().filePath(
        QLatin1Char('.') + QFileInfo(document).fileName() + QStringLiteral(".pagine"));
    QByteArray kept;
    {
        QFile f(keptCount);
        if (!f.open(QIODevice::ReadOnly)) {
            state.SkipWithError("conteggio delle pagine non conservato");
            return;
        }
        kept = f.readAll();
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration measured{}, counting{};
    RatioLoop(
        state,
        [&] {
            // Not kept: LibreOffice counts.
            QFile::remove(keptCount);
            const auto t0 = Clock::now();
            openAndClose();
            counting += Clock::now() - t0;
            closeWindow();
        },
        [&] {
            QFile f(keptCount);
            if (f.open(QIODevice::WriteOnly)) f.write(kept);
            f.close();
            const auto t0 = Clock::now();
            openAndClose();
            measured += Clock::now() - t0;
            closeWindow();
        });
    auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["ms"] = ms(measured);
    state.counters["ms_conteggio"] = ms(counting);
    if (prompts.requests().size() > 0)
        state.SkipWithError(prompts.texts().join(QLatin1Char('\n')).toStdString().c_str());
    fer::DestroyMainForm();
}
BENCHMARK(openRegisterWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks<QApplication>(argc, argv);
}
