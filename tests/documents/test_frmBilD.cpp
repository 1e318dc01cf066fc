// The balance document window as a user reaches it: "Bilancio CEE > Crea Documento" on the
// sample company, the checks of the options and of the date, the document made and shown.
#include "DocumentsFixture.h"

#include "common/RunTime.h"
#include "documents/Register.h"
#include "documents/frmBilD.h"
#include "platform/controls/edtCampo.h"
#include "platform/doc/Document.h"
#include "shell/frmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>

namespace fer::test {
namespace {

class BilDWindow : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
    }
    frmBilD* open(const QString& code, const QString& year) {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        RegisterDocuments();
        MainForm()->show();
        prompts.clear();
        MainForm()->item(QStringLiteral("mnuBilaCrea"))->trigger();
        return MainForm()->findChild<frmBilD*>();
    }
    template <typename T> static T* child(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromLatin1(name)); }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BilDWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(BilDWindow, FromTheMenuToTheDocument) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuBilaCrea"))->isEnabled());
    EXPECT_EQ(child<controls::edtCampo>(w, "txtFlds_0")->text(), QStringLiteral("31/12/2004"));
    // Unchecking Bilancio clears and disables the two options; checking it enables them again.
    child<QCheckBox>(w, "chkBila")->click();
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isChecked());
    child<QCheckBox>(w, "chkNota")->click();
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Bisogna selezionare almeno un documento da creare."));
    child<QCheckBox>(w, "chkBila")->click();
    child<QCheckBox>(w, "chkNota")->click();
    EXPECT_TRUE(child<QCheckBox>(w, "chkOrdi")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(w, "chkOrdi")->isChecked());
    child<QCheckBox>(w, "chkOrdi")->click();
    child<controls::edtCampo>(w, "txtFlds_0")->setText(QStringLiteral("01/01/2005"));
    child<QPushButton>(w, "cmdCrea")->click();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Data non compresa nell'Esercizio."));
    child<controls::edtCampo>(w, "txtFlds_0")->setText(QStringLiteral("31/12/2004"));
    QStringList shown;
    w->showDocument = [&](const QString& p) { shown << p; };
    prompts.clear();
    prompts.answer(AnsYes);
    child<QPushButton>(w, "cmdCrea")->click();
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    ASSERT_EQ(shown, QStringList{path}) << prompts.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.texts().last().endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_TRUE(child<QPushButton>(w, "cmdCrea")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(w, "cmdAnnu")->isEnabled());
    const doc::Document d = doc::Document::open(path, true);
    EXPECT_TRUE(d.text().contains(QStringLiteral("CONTI D'ORDINE")));
    EXPECT_TRUE(d.text().contains(QStringLiteral("NOTA INTEGRATIVA")));
    child<QPushButton>(w, "cmdEsci")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuBilaCrea"))->isEnabled());
}

} // namespace
} // namespace fer::test
