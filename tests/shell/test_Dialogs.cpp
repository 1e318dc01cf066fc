// The work-date dialog, the configuration dialog and the local archives folder dialog.
#include "ShellFixture.h"

#include "platform/os/BrowseFolder.h"
#include "shell/frmConf.h"
#include "shell/frmOggi.h"
#include "shell/frmPthL.h"
#include "shell/frmWait.h"
#include "support/DiskCallsLog.h"
#include "support/FileDialogCheck.h"
#include "support/OfficeLock.h"
#include "support/SilentPort.h"
#include "support/TestDb.h"
#include "support/WaitWindowProbe.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace fer::test {
namespace {

class DialogsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        CreateMainForm();
        g_dOggi = DateValue(QDate(2025, 3, 10));
    }
    // The server mode fields for the database of `p` on `server`, the password typed twice.
    void fillServer(frmConf& dlg, const db::ConnectionParams& p, const QString& server, const QString& password) {
        dlg.txtFlds(1)->setText(QStringLiteral("/") + p.database + QStringLiteral("/"));
        dlg.txtFlds(2)->setText(QDir(home()).filePath(QStringLiteral("documenti")));
        dlg.txtFlds(5)->setText(p.user);
        dlg.txtFlds(6)->setText(password);
        dlg.txtFlds(7)->setText(password);
        dlg.cmbFlds0()->setEditText(server);
    }
};

TEST_F(DialogsTest, WorkDateConfirmed) {
    struct Case {
        const char* openYear; // the company year open ("" none)
        QDate chosen;
        const char* annc;     // g_Annc afterwards
    } cases[] = {
        {"", QDate(2025, 3, 10), "2025"},     // the date already shown still writes panel and year
        {"", QDate(2024, 12, 31), "2024"},
        {"2025", QDate(2026, 1, 15), "2025"}, // a year is open: it stays the year worked on
    };
    for (const Case& c : cases) {
        g_dOggi = DateValue(QDate(2025, 3, 10));
        g_cDit = *c.openYear ? QStringLiteral("001") : QString();
        g_Annc = QString::fromLatin1(c.openYear);
        MainForm()->setPanelText(8, QString());
        frmOggi dlg(MainForm());
        EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuFileData"))->isEnabled()); // registered while open
        dlg.mvwOggi()->setSelectedDate(c.chosen);
        click(&dlg, QStringLiteral("cmdConf"));
        EXPECT_EQ(g_dOggi.date(), c.chosen);
        EXPECT_EQ(MainForm()->panelText(8), c.chosen.toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(g_Annc, QString::fromLatin1(c.annc));
        EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuFileData"))->isEnabled());
    }
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_F(DialogsTest, WorkDateEsci) {
    {
        // Moved away and back: no question.
        frmOggi dlg(MainForm());
        dlg.show();
        dlg.mvwOggi()->setSelectedDate(QDate(2025, 5, 1));
        dlg.mvwOggi()->setSelectedDate(QDate(2025, 3, 10));
        click(&dlg, QStringLiteral("cmdEsci"));
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(prompts.requests().size(), 0);
    }
    {
        frmOggi dlg(MainForm());
        dlg.show();
        dlg.mvwOggi()->setSelectedDate(QDate(2025, 5, 1));
        prompts.answer(AnsCancel).answer(AnsYes);
        click(&dlg, QStringLiteral("cmdEsci")); // Cancel: stays open, nothing changed
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(g_dOggi.date(), QDate(2025, 3, 10));
        click(&dlg, QStringLiteral("cmdEsci")); // Yes: applied and closed
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(g_dOggi.date(), QDate(2025, 5, 1));
        ASSERT_EQ(prompts.requests().size(), 2);
        EXPECT_EQ(prompts.texts()[0], QStringLiteral("Confermi la nuova data"));
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("LA DATA E' STATA MODIFICATA"));
        EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNoCancel);
    }
    {
        frmOggi dlg(MainForm());
        dlg.show();
        dlg.mvwOggi()->setSelectedDate(QDate(2025, 6, 1));
        click(&dlg, QStringLiteral("cmdAnnu"));
        EXPECT_EQ(g_dOggi.date(), QDate(2025, 5, 1));
    }
}

