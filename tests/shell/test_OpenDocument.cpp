// Showing a document to the user: the one road every window takes (the desktop's opener,
// told in the same words when it has no program for the document), the XBRL viewer that
// finds no browser, and the read-only copies kept in a folder of the user's own and removed
// once their run has ended.
#include "ShellFixture.h"

#include "platform/doc/Document.h"
#include "platform/os/ReadOnlyCopy.h"
#include "shell/frmMain.h"
#include "shell/lbShellEx.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QStatusBar>
#include <QSysInfo>
#include <QUrl>

#include <sys/stat.h>

namespace fer::test {
namespace {

class OpenDocumentTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The user's cache folder of this test.
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
        document = QDir(home()).filePath(QStringLiteral("Bilancio.docx"));
        doc::Document d = doc::Document::blank();
        d.selection().typeText(QStringLiteral("Bilancio da leggere"));
        d.saveAs(document);
    }
    void TearDown() override {
        qputenv("XDG_CACHE_HOME", m_oldCache);
        ShellTest::TearDown();
    }
    // The files below the read-only copies' folder.
    QStringList copies() const {
        QStringList out;
        QDirIterator it(QDir(m_cache.path()).filePath(QStringLiteral("ferlano/lettura")), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(QLatin1String(".docx"))) out << f;
        }
        return out;
    }
    static mode_t mode(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }
    QString noProgram(const QString& path, const char* kind) const {
        return QStringLiteral("Non è stato possibile aprire il documento ") + path + QStringLiteral(": manca un programma per i documenti ") +
               QString::fromUtf8(kind) + QLatin1Char('.');
    }

    QString document;
    QTemporaryDir m_cache;
    QByteArray m_oldCache;
};

// The desktop's opener is xdg-open: missing, without a program for the document, or
// showing it. Read-only copies are made for it and removed when nothing showed them.
TEST_F(OpenDocumentTest, NoProgramIsToldTheSameWayEverywhere) {
    const QString title = QStringLiteral("Ferlano: Creazione Documenti.");
    const QString message = noProgram(document, ".docx (ad esempio LibreOffice Writer)");
    struct Case {
        const char* name;
        const char* opener; // nullptr: none on the PATH
        bool readOnly;
        bool shown;
    } cases[] = {
        {"no opener on the computer", nullptr, true, false},
        {"the opener has no program for .docx", "exit 3\n", true, false},
        {"the opener has no program, the document itself", "exit 4\n", false, false},
        {"the opener shows it", "exit 0\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrograms bin(true);
        if (c.opener) bin.addRecorder(QStringLiteral("xdg-open"), c.opener);
        prompts.clear();
        if (!c.shown) prompts.answer(AnsOK);
        EXPECT_EQ(ApriDocumento(document, c.readOnly, title), c.shown);
        EXPECT_EQ(prompts.texts(), c.shown ? QStringList() : QStringList{message});
        if (!c.shown) {
            EXPECT_EQ(prompts.requests().value(0).title, title);
            EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Exclamation);
        }
        const QStringList opened = bin.args(QStringLiteral("xdg-open"));
        if (c.opener) {
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0] == document, !c.readOnly);
        }
        // A copy stays only while something shows it.
        EXPECT_EQ(copies().size(), c.shown && c.readOnly ? 1 : 0) << copies().join(u' ').toStdString();
        if (c.shown) {
            EXPECT_EQ(copies().value(0), opened.value(0));
            EXPECT_EQ(mode(opened.value(0)), mode_t(0400));
        }
    }
    EXPECT_EQ(prompts.unexpected(), 0);
    {
        SCOPED_TRACE("an opener that takes its time: the wait pointer and what is going on");
        FakePrograms bin(true);
        bin.addRecorder(QStringLiteral("xdg-open"), "/usr/bin/sleep 0.3\nexit 0\n");
        // Shown in the main window's third panel, the version's, as wide as the window allows.
        frmMain* main = CreateMainForm();
        main->resize(1800, 600);
        main->show();
        QCoreApplication::processEvents();
        auto* panel = main->statusBar()->findChild<QLabel*>(QStringLiteral("Panel3"));
        const QString version = panel->text();
        WaitWatch watch([panel] { return panel->text(); });
        EXPECT_TRUE(ApriDocumento(document, false, title));
        EXPECT_TRUE(watch.waitPointer);
        EXPECT_EQ(watch.lines, QStringList{QStringLiteral("Apertura del documento ") + document + QStringLiteral(" ...")});
        EXPECT_EQ(panel->text(), version);
    }
    // Gone, unreadable: said as such.
    EXPECT_EQ(MsgApriDocumento(QStringLiteral("/x/comm0001.docx"), 2),
              QStringLiteral("Non è stato possibile aprire il documento /x/comm0001.docx: il file non esiste."));
}

