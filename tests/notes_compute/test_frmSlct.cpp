// The pick-one dialog of sections 16 and 19 as the user meets it during a computation:
// the stored due dates listed, a click copies an entry into the field, "&Seleziona"
// chooses it, a double-click chooses at once, "Ann&ulla" ends the run without writing.
#include "NotesFixture.h"

#include "notes_compute/Register.h"
#include "notes_compute/frmSlct.h"
#include "platform/controls/edtCampo.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace fer::test {
namespace {

class SlctTest : public NotesTest {
protected:
    // Runs `act` on the dialog as soon as it is shown modally.
    void whenShown(std::function<void(frmSlct*)> act) {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            auto* dlg = qobject_cast<frmSlct*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            act(dlg);
        });
        timer->start();
    }
    static void clickEntry(frmSlct* dlg, int row, bool twice = false) {
        auto* lst = dlg->findChild<QListWidget*>(QStringLiteral("lstSlct"));
        const QRect r = lst->visualItemRect(lst->item(row));
        QTest::mouseClick(lst->viewport(), Qt::LeftButton, {}, r.center());
        if (twice) {
            // The second press of a double-click, as the platform delivers it.
            QTest::mousePress(lst->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(lst->viewport(), Qt::LeftButton, {}, r.center());
        }
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, SlctTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(SlctTest, AClickFillsTheFieldAndSelezionaChoosesIt) {
    FER_NOTES_COMPANY("001", "2004");
    RegisterNotesCompute();
    exec(QStringLiteral(
        "UPDATE notaimp SET imp1 = 20000.5 WHERE anno = 2004 AND quadro = 16 AND sub_prospetto = 2"));
    QString caption, label, field;
    QStringList entries;
    whenShown([&](frmSlct* dlg) {
        caption = dlg->windowTitle();
        label = dlg->findChild<QLabel*>(QStringLiteral("lblSlct"))->text();
        auto* lst = dlg->findChild<QListWidget*>(QStringLiteral("lstSlct"));
        for (int i = 0; i < lst->count(); ++i)
            entries << lst->item(i)->text();
        clickEntry(dlg, 1);
        field = dlg->findChild<controls::edtCampo*>(QStringLiteral("txtSlct"))->text();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("cmdConf")), Qt::LeftButton);
    });
    ASSERT_TRUE(ElabQuad(16));
    EXPECT_EQ(caption, QStringLiteral("Calcolo Prospetto Nota Integrativa (16)"));
    EXPECT_EQ(label, QStringLiteral("Data Scadenza:"));
    EXPECT_EQ(entries, (QStringList{"31/12/2006", "31/12/2008"}));
    EXPECT_EQ(field, QStringLiteral("31/12/2008"));
    EXPECT_EQ(rows(16, 1, 2),
              QStringList{QStringLiteral("2|1|Finanziamento Soci Mario Colombo|20001|0|0|0|0|0|0")});
}

TEST_P(SlctTest, ADoubleClickChoosesAtOnceAndAnnullaEndsTheRun) {
    FER_NOTES_COMPANY("001", "2004");
    RegisterNotesCompute();
    whenShown([&](frmSlct* dlg) { clickEntry(dlg, 0, true); });
    ASSERT_TRUE(ElabQuad(19));
    EXPECT_EQ(rows(19, 1, 1).size(), 14);
    const QStringList before = section(19);
    whenShown([&](frmSlct* dlg) {
        clickEntry(dlg, 0);
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("cmdAnnu")), Qt::LeftButton);
    });
    EXPECT_FALSE(ElabQuad(19));
    EXPECT_EQ(section(19), before);
}

// An entry that the list shows by what the user recognises (a contract saved without its
// number, by its leased asset): a click empties the field and chooses that contract, which
// is computed again under its own title; typed over, the field is a new contract.
TEST_P(SlctTest, AClickChoosesAStoredContractWithoutItsNumber) {
    FER_NOTES_COMPANY("001", "2004");
    RegisterNotesCompute();
    const QString contract = QString(20, u' ') + QStringLiteral("AUTOVETTURA FIAT PANDA");
    for (int riga : {1, 4})
        exec(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, des_prospetto, sub_prospetto, "
                            "des_subprospetto, riga, des_riga, imp1) VALUES (2004, 19, 1, 'CONTRATTI DI "
                            "LEASING', 5, ?, ?, "
                            "?, 1000)"),
             {contract, riga, riga == 1 ? QStringLiteral("Data stipula") : QStringLiteral("Costo")});
    QStringList entries;
    QString field;
    whenShown([&](frmSlct* dlg) {
        auto* lst = dlg->findChild<QListWidget*>(QStringLiteral("lstSlct"));
        for (int i = 0; i < lst->count(); ++i)
            entries << lst->item(i)->text();
        clickEntry(dlg, int(entries.indexOf(QStringLiteral("Senza numero - AUTOVETTURA FIAT PANDA"))));
        field = dlg->findChild<controls::edtCampo*>(QStringLiteral("txtSlct"))->text();
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("cmdConf")), Qt::LeftButton);
    });
    ASSERT_TRUE(ElabQuad(19));
    EXPECT_TRUE(entries.contains(QStringLiteral("Senza numero - AUTOVETTURA FIAT PANDA")))
        << entries.join(u'|').toStdString();
    EXPECT_EQ(field, QString());
    EXPECT_EQ(rows(19, 1, 5).size(), 14);
    EXPECT_TRUE(titles(19).contains(QStringLiteral("1/5:CONTRATTI DI LEASING/") + contract));
    // Typed over after the click, the text is a new contract.
    whenShown([&](frmSlct* dlg) {
        clickEntry(dlg, int(entries.indexOf(QStringLiteral("Senza numero - AUTOVETTURA FIAT PANDA"))));
        QTest::keyClicks(dlg->findChild<controls::edtCampo*>(QStringLiteral("txtSlct")),
                         QStringLiteral("LS/9"));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("cmdConf")), Qt::LeftButton);
    });
    ASSERT_TRUE(ElabQuad(19));
    EXPECT_TRUE(titles(19).contains(QStringLiteral("1/6:CONTRATTI DI LEASING/LS/9")))
        << titles(19).join(u'|').toStdString();
}

} // namespace
} // namespace fer::test
