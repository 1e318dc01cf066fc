#pragma once
// What the notes documents tests share: the company-year fixture on either engine with the
// table templates of the build's program folder copied into the test's own.
#include "../company/CompanyFixture.h"

namespace fer::test {

class NotesDocsTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : build.entryList({QStringLiteral("pros*.dotx")}, QDir::Files))
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
};

} // namespace fer::test
