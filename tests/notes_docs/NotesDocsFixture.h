#pragma once
// What the notes documents tests share: the company-year fixture on either engine with the
// table templates of the build's program folder copied into the test's own.
#include "../company/CompanyFixture.h"

#include "notes_docs/Register.h"
#include "notes_docs/spProsRun.h"
#include "shell/frmMain.h"
#include "shell/spNota.h"

#include <QFileInfo>

namespace fer::test {

class NotesDocsTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : build.entryList({QStringLiteral("pros*.dotx")}, QDir::Files))
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
    // A sample company's year (001, 2004 unless told) opened in the main window, shown, with
    // `fDefn` as the stored definition flag and the workbench registered; no prompt recorded yet.
    void openSampleYear(const char* fDefn, const QString& code = QStringLiteral("001"),
                        const QString& year = QStringLiteral("2004")) {
        CreateMainForm();
        {
            ModalDriver driver;
            driver.then(chooseIn(code, year));
            SeleDitt();
        }
        EXPECT_EQ(g_Annc, year);
        StoreStatNota([&](const QString& stored) -> std::optional<QString> {
            QString s = stored.leftJustified(80, u' ');
            s[61] = QLatin1Char(fDefn[0]);
            return s;
        });
        RegisterNotesDocs();
        MainForm()->show();
        prompts.clear();
    }
};

// The generation run's hooks of a test: a document shown at the end is noted by its name, not
// opened.
struct ShownDocuments {
    ShownDocuments() {
        hooks.show = [this](const QString& path) {
            shown << QFileInfo(path).fileName();
            return true;
        };
    }
    ShownDocuments(const ShownDocuments&) = delete;
    ShownDocuments& operator=(const ShownDocuments&) = delete;
    ProsRunHooks hooks;
    QStringList shown;
};

} // namespace fer::test
