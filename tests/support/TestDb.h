#pragma once
// Real databases for the tests: SQLite files in a temporary folder, and the throwaway
// PostgreSQL server that the test run starts (tests/pg/pg_start.sh).
//
// Under CI (environment CI set) a missing PostgreSQL server fails the test; elsewhere the
// PostgreSQL variant is skipped.
#include "platform/db/Connection.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace fer::test {

enum class Backend { SQLite, PostgreSQL };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);
inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::SQLite ? "SQLite" : "PostgreSQL"); }

// Connection parameters of the test server (database ferlano_test), when it runs.
std::optional<db::ConnectionParams> pgServer();

// Leaves the test when `server` (pgServer()) is empty: a failure under CI, else skipped.
#define FER_LEAVE_WITHOUT_PG(server)                                                               \
    do {                                                                                           \
        if (!(server)) {                                                                           \
            if (qEnvironmentVariableIsSet("CI")) FAIL() << "PostgreSQL di prova non avviato";      \
            GTEST_SKIP() << "PostgreSQL di prova non avviato";                                     \
        }                                                                                          \
    } while (false)

// A pair of connections laid out as the program lays them out: the common database and
// one company database (code `company`), both with the schema loaded, empty.
//  - SQLite: comune.db and ditt<company>.db in a fresh temporary folder, the company
//    connection with comune.db attached.
//  - PostgreSQL: a fresh database made for this test (dropped at the end) with schema
//    "comune" and schema "ditt<company>", search paths set as the program sets them.
class Archives {
public:
    explicit Archives(Backend backend, const QString& company = QStringLiteral("001"));
    ~Archives();

    bool ready() const { return m_ready; } // false: skipped (message in skipReason)
    QString skipReason() const { return m_skip; }

    db::Connection& comune() { return *m_comune; }
    db::Connection& ditta() { return *m_ditta; }
    std::unique_ptr<db::Connection>& comunePtr() { return m_comune; }
    std::unique_ptr<db::Connection>& dittaPtr() { return m_ditta; }

    // Opens another connection to the company database (a second user, a second program).
    std::unique_ptr<db::Connection> openCompanyAgain() const;
    std::unique_ptr<db::Connection> openCommonAgain() const;

    Backend backend() const { return m_backend; }
    QString folder() const; // SQLite: the archives folder
    db::ConnectionParams commonParams() const { return m_commonParams; }
    db::ConnectionParams companyParams() const { return m_companyParams; }

private:
    Backend m_backend;
    bool m_ready = false;
    QString m_skip;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgDatabase;
    db::ConnectionParams m_commonParams;
    db::ConnectionParams m_companyParams;
    std::unique_ptr<db::Connection> m_comune;
    std::unique_ptr<db::Connection> m_ditta;
};

// Every row that `sql` reads, its fields as text joined by '|', in the query's order.
QStringList rowsOf(db::Connection& cn, const QString& sql, const QVariantList& bound = {});

// The balance of a year (bilcee), one row per item in key order: its key and its four amounts
// (an amount as its SQL text, "null" when held null), joined by blanks.
QStringList balanceRows(db::Connection& cn, int year);

// In a test body: builds `name` for the backend of the parameter (company code `company`
// for FER_ARCHIVES_OF), skipping (or failing under CI) when the server is missing.
#define FER_ARCHIVES_OF(name, backend, company)                                          \
    ::fer::test::Archives name(backend, company);                                        \
    if (!name.ready()) {                                                                 \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << name.skipReason().toStdString(); \
        GTEST_SKIP() << name.skipReason().toStdString();                                 \
    }
#define FER_ARCHIVES(name, backend) FER_ARCHIVES_OF(name, backend, QStringLiteral("001"))

} // namespace fer::test
