#pragma once
// What the notes documents tests share: the company-year fixture on either engine with the
// table templates of the build's program folder copied into the test's own.
#include "../company/CompanyFixture.h"

#include "common/grdComm.h"
#include "notes_docs/Register.h"
#include "notes_docs/frmNota.h"
#include "notes_docs/spProsRun.h"
#include "notes_tables/frmQuad.h"
#include "platform/controls/FlexGrid.h"
#include "shell/frmMain.h"
#include "shell/spNota.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QtTest/QTest>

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
    // The notes workbench of a sample year ("Nota Integrativa > Edita Prospetti/Commenti"), its
    // questions answered "No" and its notices "OK" from the script; null when it did not open.
    frmNota* openWorkbench(const QString& code = QStringLiteral("001")) {
        openSampleYear("N", code);
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            PromptReply p;
            p.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
            return p;
        };
        MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
        return MainForm()->findChild<frmNota*>();
    }
    // The tables window of `section` opened from the workbench (its "Modifica"): `steps` runs on
    // it once it is active and the user has seen it, its grid focused on the acquisitions'
    // amount (row 6, column 3), with the driver that answers the modal windows it shows; then
    // the window closes without saving what was typed.
    static void inSectionWindow(frmNota* nota, int section,
                                const std::function<void(frmQuad*, ModalDriver&)>& steps) {
        nota->clsGrid->setRow(section);
        nota->clsGrid->setCol(1);
        ModalDriver modal;
        modal.then([&](QDialog* d) {
            auto* w = qobject_cast<frmQuad*>(d);
            ASSERT_NE(w, nullptr);
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::qWait(150); // seen by the user before he types
            w->GRDNota->setFocus();
            w->clsGrid->setRow(6);
            w->clsGrid->setCol(3);
            QCoreApplication::processEvents();
            steps(w, modal);
            if (w->isVisible()) w->done(0);
        });
        nota->cmdMPro->click();
        EXPECT_EQ(modal.shown.value(0), QStringLiteral("frmQuad"));
        EXPECT_EQ(modal.unexpected, QStringList());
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
