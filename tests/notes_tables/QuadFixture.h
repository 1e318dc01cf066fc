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

// A station of a two-station test (support/Stations.h): the archive that the environment
// variable `archive` names becomes the company connection, on year `year` not defined, and
// the computation's questions are answered No (or OK) through `prompts`. False when the
// archive does not open.
bool openStationYear(const char* archive, ScriptedPrompts& prompts, const QString& year = QStringLiteral("2004"));

} // namespace fer::test

#define FER_QUAD_COMPANY(code, year)                                                        \
    if (!useCompany(QStringLiteral(code), QStringLiteral(year))) {                          \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();                \
        GTEST_SKIP() << m_skip.toStdString();                                               \
    }