TEST_F(DialogsTest, ConfigurationDefaultsWithoutAFile) {
    frmConf dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ferlano: Configurazione"));
    EXPECT_TRUE(dlg.optFlds(1)->isChecked());
    EXPECT_EQ(dlg.txtFlds(0)->text(), home());
    EXPECT_EQ(dlg.txtFlds(1)->text(), QStringLiteral("/usr/orve/"));
    EXPECT_EQ(dlg.txtFlds(5)->text(), QStringLiteral("orve"));
    EXPECT_EQ(dlg.txtFlds(6)->text(), QString());
    // Server mode: rows 2 and 6 to 10 editable, row 1 not.
    EXPECT_TRUE(dlg.txtFlds(0)->isReadOnly());
    EXPECT_FALSE(dlg.txtFlds(1)->isReadOnly());
    EXPECT_FALSE(dlg.txtFlds(7)->isReadOnly());
    EXPECT_TRUE(dlg.cmbFlds0()->isEnabled());
    EXPECT_EQ(dlg.chkFlds0()->checkState(), Qt::Unchecked);
    click(&dlg, QStringLiteral("optFlds(0)"));
    EXPECT_EQ(dlg.mode(), QStringLiteral("0"));
    EXPECT_FALSE(dlg.txtFlds(0)->isReadOnly());
    EXPECT_TRUE(dlg.txtFlds(5)->isReadOnly());
    EXPECT_FALSE(dlg.cmbFlds0()->isEnabled());
    EXPECT_EQ(dlg.chkFlds0()->checkState(), Qt::PartiallyChecked);
}

TEST_F(DialogsTest, ConfigurationFieldsAndBrowse) {
    frmConf dlg;
    dlg.txtFlds(1)->setText(QStringLiteral("orve"));
    Q_EMIT dlg.txtFlds(1)->editingFinished();
    EXPECT_EQ(dlg.txtFlds(1)->text(), QStringLiteral("/orve/"));
    dlg.txtFlds(1)->setText(QStringLiteral("  "));
    Q_EMIT dlg.txtFlds(1)->editingFinished();
    EXPECT_EQ(dlg.txtFlds(1)->text(), QStringLiteral("  "));

    QString answer = QStringLiteral("/srv/documenti");
    os::setBrowseFolderHook([&](const QString&, const QString&) { return answer; });
    click(&dlg, QStringLiteral("cmdExplore(1)"));
    EXPECT_EQ(dlg.txtFlds(2)->text(), QStringLiteral("/srv/documenti"));
    answer.clear(); // cancelled: the field keeps its folder
    click(&dlg, QStringLiteral("cmdExplore(1)"));
    EXPECT_EQ(dlg.txtFlds(2)->text(), QStringLiteral("/srv/documenti"));
    os::setBrowseFolderHook(nullptr);

    dlg.txtFlds(6)->setText(QStringLiteral("a"));
    dlg.txtFlds(7)->setText(QStringLiteral("b"));
    click(&dlg, QStringLiteral("cmdConf"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Le password inserite non coincidono!"));
    EXPECT_FALSE(dlg.Ok);
}

// The folder dialog of the configuration: the program's file dialog, in Italian with its
// columns whole.
TEST_F(DialogsTest, TheFolderDialogSpeaksItalian) {
    const QString folder = QDir(home()).filePath(QStringLiteral("documenti dello studio"));
    ASSERT_TRUE(QDir().mkpath(folder));
    frmConf dlg;
    dlg.txtFlds(2)->setText(home());
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), dlg.windowTitle());
        expectItalianFileDialog(files, QFileInfo(folder));
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(folder).fileName());
        QMetaObject::invokeMethod(files, "accept");
    });
    click(&dlg, QStringLiteral("cmdExplore(1)"));
    EXPECT_EQ(driver.unexpected, QStringList());
    EXPECT_EQ(dlg.txtFlds(2)->text(), folder);
}

