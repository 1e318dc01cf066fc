#pragma once
// What the notes computation tests share: the sample company 001 (or another) on either
// engine as the open year's company connection, scripted prompts, a scripted pick-one
// dialog, and readers of the stored tables.
#include "support/TestDb.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/spNotaCalc.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace fer::test {

// The rows of rows() that carry an amount (a table of fixed rows without its zero rows).
inline QStringList withAmounts(const QStringList& rows) {
    QStringList out;
    for (const QString& r : rows)
        if (!r.endsWith(QLatin1String("|0|0|0|0|0|0|0"))) out << r;
    return out;
}

class NotesTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    // The sample company `code` on the backend of the parameter, year `year`, chart variant
    // "O"; false when the engine is not available (the test is skipped).
    bool useCompany(const QString& code, const QString& year);
    void exec(const QString& sql, const QVariantList& bound = {});

    // The stored rows of a table as "sub|riga|des_riga|imp1..imp7" (amounts as whole
    // numbers), in key order; `sub` < 0 for every sub-table.
    QStringList rows(int quadro, int prospetto, int sub = -1, int year = 0);
    // Every stored row of a section, whatever the table, with the table's key in front.
    QStringList section(int quadro, int year = 0);
    // The distinct table titles of a section as "prospetto/sub:des_prospetto/des_subprospetto"
    // (a null sub-table title read as the empty one, as the readers of the tables read it).
    QStringList titles(int quadro);

    std::unique_ptr<Archives> m_archives;
    std::optional<ScriptedPrompts> prompts;
    QList<SlctRequest> slctRequests;
    QList<std::optional<SlctAnswer>> slctAnswers;
    QString m_skip;
};

} // namespace fer::test

#define FER_NOTES_COMPANY(code, year)                                                                        \
    if (!useCompany(QStringLiteral(code), QStringLiteral(year))) {                                           \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();                                 \
        GTEST_SKIP() << m_skip.toStdString();                                                                \
    }
