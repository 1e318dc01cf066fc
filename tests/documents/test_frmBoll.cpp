// The register print window as a user reaches it: "Bilancio CEE > Stampa su Libro
// Inventari", its refusals, the two modes of "&Crea" with the register bookkeeping, and
// "&Stampa" through LibreOffice and a stand-in `lp` that records its arguments.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"

#include "documents/RegisterBoll.h"
#include "documents/frmBoll.h"
#include "platform/controls/edtCampo.h"
#include "types/Product.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace fer::test {
namespace {

class frmBollTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        if (!useArchives(GetParam())) GTEST_SKIP() << skipReason().toStdString();
        g_cDit = QStringLiteral("001");
        g_Annc = QStringLiteral("2004");
        g_CFis = kBollCf;
        g_uDefn = QStringLiteral("rossi     ");
        g_PthEser = QDir(documents()).filePath(QStringLiteral("001/2004"));
        QDir().mkpath(g_PthEser);
        RegisterBoll();
    }
    void TearDown() override {
        if (window) closeWindow();
        WindowFactories::remove(QStringLiteral("frmBoll"));
        CompanyTest::TearDown();
    }
    frmBoll* openWindow() {
        CreateMainForm()->item(QStringLiteral("mnuBilaStamInv"))->trigger();
        window = CreateMainForm()->findChild<frmBoll*>(QStringLiteral("frmBoll"));
        return window;
    }
    void closeWindow() {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
    template <class T>
    T* child(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) { return child<controls::edtCampo>(name)->Text(); }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    int number(const QString& sql) {
        db::Recordset rs = g_cnDitt->openRecordset(sql);
        return rs.eof() ? -1 : rs.value(0).toInt();
    }
    QString copy() const { return BollCopyPath(g_PthEser); }

    frmBoll* window = nullptr;
};

TEST_P(frmBollTest, Refusals) {
    struct Case {
        const char* name;
        bool bilancio, copy;
        QString message;
    } cases[] = {
        {"the register copy exists", true, true, QStringLiteral("La Stampa su Libro Inventari è già stata generata!")},
        {"the copy exists and the balance document does not", false, true,
         QStringLiteral("La Stampa su Libro Inventari è già stata generata!")},
        {"no balance document", false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(BollBilancioPath(g_PthEser));
        QFile::remove(copy());
        if (c.bilancio) writeBilancio(g_PthEser);
        if (c.copy) writeBilancio(g_PthEser), QFile::rename(BollBilancioPath(g_PthEser), copy());
        if (c.bilancio && c.copy) writeBilancio(g_PthEser);
        prompts.clear();
        prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        const QString expected = c.message.isEmpty()
                                     ? QStringLiteral("Il documento di Bilancio non è stato trovato!\r\n(File: ") +
                                           BollBilancioPath(g_PthEser) + QLatin1Char(')')
                                     : c.message;
        EXPECT_EQ(prompts.texts(), QStringList{expected});
        EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
        EXPECT_FALSE(enabled("cmd_Create"));
        EXPECT_FALSE(enabled("cmd_Print"));
        EXPECT_TRUE(enabled("cmd_Exit")) << "a refused window can always be closed";
        EXPECT_FALSE(CreateMainForm()->item(QStringLiteral("mnuBilaStam"))->isEnabled());
        click("cmd_Exit");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
        EXPECT_TRUE(CreateMainForm()->item(QStringLiteral("mnuBilaStam"))->isEnabled());
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

TEST_P(frmBollTest, NumberedPrintContinuesTheRegister) {
    writeBilancio(g_PthEser);
    g_cnDitt->execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag, "
                                     "intestazione) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40, 'Tessitura')"));
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(window->windowTitle(), productName() + QStringLiteral(": Stampa Bilancio CEE su Libro Inventari."));
    EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("41"));
    EXPECT_TRUE(child<QRadioButton>("opt_pagbol")->isChecked());
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
    EXPECT_FALSE(child<controls::edtCampo>("txt_residuo")->Updatable());

    // A start page that is no number is refused; nothing is made.
    child<controls::edtCampo>("txt_pagbol")->setText(QStringLiteral("abc"));
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("La pagina iniziale deve essere un numero intero positivo.")});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 40);

    child<controls::edtCampo>("txt_pagbol")->setText(QStringLiteral("57"));
    prompts.clear();
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 59);
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                                           copy() + QStringLiteral(".\r\n\r\nVuoi vederlo adesso?")});
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_TRUE(enabled("cmd_Print") && enabled("cmd_Exit"));
    EXPECT_FALSE(child<QLabel>("lbl_generato")->isHidden());
    // The copy is numbered from 57 under the heading of the register.
    doc::Document d = doc::Document::open(copy(), true);
    EXPECT_TRUE(d.storyText(0, doc::Story::Header).startsWith(QStringLiteral("Tessitura 2004/")));
    closeWindow();
    // Reopened, the window refuses: the year is printed.
    prompts.clear();
    prompts.answer(AnsOK);
    openWindow();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("La Stampa su Libro Inventari è già stata generata!")});
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(frmBollTest, PrenumberedSheets) {
    writeBilancio(g_PthEser);
    g_cnDitt->execute(QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                                     "VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
                      {QDate(2003, 12, 10)});
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(text("txt_data_vidim"), QStringLiteral("10/12/2003"));
    EXPECT_EQ(text("txt_soggetto"), QStringLiteral("Notaio Ferrari"));
    EXPECT_EQ(text("txt_residuo"), QStringLiteral("70"));
    EXPECT_EQ(text("txt_blocco"), QStringLiteral("31"));
    click("opt_blocco");
    EXPECT_TRUE(child<controls::edtCampo>("txt_residuo")->Updatable());
    EXPECT_FALSE(child<controls::edtCampo>("txt_pagbol")->Updatable());
    // The check box only switches the options off; "&Crea" keeps the chosen mode.
    click("chk_bollato");
    EXPECT_FALSE(enabled("frm_bollato"));
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), 33);
    EXPECT_EQ(number(QStringLiteral("SELECT residuo FROM blocchi")), 67);
    EXPECT_EQ(number(QStringLiteral("SELECT pagine FROM blcanno WHERE anno = 2004")), 33);
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM pagbol")), 0);
    EXPECT_FALSE(doc::Document::open(copy(), true).storyText(0, doc::Story::Footer).contains(QStringLiteral("Pagina")));
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(frmBollTest, PrenumberedWithoutBlockIsRefused) {
    writeBilancio(g_PthEser);
    ASSERT_NE(openWindow(), nullptr);
    click("opt_blocco");
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Non sono stati trovati blocchi disponibili! Aggiornare i dati "
                                                          "relativi ai MODULI PER BOLLATI dal ORVE.")});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));
    // "No" then works.
    click("opt_pagbol");
    prompts.answer(AnsNo);
    click("cmd_Create");
    EXPECT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = 2004")), 3);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "&Stampa" hands the PDF to a stand-in lp that records its arguments: one that takes the job
