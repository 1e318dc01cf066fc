/*
 * Prepares real archives for each company-year test and drives the program's modal dialogs over
 * them. newArchives records the backend and builds the archives that companyDb and onCompany read
 * later, so one of the use functions must come first. useSample fills them and points the run-time
 * configuration there, while useArchives hands over empty ones as the open connections. Dialog
 * answers are queued before the call that shows the dialogs.
 */
#include "CompanyFixture.h"

#include "generator/Sample.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/edtCampo.h"
#include "shell/ConnParams.h"
#include "shell/frmADit.h"
#include "shell/Register.h"
#include "shell/spComDit.h"
#include "shell/spInizio.h"

namespace fer::test {

void CompanyTest::SetUp() {
    ShellTest::SetUp();
    // The program folder of the test holds the build's NOTA.CFG and company template.
    const QDir build(QString::fromLocal8Bit(m_oldHome));
    for (const char* f : {"NOTA.CFG", "ditt000.db"})
        QFile::copy(build.filePath(QString::fromLatin1(f)), QDir(home()).filePath(QString::fromLatin1(f)));
    RegisterShell();
}

void CompanyTest::TearDown() {
    // Undoes the 4 seconds of signInThrough; the setting is static and would carry over into the
    // next test.
    db::Connection::setLinkTimeout(0);
    ShellRoutines::setTipoRicl(nullptr);
    ShellTest::TearDown();
    m_archives.reset();
}

QStringList CompanyTest::signInThrough(const QString& server, const QString& code, const QString& year) {
    db::Connection::setLinkTimeout(4);
    // Reuses the g_PthServ and g_Login that useSample left, so the sample must be in place; only
    // the address changes.
    writeCfg({"1", "", g_PthServ, documents(), "Studio", "Pavia", g_Login, "", server});
    g_cnComu.reset();
    return StartSignedIn(QStringLiteral("x"), code, year);
}

QString CompanyTest::documents() const { return QDir(home()).filePath(QStringLiteral("documenti")); }

bool CompanyTest::newArchives(Backend backend) {
    m_backend = backend;
    m_archives = std::make_unique<Archives>(backend);
    if (!m_archives->ready()) m_skip = m_archives->skipReason();
    return m_archives->ready();
}

bool CompanyTest::useSample(Backend backend) {
    if (!newArchives(backend)) return false;
    // Closes both connections first, so that neither holds the archives while the sample is
    // written over them.
    m_archives->comunePtr().reset();
    m_archives->dittaPtr().reset();
    CfgValues cfg;
    cfg.PthDocu = documents();
    cfg.Login = QStringLiteral("ferlano");
    if (backend == Backend::SQLite) {
        sample::writeLocalArchives(m_archives->folder());
        cfg.Modo = QStringLiteral("0");
        cfg.PthLoca = m_archives->folder();
    } else {
        const db::ConnectionParams p = m_archives->commonParams();
        sample::writeServerArchives(p, sample::Existing::Replace);
        cfg.Modo = QStringLiteral("1");
        // Database "prova" on localhost port 5432 becomes PthServ "/prova/" and Server
        // "localhost:5432".
        cfg.PthServ = QStringLiteral("/") + p.database + QStringLiteral("/");
        cfg.Server = p.host + QStringLiteral(":") + QString::number(p.port);
        cfg.Login = p.user;
        cfg.Password = QStringLiteral("x");
    }
    ApplyCfg(cfg);
    g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
    // Gives the server's login its user row, with 001 as the company the chooser highlights first.
    if (backend == Backend::PostgreSQL)
        g_cnComu->execute(QStringLiteral("INSERT INTO utenti (nome, ditta, livello, porta) VALUES (?, '001', 0, '')"),
                          {g_Login});
    return true;
}

bool CompanyTest::useArchives(Backend backend) {
    if (!newArchives(backend)) return false;
    // Ownership passes to the globals; m_archives stays alive for its parameters.
    g_cnComu = std::move(m_archives->comunePtr());
    g_cnDitt = std::move(m_archives->dittaPtr());
    return true;
}

std::unique_ptr<db::Connection> CompanyTest::companyDb(const QString& code) {
    db::ConnectionParams p;
    if (m_backend == Backend::SQLite) {
        p = m_archives->companyParams();
        // Built from g_PthLoca, so it follows the configuration when a test moves the archives.
        p.sqliteFile = CompanyDbFile(g_PthLoca, code);
    } else {
        p = m_archives->commonParams();
        // Code "002" gives "ditt002, comune": unqualified tables are sought in the company's
        // schema, then in the common one.
        p.searchPath = QStringLiteral("ditt") + code.toLower() + QStringLiteral(", comune");
    }
    return db::Connection::open(p);
}

void CompanyTest::onCompany(const QString& code, const QString& sql, const QVariantList& bound) {
    companyDb(code)->execute(sql, bound);
}

QStringList StartSignedIn(const QString& password, const QString& code, const QString& year) {
    ModalDriver driver;
    driver
        .then([password](QDialog* d) {
            type(d, QStringLiteral("txtFlds(1)"), password);
            click(d, QStringLiteral("cmdOK"));
        })
        .then(chooseIn(code, year));
    Main();
    return driver.unexpected;
}

ModalDriver::Answer chooseIn(const QString& code, const QString& year, const QString& button,
                             std::function<void()> beforeButton) {
    return [code, year, button, beforeButton](QDialog* d) {
        auto* dlg = qobject_cast<frmADit*>(d);
        ASSERT_NE(dlg, nullptr);
        if (!code.isEmpty()) {
            dlg->txtcDit()->setText(code);
            bool cancel = false;
            // setText alone checks nothing; Validate accepts the code and lists its years, or sets
            // cancel, as for "999".
            Q_EMIT dlg->txtcDit()->Validate(cancel);
            ASSERT_FALSE(cancel) << code.toStdString();
        }
        if (!year.isEmpty()) {
            // With 2002, 2003, 2004, 2024 and 2025 listed, "2025" gives row 4; an unlisted year
            // gives -1 and the button is not pressed.
            const int k = int(dlg->years().indexOf(year));
            ASSERT_GE(k, 0) << year.toStdString() << " is not among the years listed for "
                            << dlg->txtcDit()->text().toStdString() << ": ["
                            << dlg->years().join(QStringLiteral(", ")).toStdString() << "]";
            dlg->tdbEser()->setRow(k);
        }
        // Runs after the choice is made, so a link cut here hits the opening and not the browsing.
        if (beforeButton) beforeButton();
        click(dlg, button);
    };
}

} // namespace fer::test