TEST_F(DialogsTest, ConfigurationSavedOnlyAfterTheConnectionWorks) {
    FER_ARCHIVES(a, Backend::SQLite);
    frmConf dlg;
    click(&dlg, QStringLiteral("optFlds(0)"));
    dlg.txtFlds(0)->setText(QDir(home()).filePath(QStringLiteral("manca")));
    dlg.txtFlds(2)->setText(QDir(home()).filePath(QStringLiteral("documenti")));
    dlg.txtFlds(3)->setText(QStringLiteral("Studio Bianchi"));
    dlg.txtFlds(4)->setText(QStringLiteral("Lodi"));
    click(&dlg, QStringLiteral("cmdConf"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("I parametri per la connessione sono errati.")));
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Critical);
    EXPECT_FALSE(QFile::exists(CfgPath()));
    EXPECT_FALSE(dlg.Ok);

    dlg.txtFlds(0)->setText(a.folder());
    click(&dlg, QStringLiteral("cmdConf"));
    EXPECT_TRUE(dlg.Ok);
    const QStringList lines = cfgLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("0"));
    EXPECT_EQ(lines[1], a.folder());
    EXPECT_EQ(lines[7], QString()); // local mode: the grey box is no tick
    EXPECT_EQ(g_PthLoca, a.folder());
    EXPECT_EQ(g_DittCitt, QStringLiteral("Studio Bianchi - Lodi"));
    EXPECT_TRUE(QDir(g_PthDocu).exists());
}

// Ferlano.CFG written in the place of a symbolic link that stands where it goes: the link is
// replaced by the file, its target (elsewhere) stays as it was; and the file is on the disk
// (synced, then named, then its folder synced) before the dialog is done.
TEST_F(DialogsTest, AConfigurationConfirmedReplacesALinkInItsPlace) {
    FER_ARCHIVES(a, Backend::SQLite);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("Ferlano.CFG"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("altrove\n");
    }
    ASSERT_TRUE(QFile::link(target, CfgPath()));
    frmConf dlg;
    click(&dlg, QStringLiteral("optFlds(0)"));
    dlg.txtFlds(0)->setText(a.folder());
    dlg.txtFlds(2)->setText(QDir(home()).filePath(QStringLiteral("documenti")));
    DiskCallsLog disk;
    click(&dlg, QStringLiteral("cmdConf"));
    EXPECT_TRUE(dlg.Ok);
    EXPECT_TRUE(disk.writtenDurably(CfgPath()));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("altrove\n"));
    EXPECT_FALSE(QFileInfo(CfgPath()).isSymLink());
    EXPECT_EQ(cfgLines().value(1), a.folder());
}

