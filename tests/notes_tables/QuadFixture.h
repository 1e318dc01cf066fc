#pragma once
// What the notes tables tests share: the computation tests' fixture (the sample company on
// either engine as the open year's company connection, scripted prompts and pick-one
// answers, readers of the stored tables), with the year not defined and a reader of one
// value.
#include "../notes_compute/NotesFixture.h"

namespace fer::test {

class QuadTest : public NotesTest {
protected:
    void TearDown() override;
    bool useCompany(const QString& code, const QString& year);
    // The first column of the first row (a text as it stands, a number as a whole number).
    QString scalar(const QString& sql, const QVariantList& bound = {});
};

} // namespace fer::test

#define FER_QUAD_COMPANY(code, year)                                                        \
    if (!useCompany(QStringLiteral(code), QStringLiteral(year))) {                          \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();                \
        GTEST_SKIP() << m_skip.toStdString();                                               \
    }