// (nothing said), one that refuses it as lp does without a print service (told in Italian).
TEST_P(frmBollTest, PrintsTheBalanceThroughLp) {
    writeBilancio(g_PthEser);
    struct Case {
        const char* name;
        const char* lpScript; // after the recording of the arguments
        QString message;
    } cases[] = {
        {"lp takes the job", "echo \"request id is fake-1\"\n", QString()},
        {"no print service", "echo \"lp: Error - No default destination.\" >&2\nexit 1\n",
         QStringLiteral("La stampa non è riuscita: il servizio di stampa non ha accettato il documento.\r\n"
                        "(lp: Error - No default destination.)\r\n\r\nControllare la stampante scelta in "
                        "\"Imposta > Stampante\" e che il servizio di stampa (CUPS) sia attivo.")},
    };
    ASSERT_NE(openWindow(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        const QString log = QDir(bin.path()).filePath(QStringLiteral("lp.args"));
        {
            QFile lp(QDir(bin.path()).filePath(QStringLiteral("lp")));
            ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
            lp.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1'\n").arg(log).toUtf8() +
                     c.lpScript);
            lp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        prompts.clear();
        if (!c.message.isEmpty()) prompts.answer(AnsOK);
        click("cmd_Print");
        qputenv("PATH", oldPath);
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(args.isEmpty());
        EXPECT_TRUE(args.last().endsWith(QStringLiteral("Bilancio.pdf")));
        EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
        EXPECT_TRUE(child<QWidget>("prbProg")->isHidden());
        EXPECT_EQ(prompts.unexpected(), 0);
        EXPECT_EQ(prompts.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
        }
    }
}

// The bookkeeping runs on both engines in test_spBoll; the window once, on the local archives.
INSTANTIATE_TEST_SUITE_P(Archivi, frmBollTest, ::testing::Values(Backend::SQLite), backendName);

} // namespace
} // namespace fer::test
