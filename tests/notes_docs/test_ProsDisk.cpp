// "Genera" over a section's documents when the disk fails or the program is stopped: the
// sample's section 14 (five table documents, numbers 00 to 02 of tables 1, 8 and 9) written by
// an earlier run, beside a document of a table that the archive no longer holds, and the
// tables changed since, so that each new document differs from the one it replaces.
//  - Each call through which the run puts its documents on the disk (every sync and rename,
//    the year folder's sync, the removal of the document no longer written) fails in turn: the
//    folder holds every document the user had, the earlier run's or the new one, the one no
//    longer written until every new one is in place on the disk; the box says which are there.
//  - The program is stopped (SIGKILL) before each of those calls: the same holds, every
//    document there is one LibreOffice opens, and what a stopped run leaves is gone after the
//    next run.
// Each stopped program is this test program started again to run ProsDiskStation.DISABLED_Run.
#include "NotesDocsFixture.h"
#include "support/DiskCallsLog.h"
#include "support/DocCheck.h"
#include "support/Stations.h"
#include "support/StopAtCall.h"

#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "platform/os/FileSet.h"
#include "platform/os/StagedFile.h"
#include "shell/CfgFile.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"
#include "shell/spPros.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <ctime>
#include <sys/time.h>

namespace fer::test {
namespace {

const char* const kArchivi = "FER_PROSDISK_ARCHIVI";     // the local archives folder
const char* const kDocumenti = "FER_PROSDISK_DOCUMENTI"; // the documents folder
const char* const kPasso = "FER_PROSDISK_PASSO";         // the disk call before which it stops

constexpr int kSection = 14;
const QString kStale = QStringLiteral("pros149900.docx");

QByteArray bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProsDiskTest : public NotesDocsTest, public ShownDocuments {
protected:
    bool openYear() {
        QString name;
        return OpenDitt(QStringLiteral("001"), name, QStringLiteral("2004"));
    }
    QString path(const QString& name) const { return QDir(g_PthEser).filePath(name); }
    QStringList documents() const {
        return QDir(g_PthEser).entryList({TablesDocumentPattern(kSection)}, QDir::Files, QDir::Name);
    }
    // What the year's folder holds beside the documents (the leftovers of a run).
    QStringList others() const {
        QStringList out = QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& d : documents()) out.removeAll(d);
        return out;
    }
    // The section's documents of an earlier run, with one of a table no longer stored; the
    // tables changed since; the new documents of a run on the disk that holds, and the
    // number of its disk calls. Then the earlier documents put back.
    void prepare() {
        prompts.answer(AnsYes);
        ASSERT_EQ(GeneraProspetti(kSection, hooks).outcome, ProsRunOutcome::Written);
        for (const QString& n : documents()) old[n] = bytes(path(n));
        ASSERT_EQ(old.size(), 5);
        old[kStale] = old.first();
        g_cnDitt->execute(QStringLiteral("UPDATE notaimp SET imp1 = imp1 + 1 WHERE anno = 2004 AND quadro = ? AND "
                                         "riga BETWEEN 1 AND 150 AND imp1 <> 0"),
                          {kSection});
        putBack();
        prompts.answer(AnsYes);
        {
            DiskCallsLog disk;
            ASSERT_EQ(GeneraProspetti(kSection, hooks).outcome, ProsRunOutcome::Written);
            calls = disk.lines();
        }
        for (const QString& n : documents()) fresh[n] = bytes(path(n));
        ASSERT_EQ(fresh.keys(), old.keys().mid(0, 5));
        for (const QString& n : fresh.keys()) ASSERT_NE(fresh[n], old[n]) << n.toStdString();
        ASSERT_FALSE(QFileInfo::exists(path(kStale)));
        putBack();
        prompts.clear();
        shown.clear();
    }
    void putBack() {
        for (const QString& n : documents()) QFile::remove(path(n));
        for (auto it = old.cbegin(); it != old.cend(); ++it) {
            QFile f(path(it.key()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
    }
    // The section's documents as they stand: those the new run wrote, those of the earlier
    // run; a failure for any other. The one no longer written must be there as it was, or
    // gone once every new one is in place.
    void standing(QStringList& now, QStringList& before) {
        for (const QString& n : fresh.keys()) {
            const QByteArray is = bytes(path(n));
            if (is == fresh[n]) now << n;
            else if (is == old[n]) before << n;
            else ADD_FAILURE() << n.toStdString() << " is neither the earlier document nor the new one";
        }
        if (QFileInfo::exists(path(kStale))) {
            EXPECT_EQ(bytes(path(kStale)), old[kStale]);
            before << kStale;
        } else {
            EXPECT_EQ(now.size(), fresh.size()) << "the document no longer written went before every new one was in place";
        }
    }

    QStringList calls;
    QMap<QString, QByteArray> old, fresh;
};

TEST_F(ProsDiskTest, EachFailedDiskCallOfGeneraLeavesEveryDocumentAndSaysWhich) {
    FER_USE_SAMPLE(Backend::SQLite);
    ASSERT_TRUE(openYear());
    ASSERT_NO_FATAL_FAILURE(prepare());
    // Each document: synced, named, its staging folder synced; then each renamed into the
    // year's folder, the folder synced, the one no longer written removed, the folder synced;
    // the staging folder removed.
    ASSERT_EQ(calls.size(), 5 * 3 + 5 + 3 + 1) << calls.join(u'\n').toStdString();
    ASSERT_TRUE(calls.last().startsWith(QStringLiteral("rmdir ") + path(QStringLiteral(".prospetti-"))));
    const QString detail = QStringLiteral("\nDettaglio: Input/output error");
    for (qsizetype k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(calls[k].toStdString());
        putBack();
        prompts.clear();
        shown.clear();
        prompts.answer(AnsYes);
        ProsRunResult r;
        {
            DiskCallsLog disk;
            qsizetype made = 0;
            disk.failWhen([&made, k](const QString&) { return made++ == k; });
            r = GeneraProspetti(kSection, hooks);
        }
        QStringList now, before;
        standing(now, before);
        const QStringList told = prompts.texts().mid(1); // after "Sovrascrivo i file già esistenti?"
        EXPECT_LE(told.size(), 1) << told.join(u'|').toStdString();
        const QString box = told.value(0);
        if (!box.isEmpty()) EXPECT_TRUE(box.endsWith(detail)) << box.toStdString();
        if (now.isEmpty()) {
            // A document not written, or not named, where the run writes them: nothing changed.
            EXPECT_EQ(r.outcome, ProsRunOutcome::Failed);
            EXPECT_TRUE(box.startsWith(QStringLiteral("Generazione dei prospetti non riuscita:\n"))) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("\n\nI documenti dei prospetti già presenti non sono stati "
                                                    "modificati.\nDettaglio: ")))
                << box.toStdString();
            EXPECT_TRUE(shown.isEmpty());
        } else if (now.size() < fresh.size()) {
            // Renamed into the year's folder up to the failed one: the box names both kinds.
            EXPECT_EQ(r.outcome, ProsRunOutcome::Failed);
            EXPECT_TRUE(box.contains(QStringLiteral("non si può scrivere nella cartella %1: il disco ha dato un errore.")
                                         .arg(g_PthEser)))
                << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("Documenti nuovi nella cartella: %1.").arg(now.join(QStringLiteral(", ")))))
                << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("Documenti della generazione precedente rimasti: %1.")
                                         .arg(before.join(QStringLiteral(", ")))))
                << box.toStdString();
            EXPECT_TRUE(shown.isEmpty());
        } else {
            // Every new document in place: the run is done, its documents opened; a box only
            // for what could not be made sure or removed.
            EXPECT_EQ(r.outcome, ProsRunOutcome::Written);
            EXPECT_EQ(shown, fresh.keys());
            if (before.isEmpty()) {
                EXPECT_EQ(box, QString());
            } else {
                EXPECT_TRUE(box.contains(QStringLiteral("Il documento %1, che questa generazione non ha riscritto, resta "
                                                        "nella cartella")
                                             .arg(kStale)))
                    << box.toStdString();
                if (calls[k].startsWith(QStringLiteral("remove ")))
                    EXPECT_TRUE(box.contains(QStringLiteral(": non si può rimuovere (il disco ha dato un errore)")));
                else
                    EXPECT_TRUE(box.startsWith(QStringLiteral("I documenti dei prospetti sono stati scritti nella cartella "
                                                              "%1, ma il disco non ha confermato di averli registrati (il "
                                                              "disco ha dato un errore)")
                                                   .arg(g_PthEser)))
                        << box.toStdString();
            }
        }
        if (calls[k].startsWith(QStringLiteral("rmdir "))) {
            // The staging folder whose removal failed stays with its lock file, unheld: the next
            // complete run removes both, its own staging folder too.
            QStringList left = others();
            left.sort();
            ASSERT_EQ(left.size(), 2) << left.join(u' ').toStdString();
            EXPECT_TRUE(left[0].startsWith(QStringLiteral(".prospetti-")) && QFileInfo(path(left[0])).isDir());
            EXPECT_EQ(left[1], left[0] + QStringLiteral(".lock"));
            prompts.answer(AnsYes);
            EXPECT_EQ(GeneraProspetti(kSection, hooks).outcome, ProsRunOutcome::Written);
        }
        EXPECT_EQ(others(), QStringList());
    }
}