// Ferlano.CFG with the disk failing at each call of its writing: a failed sync of its
// temporary or a failed rename leaves the old file and is told as a write that failed (the
// dialog stays open, the configuration as it was); a failed sync of its folder comes after the
// rename: the file is in place, and the box says so and what could not be made sure (the
// dialog is confirmed). The cause in Italian, the system's words on a detail line.
TEST_F(DialogsTest, AConfigurationWrittenWithTheDiskFailingSaysWhatTheFileHolds) {
    FER_ARCHIVES(a, Backend::SQLite);
    const QStringList before{"1", "", "/orve/", "/docs", "Studio", "Pavia", "mario", "", "db1:5433"};
    const struct Case {
        const char* failing; // the call that fails: its line starts so
        int error;
        bool inPlace;
        const char* cause;
        const char* said;
    } cases[] = {
        {"sync ", EIO, false, "il disco ha dato un errore", "Input/output error"},
        {"sync ", ENOSPC, false, "il disco è pieno", "No space left on device"},
        {"rename ", EISDIR, false, "al posto del file c'è una cartella", "Is a directory"},
        {"folder ", EIO, true, "il disco ha dato un errore", "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + c.cause);
        writeCfg(before);
        prompts.clear();
        frmConf dlg;
        click(&dlg, QStringLiteral("optFlds(0)"));
        dlg.txtFlds(0)->setText(a.folder());
        dlg.txtFlds(2)->setText(QDir(home()).filePath(QStringLiteral("documenti")));
        {
            DiskCallsLog disk;
            disk.failWhen([&c](const QString& line) { return line.startsWith(QLatin1String(c.failing)); }, c.error);
            click(&dlg, QStringLiteral("cmdConf"));
        }
        const QString cause = QString::fromUtf8(c.cause), detail = QStringLiteral("\nDettaglio: ") + QString::fromUtf8(c.said);
        if (c.inPlace) {
            EXPECT_TRUE(dlg.Ok);
            EXPECT_EQ(cfgLines().mid(0, 2), (QStringList{QStringLiteral("0"), a.folder()}));
            EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il file di configurazione %1 è stato scritto, ma il disco "
                                                                  "non ha confermato di averlo registrato (%2): "
                                                                  "un'interruzione di corrente potrebbe annullarne la "
                                                                  "scrittura.")
                                                           .arg(CfgPath(), cause) +
                                                       detail});
        } else {
            EXPECT_FALSE(dlg.Ok);
            EXPECT_EQ(cfgLines(), before);
            EXPECT_EQ(prompts.texts(),
                      QStringList{QStringLiteral("Impossibile scrivere il file di configurazione %1: %2.").arg(CfgPath(), cause) +
                                  detail});
        }
        EXPECT_EQ(QDir(home()).entryList({QStringLiteral("Ferlano.CFG.*")}, QDir::Files | QDir::Hidden), QStringList());
    }
}

// Ferlano.CFG open in LibreOffice, or write-protected: the configuration confirmed asks before
// replacing it ("No", the answer offered, keeps the file and the dialog open) or says why it
// cannot (the file and the dialog as they were); "Sì" replaces it and says so.
TEST_F(DialogsTest, AConfigurationOpenOrWriteProtectedIsNotReplacedSilently) {
    FER_ARCHIVES(a, Backend::SQLite);
    const QStringList before{"1", "", "/orve/", "/docs", "Studio", "Pavia", "mario", "", "db1:5433"};
    const QString question = heldQuestion(CfgPath(), false), replaced = replacedWhileHeld(QStringLiteral("Ferlano.CFG"), false);
    const struct Case {
        const char* name;
        bool open, writeProtected;
        MsgAnswer answer;
        bool replaced;
    } cases[] = {
        {"open, kept", true, false, AnsNo, false},
        {"open, replaced", true, false, AnsYes, true},
        {"write-protected", false, true, AnsOK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::chmod(QFile::encodeName(CfgPath()).constData(), 0644);
        writeCfg(before);
        QFile::remove(os::officeLockPath(CfgPath()));
        if (c.open) ASSERT_TRUE(writeOfficeLock(CfgPath()));
        const QString detail = c.writeProtected ? writeProtect(CfgPath()) : QString();
        prompts.clear();
        prompts.answer(c.answer);
        if (c.replaced) prompts.answer(AnsOK);
        frmConf dlg;
        click(&dlg, QStringLiteral("optFlds(0)"));
        dlg.txtFlds(0)->setText(a.folder());
        dlg.txtFlds(2)->setText(QDir(home()).filePath(QStringLiteral("documenti")));
        click(&dlg, QStringLiteral("cmdConf"));
        EXPECT_EQ(dlg.Ok, c.replaced);
        EXPECT_EQ(cfgLines().mid(0, 2), (c.replaced ? QStringList{QStringLiteral("0"), a.folder()} : before.mid(0, 2)));
        EXPECT_EQ(prompts.texts(), (c.writeProtected ? QStringList{refusedReadOnly(CfgPath(), detail, false)}
                                    : c.replaced     ? QStringList{question, replaced}
                                                     : QStringList{question}));
        EXPECT_EQ(prompts.requests().value(0).title, dlg.windowTitle());
        EXPECT_EQ(prompts.pending(), 0);
    }
    ::chmod(QFile::encodeName(CfgPath()).constData(), 0644);
}

TEST_F(DialogsTest, RememberedPasswordGoesToTheKeyringOrIsToldNotKept) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    const db::ConnectionParams p = a.commonParams();
    for (bool available : {true, false}) {
        keyring.available = available;
        prompts.clear();
        frmConf dlg;
        fillServer(dlg, p, p.host + QStringLiteral(":") + QString::number(p.port), QStringLiteral("segreta"));
        dlg.chkFlds0()->setCheckState(Qt::Checked);
        click(&dlg, QStringLiteral("cmdConf"));
        EXPECT_TRUE(dlg.Ok);
        EXPECT_EQ(cfgLines()[7].startsWith(QLatin1String(kCfgKeyringMarker)), available) << cfgLines()[7].toStdString();
        if (!available) {
            EXPECT_EQ(cfgLines()[7], QString());
        }
        EXPECT_EQ(cfgLines()[8], p.host + QStringLiteral(":") + QString::number(p.port));
        EXPECT_EQ(g_Password, available ? QStringLiteral("segreta") : QString());
        EXPECT_EQ(prompts.requests().size(), available ? 0 : 1);

        // Loaded again: the password comes back from the keyring, the box is cleared, and
        // confirming without ticking it forgets the password.
        frmConf again;
        EXPECT_EQ(again.txtFlds(6)->text(), available ? QStringLiteral("segreta") : QString());
        EXPECT_EQ(again.chkFlds0()->checkState(), Qt::Unchecked);
        EXPECT_EQ(again.cmbFlds0()->currentText(), cfgLines()[8]);
    }
}

