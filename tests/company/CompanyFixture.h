#pragma once
// What the company-year tests share: the shell's test fixture (program folder of the
// test, prompts, end of the program, clean run-time state), the program folder's NOTA.CFG
// and ditt000.db, the company-year routines registered, and the sample archives on either
// engine with the run-time configuration pointing at them.
#include "../shell/ShellFixture.h"

#include "support/TestDb.h"

#include <functional>
#include <memory>
#include <ostream>

// Texts in the failures of the tests.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fer::test {

class CompanyTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The sample archives on the backend, the configuration on them and the common
    // connection open (false: skipped, the reason given to GTEST_SKIP by the macro below).
    bool useSample(Backend backend);
    // Empty archives of company 001 on the backend as the open year's two connections
    // (false: skipped, as for useSample).
    bool useArchives(Backend backend);
    QString skipReason() const { return m_skip; }
    // A second connection to a company's database, as another program would open it.
    std::unique_ptr<db::Connection> companyDb(const QString& code);
    db::Connection& comune() { return *g_cnComu; }
    QString documents() const;
    // Runs a statement on a company's database.
    void onCompany(const QString& code, const QString& sql, const QVariantList& bound = {});

    bool newArchives(Backend backend);
    // Starts the program signed in as an office does (StartSignedIn) on the sample's server
    // reached at `server` ("host:port"), the link's bound shortened to 4 seconds for the rest
    // of the test (an office's is a minute); company `code`'s year `year` chosen. Returns the
    // dialogs that no answer was left for.
    QStringList signInThrough(const QString& server, const QString& code, const QString& year);

    std::unique_ptr<Archives> m_archives;
    Backend m_backend = Backend::SQLite;
    QString m_skip;
};

// Skips the test when its archives are not `ready` (the engine missing, the reason in
// skipReason), failing it under CI (environment CI set), where every engine must be there.
#define FER_READY_OR_SKIP(ready)                                                   \
    if (!(ready)) {                                                                \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << skipReason().toStdString(); \
        GTEST_SKIP() << skipReason().toStdString();                                \
    }
#define FER_USE_SAMPLE(backend) FER_READY_OR_SKIP(useSample(backend))
#define FER_USE_ARCHIVES(backend) FER_READY_OR_SKIP(useArchives(backend))

// Starts the program as an office does in server mode (Main, from the Ferlano.CFG of the
// test): the sign-in confirmed with `password`, then company `code` and year `year` chosen.
// Returns the dialogs that no answer was left for (none when all went as expected).
QStringList StartSignedIn(const QString& password, const QString& code, const QString& year);

// Answers a chooser shown by the company choice: highlights company `code` (by its code
// typed in the code field) and year `year`, then runs `beforeButton` (when given) and presses
// `button`.
ModalDriver::Answer chooseIn(const QString& code, const QString& year, const QString& button = QStringLiteral("cmdConf"),
                             std::function<void()> beforeButton = {});

} // namespace fer::test
