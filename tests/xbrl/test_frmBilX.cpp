// The export window as a user reaches it: "Bilancio CEE > XBRL > Genera Istanza", guarded
// by the taxonomy release; its fields, "&Crea", "Ann&ulla", "&Esci" and the close box; the
// disk's refusals as it tells them.
#include "XbrlFixture.h"

#include "chart/spComTas.h"
#include "platform/controls/edtCampo.h"
#include "platform/os/FileLock.h"
#include "platform/os/Launcher.h"
#include "shell/frmProg.h"
#include "support/DiskCallsLog.h"
#include "support/OfficeLock.h"
#include "support/PlainUser.h"
#include "xbrl/Register.h"
#include "xbrl/frmBilX.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <optional>

namespace fer::test {
namespace {

class frmBilXTest : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        if (!open()) GTEST_SKIP() << skipReason().toStdString();
        leaf(10, "O", "P", QStringLiteral("Cassa"), 0);
        leaf(20, "O", "E", QStringLiteral("Ricavi"), 0);
        item({1, "C", 4, 1, "1"}, 10, "+", 150, QVariant(), 120, QVariant());
        item({3, "A", 0, 1, "1"}, 20, "+", 1000, QVariant(), 900, QVariant());
        RegisterXbrl();
        ShellRoutines::setAggiTass([] { return spComTas::AggiTass(); });
    }
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmBilX);
        XbrlCase::TearDown();
    }
    QAction* menuItem() { return CreateMainForm()->item(QStringLiteral("mnuBilaXBRLCrea")); }
    frmBilX* openWindow() {
        menuItem()->trigger();
        return CreateMainForm()->findChild<frmBilX*>(QStringLiteral("frmBilX"));
    }
    template <class T>
    T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QString::fromLatin1(name));
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, frmBilXTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(frmBilXTest, TheMenuWaitsForTheRelease) {
    // No release 2011-01-04 stored: the guard offers the update; cancelled, nothing opens.
    g_cnComu->execute(QStringLiteral("DELETE FROM tasson"));
    prompts.answer(AnsCancel);
    EXPECT_EQ(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia")});
}

TEST_P(frmBilXTest, CreatesTheInstanceFromTheWindow) {
    frmBilX* w = openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Crea File XBRL Bilancio CEE."));
    EXPECT_FALSE(menuItem()->isEnabled());
    EXPECT_EQ(child<QComboBox>(w, "cmbFlds(0)")->currentText(), QStringLiteral("2011-01-04"));
    EXPECT_EQ(child<controls::edtCampo>(w, "txtFlds(0)")->Text(), QStringLiteral("31/12/2025"));
    EXPECT_TRUE(child<QRadioButton>(w, "optOrdi(0)")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(w, "optInfo(1)")->isChecked());
    EXPECT_FALSE(child<QPushButton>(w, "cmdAnnu")->isEnabled());

    child<QRadioButton>(w, "optInfo(3)")->click(); // socio unico: Si
    child<QRadioButton>(w, "optInfo(4)")->click(); // direzione e coordinamento: Si
    child<controls::edtCampo>(w, "txtSDir")->setText(QStringLiteral("Capogruppo & C. S.p.A."));
    child<QRadioButton>(w, "optOrdi(1)")->click();
    // The progress window shows while the run reads.
    int shown = 0;
    w->run().yield = [&] { shown += w->frProg() && w->frProg()->isVisible(); };
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_GT(shown, 0);
    EXPECT_EQ(w->frProg(), nullptr);
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + instanceFile()});
    EXPECT_EQ(prompts.requests().first().title, w->windowTitle());
    const XbrlInstance inst = parseXbrl(readFile(instanceFile()));
    const QString ctx = QStringLiteral("i_31-12-2025");
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiSocietaConSocioUnico"), ctx), QStringLiteral("true"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiSocietaLiquidazione"), ctx), QStringLiteral("false"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiDenominazioneSocietaEnteEsercitaAttivitaDirezioneCoordinamento"), ctx),
              QStringLiteral("Capogruppo & C. S.p.A."));
    EXPECT_EQ(inst.value(QStringLiteral("Cassa"), ctx), QStringLiteral("150"));
    EXPECT_EQ(validateXbrl(instanceFile(), *g_cnComu, QDate(2011, 1, 4)), QString());
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "cmdEsci")->isEnabled());

    // "Visualizza Istanza" opens the very file in the viewer.
    os::LaunchRequest seen;
    os::setLaunchHook([&](const os::LaunchRequest& q) {
        seen = q;
        return int(os::LaunchOk);
    });
    prompts.clear();
    CreateMainForm()->item(QStringLiteral("mnuBilaXbrlOpen"))->trigger();
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    ASSERT_EQ(seen.arguments.size(), 1);
    EXPECT_TRUE(seen.arguments[0].endsWith(QUrl::fromLocalFile(instanceFile()).toString())) << seen.arguments[0].toStdString();

    // The release chosen in the list; a date of the year's end with the older release.
    prompts.clear();
    child<QComboBox>(w, "cmbFlds(0)")->setCurrentIndex(0);
    EXPECT_EQ(w->run().dTass, QDate(2009, 2, 16));
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Versione tassonomia non congruente con la data di bilancio.")});

    child<QPushButton>(w, "cmdEsci")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CreateMainForm()->findChild<frmBilX*>(), nullptr);
    EXPECT_TRUE(menuItem()->isEnabled());
    EXPECT_EQ(FormAperCount(), 0);
}