// "Memorizza la password": one click ticks it, the next clears it; the grey state is the
// dialog's own (local mode).
TEST_F(DialogsTest, RememberPasswordTicksWithOneClick) {
    frmConf dlg; // no file: server mode
    dlg.show();
    QCheckBox* box = dlg.chkFlds0();
    const QPoint onTheBox(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2, box->height() / 2);
    for (Qt::CheckState expected : {Qt::Checked, Qt::Unchecked, Qt::Checked}) {
        QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
        EXPECT_EQ(box->checkState(), expected);
    }
    click(&dlg, QStringLiteral("optFlds(0)"));
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(box->isEnabled());
    click(&dlg, QStringLiteral("optFlds(1)"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(dlg.lblHelp()->text(), QString());
    // A desktop without a keyring is told as the box is ticked, not after a wait at the confirm.
    keyring.available = false;
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(dlg.lblHelp()->text(), QString());
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(
        dlg.lblHelp()->text(),
        QStringLiteral("Nessun portachiavi del desktop attivo: la password sarà chiesta a ogni accesso."));
}

// The help line follows the focus: what the "Server:" field takes, and, with a password
// stored, that confirming without the tick forgets it.
TEST_F(DialogsTest, HelpLineOfTheServerAndOfAStoredPassword) {
    writeCfg({"1", "", "/orve/", "/docs", "Studio", "Pavia", "mario", "segreta", "db1:5433"});
    frmConf dlg;
    auto focus = [&](QWidget* w) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(w, &in);
        return dlg.lblHelp()->text();
    };
    EXPECT_EQ(dlg.lblHelp()->text(), QStringLiteral("Senza la spunta, confermando si dimentica la password memorizzata."));
    const QString server = focus(dlg.cmbFlds0());
    for (const char* piece : {"host[:porta]", "5432", "pg_service.conf"})
        EXPECT_TRUE(server.contains(QString::fromLatin1(piece))) << server.toStdString();
    for (QWidget* other : {static_cast<QWidget*>(dlg.txtFlds(2)), static_cast<QWidget*>(dlg.chkFlds0()),
                           static_cast<QWidget*>(dlg.txtFlds(6))})
        EXPECT_EQ(focus(other), RememberPasswordHelp());
    // No password stored: nothing to say but what the server field takes.
    writeCfg({"1", "", "/orve/", "/docs", "Studio", "Pavia", "mario", "", "db1:5433"});
    frmConf fresh;
    EXPECT_EQ(fresh.lblHelp()->text(), QString());
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(fresh.chkFlds0(), &in);
    EXPECT_EQ(fresh.lblHelp()->text(), QString());
}

// The connection's test tells a server that does not answer from settings that are wrong. A
// server that does not answer, whatever ends the test (nothing listens at the address, or
// libpq's own connection time-out on a port that takes the link and never answers), is said
// as such: one box, no word of wrong settings. What the server refuses of the settings (a
// login or a database it does not know) says that the settings are wrong, and why. In
// Italian, the driver's text after it; nothing is written.
TEST_F(DialogsTest, TheConnectionTestTellsASilentServerFromWrongSettings) {
    FER_ARCHIVES(a, Backend::PostgreSQL);
    const db::ConnectionParams p = a.commonParams();
    const SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    const QString at = p.host + QStringLiteral(":") + QString::number(p.port);
    const QString wrongPort = p.host + QStringLiteral(":") + QString::number(p.port + 1);
    const QString wrong = QStringLiteral("I parametri per la connessione sono errati.");
    const struct Case {
        const char* name;
        QString server, database, user;
        QStringList said; // the box's lines, the driver's detail left out
        const char* detail;
        MsgIcon icon;
    } cases[] = {
        {"nothing listens at the address", wrongPort, p.database, p.user,
         {QStringLiteral("Il server non risponde all'indirizzo ") + wrongPort + QLatin1Char('.')},
         "No such file or directory", MsgIcon::Information},
        {"libpq's own time-out", silent.server(), p.database, p.user,
         {QStringLiteral("Il server non risponde all'indirizzo ") + silent.server() + QLatin1Char('.')},
         "timeout expired", MsgIcon::Information},
        {"a login the server does not know", at, p.database, QStringLiteral("nessuno_tale"),
         {wrong, QString(), QStringLiteral("L'utente «nessuno_tale» non esiste sul server %1.").arg(at)},
         "does not exist", MsgIcon::Critical},
        {"a database the server does not have", at, QStringLiteral("nessun_archivio"), p.user,
         {wrong, QString(), QStringLiteral("Il database «nessun_archivio» non esiste sul server %1.").arg(at)},
         "does not exist", MsgIcon::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        db::ConnectionParams values = p;
        values.database = c.database;
        values.user = c.user;
        frmConf dlg;
        fillServer(dlg, values, c.server, QStringLiteral("x"));
        click(&dlg, QStringLiteral("cmdConf"));
        EXPECT_FALSE(dlg.Ok);
        EXPECT_FALSE(QFile::exists(CfgPath()));
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        const QStringList lines = prompts.texts()[0].split(QRegularExpression(QStringLiteral("\r?\n")));
        ASSERT_EQ(lines.size(), c.said.size() + 1) << prompts.texts()[0].toStdString();
        EXPECT_EQ(lines.mid(0, c.said.size()), c.said);
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Dettaglio: ")) && lines.last().contains(QLatin1String(c.detail)))
            << lines.last().toStdString();
        EXPECT_EQ(prompts.requests()[0].icon, c.icon);
    }
}

// The connection's test on a server that takes the link and never answers: its wait says
// that nothing in the archives changes, and "Annulla" ends it with one box that tells the
// server did not answer, not that the values are wrong; nothing is written.
TEST_F(DialogsTest, ServerConnectionTestGivenUpSaysTheServerDidNotAnswer) {
    const SilentPort port;
    ASSERT_GT(port.port(), 0);
    db::ConnectionParams p;
    p.database = QStringLiteral("studio");
    p.user = QStringLiteral("ferlano");
    frmConf dlg;
    fillServer(dlg, p, port.server(), QStringLiteral("x"));
    QString help;
    WaitWindowProbe probe([&](LockWaitWindow* w) {
        help = w->lblHelp()->text();
        WaitWindowProbe::giveUp(w);
    });
    click(&dlg, QStringLiteral("cmdConf"));
    EXPECT_TRUE(probe.answered);
    EXPECT_EQ(help, QStringLiteral("L'operazione prosegue appena il server risponde. Annulla vi rinuncia: negli "
                                   "archivi non cambia nulla."));
    EXPECT_FALSE(dlg.Ok);
    EXPECT_FALSE(QFile::exists(CfgPath()));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0],
              QStringLiteral("Il server non risponde all'indirizzo %1: la connessione è stata annullata.").arg(port.server()));
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Information);
}