// "XBRL > Visualizza Istanza" with the viewer shipped with the program: without a browser
// and without an opener it says so as any document; with an opener it hands it the instance.
TEST_F(OpenDocumentTest, TheXbrlViewerWithoutABrowser) {
    const QString viewer = QDir(home()).filePath(QStringLiteral("ic_xbrl"));
    QDir().mkpath(viewer);
    ASSERT_TRUE(QFile::copy(QDir(QString::fromLocal8Bit(m_oldHome)).filePath(QStringLiteral("ic_xbrl/ic_xbrl")),
                            QDir(viewer).filePath(QStringLiteral("ic_xbrl"))));
    g_PthEser = home();
    g_PIva = QStringLiteral("01234567890");
    const QString instance = QDir(home()).filePath(QStringLiteral("istanza_01234567890.xbrl"));
    QFile(instance).open(QIODevice::WriteOnly);
    frmMain* main = CreateMainForm();
    {
        // A dispatcher that finds no browser behind it does not count as one.
        FakePrograms bin(true);
        bin.add(QStringLiteral("sensible-browser"), "echo \"Couldn't find a suitable web browser!\" >&2\nexit 1\n");
        prompts.answer(AnsOK);
        main->item(QStringLiteral("mnuBilaXbrlOpen"))->trigger();
        EXPECT_EQ(prompts.texts(), QStringList{noProgram(instance, ".xbrl (ad esempio un browser come Firefox)")});
        EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Visualizza Istanza."));
    }
    {
        FakePrograms bin(true);
        bin.addRecorder(QStringLiteral("xdg-open"));
        prompts.clear();
        main->item(QStringLiteral("mnuBilaXbrlOpen"))->trigger();
        EXPECT_EQ(prompts.texts(), QStringList());
        EXPECT_EQ(bin.args(QStringLiteral("xdg-open")), QStringList{QUrl::fromLocalFile(instance).toString()});
    }
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The copies stand in the user's own folder (0700); the next start removes those of the
// runs that ended (normally or not) and the user's own that earlier versions left readable
// by everyone in the shared temporary folder, never a live run's.
TEST_F(OpenDocumentTest, ReadOnlyCopiesAreTheUsersOwnAndGoAtTheNextStart) {
    const QString mine = os::readOnlyCopy(document);
    const QString base = os::readOnlyFolder();
    EXPECT_TRUE(mine.startsWith(base + QLatin1Char('/')));
    EXPECT_EQ(mode(base), mode_t(0700));
    EXPECT_EQ(mode(mine), mode_t(0400));
    EXPECT_EQ(doc::Document::open(mine, true).text(), QStringLiteral("Bilancio da leggere"));
    for (QString dir = QFileInfo(mine).absolutePath(); dir != base; dir = QFileInfo(dir).absolutePath())
        EXPECT_EQ(mode(dir), mode_t(0700)) << dir.toStdString();

    // A run that ended normally (no lock left), one that was killed (its lock names a process
    // that is gone), one that still runs (its lock held).
    auto run = [&](const QString& name) {
        const QString copy = QDir(base).filePath(name + QStringLiteral("/1/Bilancio.docx"));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile::copy(document, copy);
        QFile::setPermissions(copy, QFileDevice::ReadOwner);
        return copy;
    };
    const QString ended = run(QStringLiteral("101-1"));
    const QString killed = run(QStringLiteral("102-1"));
    const QString live = run(QStringLiteral("103-1"));
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    {
        QFile lock(QDir(base).filePath(QStringLiteral("102-1.lock")));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(gonePid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                   QSysInfo::bootUniqueId() + '\n');
    }
    QLockFile held(QDir(base).filePath(QStringLiteral("103-1.lock")));
    ASSERT_TRUE(held.tryLock(0));
    // What an earlier version left in the shared temporary folder.
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QString shared = QDir(tmp.path()).filePath(QStringLiteral("ferlano-lettura/1700000000000/BilanInv.docx"));
    QDir().mkpath(QFileInfo(shared).absolutePath());
    QFile::copy(document, shared);
    QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    os::removeStaleReadOnlyCopies();
    qputenv("TMPDIR", oldTmp);
    EXPECT_FALSE(QFile::exists(ended));
    EXPECT_FALSE(QFile::exists(killed));
    EXPECT_FALSE(QFile::exists(QDir(base).filePath(QStringLiteral("102-1.lock"))));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(mine)) << "this run's copies stay while it runs";
    EXPECT_FALSE(QFile::exists(shared));
    EXPECT_FALSE(QFileInfo::exists(QDir(tmp.path()).filePath(QStringLiteral("ferlano-lettura"))));
}

} // namespace
} // namespace fer::test