// The stopped program: the year's sample archives and documents folder of the test that starts
// it, "Genera" of the section answered Yes, stopped before its disk call number kPasso.
class ProsDiskStation : public ProsDiskTest {};

TEST_F(ProsDiskStation, DISABLED_Run) {
    CfgValues cfg;
    cfg.Modo = QStringLiteral("0");
    cfg.PthLoca = qEnvironmentVariable(kArchivi);
    cfg.PthDocu = qEnvironmentVariable(kDocumenti);
    cfg.Login = QStringLiteral("ferlano");
    ApplyCfg(cfg);
    g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
    ASSERT_TRUE(openYear());
    prompts.answer(AnsYes);
    const StopAtCall stop(qEnvironmentVariable(kPasso).toInt());
    GeneraProspetti(kSection, hooks);
    tellOutcome(0, prompts.texts().join(u'|'));
}

TEST_F(ProsDiskTest, AGeneraStoppedAtEveryStepLeavesEveryDocument) {
    FER_USE_SAMPLE(Backend::SQLite);
    ASSERT_TRUE(openYear());
    ASSERT_NO_FATAL_FAILURE(prepare());
    QSet<QString> leftBehind;
    bool sawNew = false, sawOld = false;
    for (qsizetype k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE(calls[k - 1].toStdString());
        ASSERT_NO_FATAL_FAILURE(putBack());
        const std::unique_ptr<QProcess> p =
            startStation(QStringLiteral("ProsDiskStation.DISABLED_Run"),
                         {{QString::fromLatin1(kArchivi), g_PthLoca},
                          {QString::fromLatin1(kDocumenti), g_PthDocu},
                          {QString::fromLatin1(kPasso), QString::number(k)}});
        ASSERT_TRUE(stoppedAt(*p, QStringLiteral("passo %1").arg(k)));
        QStringList now, before;
        standing(now, before);
        sawNew = sawNew || !now.isEmpty();
        sawOld = sawOld || !before.isEmpty();
        // What the run stopped before left: its staging folder and its lock, at most; each run
        // removes what the stopped ones before it left.
        const QStringList left = others();
        EXPECT_LE(left.size(), 2) << left.join(u' ').toStdString();
        for (const QString& f : left) {
            EXPECT_TRUE(f.startsWith(QStringLiteral(".prospetti-"))) << f.toStdString();
            leftBehind << f;
        }
    }
    EXPECT_TRUE(sawNew && sawOld);
    EXPECT_FALSE(leftBehind.isEmpty()) << "no stop left a staging folder";

    // Each document the folder held after a stop, the earlier one and the new one, is one
    // that LibreOffice opens.
    QTemporaryDir kinds;
    QStringList files;
    for (const QString& n : old.keys()) {
        for (const auto& [kind, content] : {std::pair{"vecchio", old[n]}, std::pair{"nuovo", fresh.value(n)}}) {
            if (content.isEmpty()) continue;
            const QString f = kinds.filePath(QStringLiteral("%1-%2").arg(QString::fromLatin1(kind), n));
            QFile out(f);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(content);
            files << f;
        }
    }
    const QMap<QString, QString> pdf = pdfTexts(files);
    EXPECT_EQ(pdf.size(), files.size());
    for (auto it = pdf.cbegin(); it != pdf.cend(); ++it)
        EXPECT_FALSE(it.value().trimmed().isEmpty()) << it.key().toStdString();

    // One complete run afterwards leaves nothing of the stopped ones.
    prompts.clear();
    prompts.answer(AnsYes);
    ASSERT_EQ(GeneraProspetti(kSection, hooks).outcome, ProsRunOutcome::Written);
    EXPECT_EQ(others(), QStringList());
    for (const QString& n : fresh.keys()) EXPECT_EQ(bytes(path(n)), fresh[n]) << n.toStdString();
}