TEST_F(DialogsTest, LocalArchivesFolderNeedsItsMarkerFile) {
    FER_ARCHIVES(a, Backend::SQLite);
    writeCfg({"0", "/vecchia", "/orve/", "/docs", "Studio", "Pavia", "mario", "", "db1:5433"});
    ApplyCfg(CfgFromLines(cfgLines(), CfgValues{}, CfgPath()));
    QDir(home()).mkdir(QStringLiteral("senza"));
    {
        frmPthL dlg;
        dlg.Flnm = QStringLiteral("ANADIT");
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ferlano: Localizzazione archivi locali."));
        EXPECT_EQ(dlg.folder(), home()); // the folder in use is missing: the program folder
        dlg.setFolder(QDir(home()).filePath(QStringLiteral("senza")));
        click(&dlg, QStringLiteral("cmdConf"));
        ASSERT_EQ(prompts.requests().size(), 1);
        EXPECT_EQ(prompts.texts()[0], QStringLiteral("File non trovato (") + home() + QStringLiteral("/senza/ANADIT)."));
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Percorso archivi locali."));
        click(&dlg, QStringLiteral("cmdAnnu"));
        EXPECT_FALSE(dlg.Find);
        EXPECT_EQ(g_PthLoca, QStringLiteral("/vecchia"));
    }
    frmPthL dlg;
    dlg.Flnm = QStringLiteral("ANADIT");
    dlg.setFolder(a.folder());
    click(&dlg, QStringLiteral("cmdConf"));
    EXPECT_TRUE(dlg.Find);
    EXPECT_EQ(g_PthLoca, a.folder());
    const QStringList lines = cfgLines();
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[1], a.folder());
    EXPECT_EQ(lines[8], QStringLiteral("db1:5433")); // the server name is kept
}

