#pragma once
// What the notes tables tests share: the sample company on either engine as the open
// year's company connection, scripted prompts and the pick-one dialog of the computation
// answered from a script, readers of the stored tables.
#include "support/TestDb.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "notes_compute/spNotaCalc.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace fer::test {

class QuadTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    bool useCompany(const QString& code, const QString& year);
    void exec(const QString& sql, const QVariantList& bound = {});
    // The stored rows of a table as "sub|riga|des_riga|imp1..imp7" in key order; `sub` < 0:
    // every sub-table.
    QStringList rows(int quadro, int prospetto, int sub = -1);
    QString scalar(const QString& sql, const QVariantList& bound = {});

    std::unique_ptr<Archives> m_archives;
    std::optional<ScriptedPrompts> prompts;
    QList<std::optional<QString>> slctAnswers;
    QString m_skip;
};

} // namespace fer::test

#define FER_QUAD_COMPANY(code, year)                                                        \
    if (!useCompany(QStringLiteral(code), QStringLiteral(year))) {                          \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();                \
        GTEST_SKIP() << m_skip.toStdString();                                               \
    }