// What stopped runs left in the year's folder goes with the next "Genera" only when nobody
// writes it: a staging folder whose lock another run holds (another station at work) stays;
// one of an earlier version, which held no lock, goes once nobody touched it for an hour, not
// before; and a balance document's save likewise clears its own temporaries and those the zip
// library made beside them, never a file of the program that only looks like one.
TEST_F(ProsDiskTest, LeftoversGoOnlyOnceNobodyWritesThem) {
    FER_USE_SAMPLE(Backend::SQLite);
    ASSERT_TRUE(openYear());
    QDir().mkpath(g_PthEser);
    const auto make = [&](const QString& name, bool folder, int ageSeconds) {
        const QString p = path(name);
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(p));
            QFile inside(QDir(p).filePath(QStringLiteral("pros140100.docx")));
            ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
            inside.write("mezzo");
            inside.close();
            ASSERT_TRUE(inside.open(QIODevice::ReadWrite));
            ASSERT_TRUE(inside.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                           QFileDevice::FileModificationTime));
        } else {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("mezzo");
        }
        const QByteArray n = QFile::encodeName(p);
        const struct timeval t[2] = {{std::time(nullptr) - ageSeconds, 0}, {std::time(nullptr) - ageSeconds, 0}};
        ASSERT_EQ(::lutimes(n.constData(), t), 0);
    };
    make(QStringLiteral(".prospetti-Ab12Cd"), true, 7200);   // an earlier version's, long left
    make(QStringLiteral(".prospetti-Ef34Gh"), true, 60);     // an earlier version's, maybe at work
    make(QStringLiteral(".Bilancio.docx.Ab12Cd"), false, 5); // this version's writer ended: no lock held
    make(QStringLiteral(".Bilancio.docx.Ab12Cd.Xy34Zw"), false, 7200);
    make(QStringLiteral(".Bilancio.docx.Ef34Gh.Kl56Mn"), false, 60);
    make(QStringLiteral(".Bilancio.docx.pagine"), false, 7200);
    const os::FileSet another(g_PthEser, QStringLiteral(".prospetti")); // another station's run at work
    ASSERT_TRUE(another.isValid());
    prompts.answer(AnsYes);
    ASSERT_EQ(GeneraProspetti(kSection, hooks).outcome, ProsRunOutcome::Written);
    doc::Document::blank().saveAs(path(QStringLiteral("Bilancio.docx")));
    QStringList expected{QStringLiteral(".Bilancio.docx.Ef34Gh.Kl56Mn"), QStringLiteral(".Bilancio.docx.pagine"),
                         QStringLiteral(".prospetti-Ef34Gh"), QFileInfo(another.staging()).fileName(),
                         QFileInfo(another.staging()).fileName() + QStringLiteral(".lock"),
                         QStringLiteral("Bilancio.docx")};
    expected.sort();
    QStringList left = others();
    left.sort();
    EXPECT_EQ(left, expected);
}

} // namespace
} // namespace fer::test