// The folder tree opens on the folder in use, scrolled so that it shows.
TEST_F(DialogsTest, LocalArchivesFolderTreeShowsTheFolderInUse) {
    QDir h(home());
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(h.mkpath(QStringLiteral("elenco/c%1").arg(i, 2, 10, QLatin1Char('0'))));
    const QString deep = h.filePath(QStringLiteral("elenco/c55"));
    g_PthLoca = deep;
    frmPthL dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* tree = dlg.findChild<QTreeView*>(QStringLiteral("Dir1(0)"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(dlg.folder(), deep);
    QTRY_VERIFY_WITH_TIMEOUT(tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()).center()), 5000);
}

// Reached from its menu item, the folder tree opens on the folder in use and stays on it
// while it reads the folders around it and takes its size: folders that come to the tree
// before the chosen one once it has opened (as on a slow disk), and a window made smaller
// by the desktop, leave the chosen folder in view.
TEST_F(DialogsTest, LocalArchivesFolderTreeOpensOnTheFolderInUseFromTheMenu) {
    // Away from the temporary folder, which other programs change all the time.
    QTemporaryDir place(QDir::current().filePath(QStringLiteral("cartelle-XXXXXX")));
    ASSERT_TRUE(place.isValid());
    QDir h(place.path());
    const QString deep = h.filePath(QStringLiteral("elenco/m30/scelta"));
    ASSERT_TRUE(h.mkpath(deep));
    g_PthLoca = deep;
    frmMain* m = MainForm();
    m->item(QStringLiteral("mnuFile"))->setEnabled(true);
    m->item(QStringLiteral("mnuFilePthL"))->setEnabled(true);
    m->show();
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        auto* tree = d->findChild<QTreeView*>(QStringLiteral("Dir1(0)"));
        ASSERT_NE(tree, nullptr);
        QAbstractItemModel* model = tree->model();
        // Until the tree has read what it shows: nothing more added or sorted for a while.
        const auto settle = [model] {
            QElapsedTimer quiet, all;
            quiet.start();
            all.start();
            const auto moved = [&quiet] { quiet.restart(); };
            const QMetaObject::Connection c[] = {
                QObject::connect(model, &QAbstractItemModel::rowsInserted, moved),
                QObject::connect(model, &QAbstractItemModel::layoutChanged, moved)};
            while (quiet.elapsed() < 700 && all.elapsed() < 5000) QTest::qWait(20);
            for (const auto& k : c) QObject::disconnect(k);
        };
        settle();
        const auto inView = [tree] {
            const QRect shown = tree->visualRect(tree->currentIndex());
            return tree->viewport()->rect().contains(shown);
        };
        EXPECT_EQ(qobject_cast<frmPthL*>(d)->folder(), deep);
        EXPECT_TRUE(inView());
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(h.mkpath(QStringLiteral("elenco/m30/a%1").arg(i, 2, 10, QLatin1Char('0'))));
        settle();
        // The desktop gives the window its own size once it has placed it: the folder shown
        // half way down the tree would be below its end.
        const int row = tree->visualRect(tree->currentIndex()).y();
        d->resize(d->width(), d->height() - (tree->viewport()->height() - row) - 2 * tree->visualRect(tree->currentIndex()).height());
        ASSERT_LT(tree->viewport()->height(), row) << "the window did not take the size";
        settle();
        EXPECT_EQ(qobject_cast<frmPthL*>(d)->folder(), deep);
        EXPECT_TRUE(inView()) << "the folder in use at " << tree->visualRect(tree->currentIndex()).y()
                              << " in a tree " << tree->viewport()->height() << " high";
        d->reject();
    });
    m->item(QStringLiteral("mnuFilePthL"))->trigger();
    EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmPthL")});
    EXPECT_TRUE(driver.unexpected.isEmpty());
}