// The instance open in LibreOffice (its lock file beside it): "&Crea" asks before the instance
// and its trace are replaced, naming who has it open. "No", the answer offered, leaves both as
// they were; "Sì" replaces both, and the closing message says so. A trace the user may not
// write stops both: the box says why.
TEST_P(frmBilXTest, AnInstanceOpenInLibreOfficeIsReplacedOnlyOnTheUsersWord) {
    frmBilX* w = openWindow();
    ASSERT_NE(w, nullptr);
    child<QPushButton>(w, "cmdCrea")->click();
    ASSERT_TRUE(QFile::exists(instanceFile()));
    ASSERT_TRUE(writeOfficeLock(instanceFile()));
    const ino_t instance = inodeOf(instanceFile()), trace = inodeOf(traceFile());
    const QString question = heldQuestion(instanceFile(), false, true);
    prompts.clear();
    prompts.answer(AnsNo);
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts(), QStringList{question});
    EXPECT_EQ(prompts.requests().value(0).title, w->windowTitle());
    EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
    EXPECT_EQ(inodeOf(instanceFile()), instance);
    EXPECT_EQ(inodeOf(traceFile()), trace);
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());

    prompts.clear();
    prompts.answer(AnsYes).answer(AnsOK);
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts(),
              (QStringList{question, QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1\r\n\r\n%2")
                                         .arg(instanceFile(), replacedWhileHeld(QFileInfo(instanceFile()).fileName(), false))}));
    EXPECT_NE(inodeOf(instanceFile()), instance);
    EXPECT_NE(inodeOf(traceFile()), trace);
    EXPECT_EQ(validateXbrl(instanceFile(), *g_cnComu, QDate(2011, 1, 4)), QString());

    QFile::remove(os::officeLockPath(instanceFile()));
    const QString detail = writeProtect(traceFile());
    ASSERT_FALSE(detail.isEmpty());
    const ino_t written = inodeOf(instanceFile());
    prompts.clear();
    prompts.answer(AnsOK);
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts(), QStringList{refusedReadOnly(traceFile(), detail, false)});
    EXPECT_EQ(inodeOf(instanceFile()), written);
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The disk that refuses the instance and its trace is told in one box in its own words, never
// as an unexpected error: full at the sync, an I/O error at the rename, a folder the user may
// not write, and the two files being written by another program at this very moment. The files
// of the earlier run stay as they were, nothing else is left in the folder, and the window is
// ready for the next run.
TEST_P(frmBilXTest, TheDisksRefusalIsToldInOneBoxInItsWords) {
    frmBilX* w = openWindow();
    ASSERT_NE(w, nullptr);
    child<QPushButton>(w, "cmdCrea")->click();
    const QByteArray instance = readFile(instanceFile()), trace = readFile(traceFile());
    g_cnDitt->execute(QStringLiteral("UPDATE bilcee SET importo1 = 175 WHERE sezione = 1"));
    const QString note = QDir(g_PthEser).filePath(QStringLiteral(".istanza_01234567890.xbrl.insieme"));
    const struct Case {
        const char* what;
        const char* failing; // the disk calls that fail, by the start of their line
        int error;
        bool readOnly, held;
        const char* cause;
        const char* said;
    } cases[] = {
        {"full disk", "sync ", ENOSPC, false, false, "il disco è pieno", "No space left on device"},
        {"I/O error", "rename ", EIO, false, false, "il disco ha dato un errore", "Input/output error"},
        {"read-only folder", nullptr, 0, true, false, "manca il permesso", "Permission denied"},
        {"written elsewhere", nullptr, 0, false, true,
         "un altro programma sta scrivendo gli stessi file in questo momento", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        prompts.answer(AnsOK);
        {
            DiskCallsLog disk;
            if (c.failing)
                disk.failWhen([&c](const QString& line) { return line.startsWith(QLatin1String(c.failing)); },
                              c.error);
            std::optional<os::FileLock> writer;
            if (c.held) {
                ASSERT_EQ(writer.emplace(note, os::FileLock::Holds::Note).tryTake(),
                          os::FileLock::State::Taken);
            }
            if (c.readOnly) QFile::setPermissions(g_PthEser, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            {
                const PlainUser plain;
                child<QPushButton>(w, "cmdCrea")->click();
            }
            QFile::setPermissions(g_PthEser,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            if (writer) writer->letGo();
        }
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        const PromptRequest& box = prompts.requests()[0];
        EXPECT_EQ(box.text,
                  QStringLiteral("Impossibile salvare l'istanza %1 e il suo file di traccia "
                                 "istanza_01234567890.txt: %2. L'istanza e il file di traccia già presenti "
                                 "non sono stati modificati.")
                          .arg(instanceFile(), QString::fromUtf8(c.cause)) +
                      (c.said ? QStringLiteral("\nDettaglio: ") + QLatin1String(c.said) : QString()));
        EXPECT_EQ(box.buttons, MsgButtons::OKOnly);
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.title, w->windowTitle());
        EXPECT_EQ(readFile(instanceFile()), instance);
        EXPECT_EQ(readFile(traceFile()), trace);
        EXPECT_EQ(
            QDir(g_PthEser).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral(".istanza_01234567890.xbrl.insieme"),
                         QStringLiteral("istanza_01234567890.txt"),
                         QStringLiteral("istanza_01234567890.xbrl")}));
        EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w, "cmdAnnu")->isEnabled());
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

TEST_P(frmBilXTest, AnnullaAndTheCloseBoxStopTheRun) {
    frmBilX* w = openWindow();
    ASSERT_NE(w, nullptr);
    // "Ann&ulla" pressed at the run's second yield, once the buttons are switched.
    int yields = 0;
    w->run().yield = [&] {
        if (++yields != 2) return;
        EXPECT_FALSE(child<QPushButton>(w, "cmdCrea")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w, "cmdEsci")->isEnabled());
        child<QPushButton>(w, "cmdAnnu")->click();
    };
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Generazione Documento Annullata")});
    EXPECT_FALSE(QFile::exists(instanceFile()));
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdAnnu")->isEnabled());

    // The close box during a run: the run stops, writes nothing, and the window closes.
    prompts.clear();
    yields = 0;
    QPointer<frmBilX> alive(w);
    w->run().yield = [&] {
        if (++yields == 2) w->parentWidget()->close();
    };
    child<QPushButton>(w, "cmdCrea")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_FALSE(QFile::exists(instanceFile()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(menuItem()->isEnabled());
}

} // namespace
} // namespace fer::test
