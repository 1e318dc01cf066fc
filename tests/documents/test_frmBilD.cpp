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
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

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
    // A date typed as the other date fields take it.
    child<controls::edtCampo>(w, "txtFlds_0")->setText(QStringLiteral("1/1/2004"));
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
    EXPECT_TRUE(d.storyText(0, doc::Story::Header).contains(QStringLiteral("BILANCIO AL 01/01/2004")));
    child<QPushButton>(w, "cmdEsci")->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuBilaCrea"))->isEnabled());
}

// A second run in the same window makes the document again over the same file; the close box
// during a run is refused and the run goes on to its end; "Ann&ulla" leaves the document of
// the last run as it was, and the next run is not cancelled by it.
TEST_P(BilDWindow, RunsAgainRefusesToCloseAndCancels) {
    FER_USE_SAMPLE(GetParam());
    frmBilD* w = open(QStringLiteral("001"), QStringLiteral("2004"));
    ASSERT_TRUE(w);
    QPointer<frmBilD> alive(w);
    w->showDocument = [](const QString&) {};
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx"));
    auto bytes = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto crea = [&](MsgAnswer answer) {
        prompts.clear();
        prompts.answer(answer);
        child<QPushButton>(w, "cmdCrea")->click();
    };
    auto idle = [&] {
        return child<QPushButton>(w, "cmdCrea")->isEnabled() && child<QPushButton>(w, "cmdEsci")->isEnabled() &&
               !child<QPushButton>(w, "cmdAnnu")->isEnabled();
    };
    crea(AnsNo);
    EXPECT_TRUE(doc::Document::open(path, true).text().contains(QStringLiteral("NOTA INTEGRATIVA")));

    auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_TRUE(frame);
    QTimer::singleShot(0, frame, [frame] { frame->close(); });
    child<QCheckBox>(w, "chkNota")->click();
    crea(AnsNo);
    ASSERT_TRUE(alive) << "the window stays open while its run writes";
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_FALSE(doc::Document::open(path, true).text().contains(QStringLiteral("NOTA INTEGRATIVA")))
        << "the second run makes the document of the options it then finds";
    EXPECT_TRUE(idle());
    const QByteArray second = bytes();

    QTimer::singleShot(0, w, [w] { child<QPushButton>(w, "cmdAnnu")->click(); });
    crea(AnsOK);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Generazione Documento Annullata")});
    EXPECT_EQ(bytes(), second);
    EXPECT_TRUE(idle());

    crea(AnsNo);
    EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
    EXPECT_TRUE(idle());
    EXPECT_EQ(prompts.unexpected(), 0);
}

} // namespace
} // namespace fer::test