// The help bands hold a line of text; the definition's progress leaves the dialog's size.
TEST_F(DialogsTest, HelpBandsHoldALineAndButtonsKeepTheirMargin) {
    frmOggi oggi;
    oggi.show();
    const auto* band = oggi.findChild<QLabel*>(QStringLiteral("lblHelp"));
    EXPECT_GE(band->height(), band->fontMetrics().height());
    frmConf conf;
    conf.show();
    QApplication::processEvents();
    const auto* annu = conf.findChild<QWidget*>(QStringLiteral("cmdAnnu"));
    EXPECT_LT(annu->mapTo(&conf, QPoint(annu->width(), 0)).x(), conf.width() - 4);
}

TEST(WaitWindowTest, PlaysTheAnimationOfTheProgramFolder) {
    // The test run's copy of the build's program folder (FERLANO_HOME as the test run sets it).
    frmWait w;
    EXPECT_TRUE(w.movie()->isValid());
    EXPECT_GT(w.movie()->frameCount(), 1);
    EXPECT_EQ(w.Label1()->text(), QStringLiteral("Attendi per favore ..."));
    w.setPhase(QStringLiteral("Aggiornamento tassonomia in corso..."));
    EXPECT_EQ(w.Label2()->text(), QStringLiteral("Aggiornamento tassonomia in corso..."));
}

} // namespace
} // namespace fer::test
