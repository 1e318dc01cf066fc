// "Imposta > Stampante": the print queues the computer's print service lists (a stand-in
// lpstat), the system's default one and a PDF file; the choice made there is where the
// balance print ("Bilancio CEE > Stampa") goes: to the stand-in lp with the queue chosen,
// or into the PDF file, which LibreOffice writes and pdftotext reads back.
#include "ShellFixture.h"
#include "support/DocCheck.h"
#include "support/FileDialogCheck.h"
#include "support/OfficeWait.h"

#include "platform/doc/Document.h"
#include "common/spStampa.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>

namespace fer::test {
namespace {

// lpstat as CUPS answers it with two queues, "Ufficio" the default; `running` false: as it
// answers with the print service stopped.
QByteArray lpstat(bool running) {
    if (!running)
        return "case \"$1\" in -r) echo \"scheduler is not running\";; *) echo \"lpstat: Scheduler is not running.\" "
               ">&2; exit 1;; esac\n";
    return "case \"$1\" in\n"
           "-r) echo \"scheduler is running\";;\n"
           "-e) echo Ufficio; echo Laser_Piano2;;\n"
           "-d) echo \"system default destination: Ufficio\";;\n"
           "esac\n";
}

class PrinterTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        setCurrentPrinter({});
        g_PthEser = home();
        doc::Document d = doc::Document::blank();
        d.selection().typeText(QStringLiteral("Stato patrimoniale della Tessitura"));
        d.saveAs(QDir(home()).filePath(QStringLiteral("Bilancio.docx")));
    }
    void TearDown() override {
        setCurrentPrinter({});
        ShellTest::TearDown();
    }
    QAction* item(const char* name) { return CreateMainForm()->item(QString::fromLatin1(name)); }
    static QStringList choices(QDialog* d) {
        QStringList out;
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lstStampanti"));
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static void choose(QDialog* d, const QString& text) {
        auto* list = d->findChild<QListWidget*>(QStringLiteral("lstStampanti"));
        const auto found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->setCurrentItem(found.first());
    }
};

TEST_F(PrinterTest, ThePrinterChosenIsTheOneThePrintUses) {
    FakePrograms bin;
    bin.add(QStringLiteral("lpstat"), lpstat(true));
    bin.addRecorder(QStringLiteral("lp"), "sleep 0.3\necho \"request id is Laser_Piano2-7\"\n");
    ModalDriver driver;
    driver.then([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Ferlano: Imposta Stampante."));
        EXPECT_EQ(choices(d), (QStringList{"Stampante predefinita del sistema (Ufficio)", "Ufficio", "Laser_Piano2",
                                           "Stampa su file (PDF)"}));
        EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("lblProblema"))->isHidden());
        EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("txtFile"))->isEnabled());
        choose(d, QStringLiteral("Laser_Piano2"));
        click(d, QStringLiteral("cmdConf"));
    });
    item("mnuFilePrin")->trigger();
    prompts.answer(AnsOK);
    {
        // While LibreOffice and lp work: the wait pointer, and the progress window says what
        // it is doing.
        WaitWatch watch([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmProg") && w->isVisible())
                    return w->findChild<QProgressBar*>(QStringLiteral("prbProg"))
                        ->format()
                        .remove(QStringLiteral("%p%"));
            return QString();
        });
        item("mnuBilaStam")->trigger();
        EXPECT_TRUE(watch.waitPointer);
        EXPECT_EQ(watch.lines, (QStringList{"Conversione in PDF con LibreOffice di Bilancio.docx ...",
                                            "Invio alla stampante \"Laser_Piano2\" ..."}));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Said: the queue and the pages.
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral(
                  "Stampa inviata alla stampante \"Laser_Piano2\":\r\nBilancio.docx, 1 pagina.")});
    EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Stampa Bilancio."));
    EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Information);
    const QStringList args = bin.args(QStringLiteral("lp"));
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args.mid(0, 3), (QStringList{"-d", "Laser_Piano2", "--"}));
    EXPECT_TRUE(args[3].endsWith(QStringLiteral("Bilancio.pdf")));

    // Reopened, the dialog shows the choice; "Ann&ulla" keeps it.
    driver.then([](QDialog* d) {
        EXPECT_EQ(d->findChild<QListWidget*>(QStringLiteral("lstStampanti"))->currentItem()->text(),
                  QStringLiteral("Laser_Piano2"));
        choose(d, QStringLiteral("Ufficio"));
        click(d, QStringLiteral("cmdAnnu"));
    });
    item("mnuFilePrin")->trigger();
    EXPECT_EQ(currentPrinter().name, QStringLiteral("Laser_Piano2"));
    // The system's default: lp chooses.
    driver.then([](QDialog* d) {
        choose(d, QStringLiteral("Stampante predefinita del sistema (Ufficio)"));
        click(d, QStringLiteral("cmdConf"));
    });
    item("mnuFilePrin")->trigger();
    prompts.clear();
    prompts.answer(AnsOK);
    item("mnuBilaStam")->trigger();
    EXPECT_EQ(bin.args(QStringLiteral("lp")).size(), 2);
    EXPECT_EQ(bin.args(QStringLiteral("lp")).value(0), QStringLiteral("--"));
    EXPECT_EQ(driver.unexpected, QStringList());
    // The system's default queue, as the print service named it.
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral(
                  "Stampa inviata alla stampante \"Laser_Piano2\":\r\nBilancio.docx, 1 pagina.")});
    EXPECT_EQ(prompts.unexpected(), 0);
}

// LibreOffice makes no PDF: it fails, it ends without one, or it does not end within the
// program's limit (short here; it is ended with what it started). The print is not done,
// the user is told why in the print's own box, and the program goes on: no box of an
// unexpected failure, whose first answer ends the program.
TEST_F(PrinterTest, ALibreOfficeThatMakesNoPdfIsToldAndThePrintIsNotDone) {
    FakePrograms bin;
    bin.add(QStringLiteral("lpstat"), lpstat(true));
    bin.addRecorder(QStringLiteral("lp"));
    const QString pidFile = QDir(bin.folder()).filePath(QStringLiteral("pid"));
    const auto alive = [&] {
        QFile f(pidFile);
        if (!f.open(QIODevice::ReadOnly)) return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(f.readAll().trimmed())));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.mid(close + 2, 1) != "Z"; // running, not a zombie
    };
    const auto restoreLimit = qScopeGuard([] { os::setPdfConversionTimeoutMs(kOfficeWaitMs); });
    const struct {
        const char* what;
        QByteArray soffice;
        int limitMs; // 0: the tests' own
        const char* why;
    } cases[] = {
        {"fails", "echo 'Error: source file could not be loaded'\nexit 1\n", 0,
         "(Conversione in PDF non riuscita: Error: source file could not be loaded)"},
        {"ends without a PDF", "exit 0\n", 0, "/Bilancio.pdf mancante)"},
        {"does not end", "sleep 600 &\necho $! > '" + pidFile.toUtf8() + "'\nwait $!\n", 2000,
         "(Conversione in PDF: tempo scaduto)"},
    };
    setCurrentPrinter({PrinterChoice::Queue, QStringLiteral("Ufficio")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bin.add(QStringLiteral("soffice"), c.soffice);
        os::setPdfConversionTimeoutMs(c.limitMs > 0 ? c.limitMs : kOfficeWaitMs);
        prompts.clear();
        prompts.answer(AnsOK);
        item("mnuBilaStam")->trigger();
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        const PromptRequest& told = prompts.requests()[0];
        EXPECT_TRUE(told.text.startsWith(QStringLiteral(
            "La stampa non è riuscita: LibreOffice non ha convertito in PDF il documento Bilancio.docx.\r\n(")))
            << told.text.toStdString();
        EXPECT_TRUE(told.text.contains(QString::fromLatin1(c.why))) << told.text.toStdString();
        EXPECT_TRUE(told.text.endsWith(QStringLiteral("\r\n\r\nRiprovare la stampa tra qualche istante.")));
        EXPECT_EQ(told.title, QStringLiteral("Ferlano: Stampa Bilancio."));
        EXPECT_EQ(told.icon, MsgIcon::Exclamation);
        EXPECT_TRUE(bin.args(QStringLiteral("lp")).isEmpty()) << "nothing goes to the print service";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    // What the LibreOffice that did not end had started is ended with it.
    QTRY_VERIFY_WITH_TIMEOUT(!alive(), 10000);
}

// LibreOffice that fails at its start, with an error of its own, once (as it now and then
// does when the computer is busy): the conversion runs again and the print is done.
TEST_F(PrinterTest, ALibreOfficeThatFailsOnceIsRunAgain) {
    const QString office = os::officeProgram();
    ASSERT_FALSE(office.isEmpty());
    FakePrograms bin;
    bin.add(QStringLiteral("lpstat"), lpstat(true));
    bin.addRecorder(QStringLiteral("lp"));
    const QString runs = QDir(bin.folder()).filePath(QStringLiteral("runs"));
    bin.add(QStringLiteral("soffice"), "echo run >> '" + runs.toUtf8() + "'\n"
                                       "if [ \"$(wc -l < '" + runs.toUtf8() + "')\" -eq 1 ]; then\n"
                                       "  echo 'Unspecified Application Error'; exit 134\n"
                                       "fi\n"
                                       "exec '" + office.toUtf8() + "' \"$@\"\n");
    setCurrentPrinter({PrinterChoice::Queue, QStringLiteral("Ufficio")});
    prompts.answer(AnsOK);
    item("mnuBilaStam")->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral(
                                   "Stampa inviata alla stampante \"Ufficio\":\r\nBilancio.docx, 1 pagina.")});
    QFile f(runs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count('\n'), 2);
    EXPECT_TRUE(bin.args(QStringLiteral("lp")).value(3).endsWith(QStringLiteral(".pdf")))
        << "the PDF went to the print service";
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_F(PrinterTest, PrintingToAPdfFile) {
    FakePrograms bin;
    bin.add(QStringLiteral("lpstat"), lpstat(false));
    bin.addRecorder(QStringLiteral("lp"));
    const QString folder = QDir(home()).filePath(QStringLiteral("stampe"));
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        // No print service: said, and the file remains.
        auto* problem = d->findChild<QLabel*>(QStringLiteral("lblProblema"));
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(problem->text(), QStringLiteral("Nessuna stampante trovata: il servizio di stampa (CUPS) non è attivo. "
                                                  "Si può stampare su un file PDF."));
        EXPECT_EQ(choices(d), (QStringList{"Stampante predefinita del sistema", "Stampa su file (PDF)"}));
        choose(d, QStringLiteral("Stampa su file (PDF)"));
        EXPECT_TRUE(d->findChild<QLineEdit*>(QStringLiteral("txtFile"))->isEnabled());
        // A name without a folder that exists is refused; then the folder is made.
        type(d, QStringLiteral("txtFile"), QDir(folder).filePath(QStringLiteral("bilancio")));
        click(d, QStringLiteral("cmdConf"));
        EXPECT_TRUE(d->isVisible());
        QDir().mkpath(folder);
        click(d, QStringLiteral("cmdConf"));
    });
    prompts.answer(AnsOK);
    item("mnuFilePrin")->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("La cartella %1 non esiste.").arg(folder)});
    EXPECT_EQ(currentPrinter().kind, PrinterChoice::File);
    const QString pdf = QDir(folder).filePath(QStringLiteral("bilancio.pdf"));
    EXPECT_EQ(currentPrinter().name, pdf);

    prompts.clear();
    prompts.answer(AnsOK);
    item("mnuBilaStam")->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Stampa eseguita nel file ") + pdf +
                                           QStringLiteral(":\r\nBilancio.docx, 1 pagina.")});
    EXPECT_TRUE(bin.args(QStringLiteral("lp")).isEmpty()) << "nothing goes to the print service";
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfFileText(pdf).contains(QStringLiteral("Stato patrimoniale della Tessitura")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"bilancio.pdf"}) << "no temporary file left";

    // A file that cannot be written: told, with the way out.
    QFile::remove(pdf);
    QDir().rmdir(folder);
    prompts.clear();
    prompts.answer(AnsOK);
    item("mnuBilaStam")->trigger();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(prompts.texts()[0].startsWith(QStringLiteral("La stampa non è riuscita: il file ") + pdf +
                                              QStringLiteral(" non può essere scritto: il file o la sua cartella non "
                                                             "c'è.\r\nDettaglio: No such file or directory\r\n")))
        << prompts.texts()[0].toStdString();
    EXPECT_TRUE(prompts.texts()[0].endsWith(QStringLiteral("Scegliere un altro file in \"Imposta > Stampante\".")));
    EXPECT_EQ(driver.unexpected, QStringList());
}

// A print on a PDF file that exists asks first: No leaves the file as it was and prints
// nothing, Yes replaces it.
TEST_F(PrinterTest, APdfFileThatExistsIsReplacedOnlyWhenTheUserSaysSo) {
    const QString pdf = QDir(home()).filePath(QStringLiteral("registro.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF del registro");
    }
    setCurrentPrinter({PrinterChoice::File, pdf});
    const QString question = QStringLiteral("Il file ") + pdf +
                             QStringLiteral(" esiste già.\r\nVuoi sostituirlo con questa stampa?\r\n\r\n"
                                            "(No: la stampa non viene eseguita; un altro file si sceglie in "
                                            "\"Imposta > Stampante\".)");
    prompts.answer(AnsNo);
    item("mnuBilaStam")->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{question});
    EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Stampa Bilancio."));
    EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Question);
    EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second) << "No unless the user chooses Yes";
    QFile kept(pdf);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("%PDF del registro"));
    kept.close();

    prompts.clear();
    prompts.answer(AnsYes);
    prompts.answer(AnsOK);
    item("mnuBilaStam")->trigger();
    EXPECT_EQ(prompts.texts(), (QStringList{question, QStringLiteral("Stampa eseguita nel file ") + pdf +
                                                          QStringLiteral(":\r\nBilancio.docx, 1 pagina.")}));
    EXPECT_TRUE(pdfFileText(pdf).contains(QStringLiteral("Stato patrimoniale della Tessitura")));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "Sfoglia" of the PDF file: the program's file dialog, in Italian with its columns whole;
// a file that exists is taken without a question there (the print asks when it writes it).
TEST_F(PrinterTest, TheDialogOfThePdfFileSpeaksItalianAndAsksNothing) {
    FakePrograms bin;
    bin.add(QStringLiteral("lpstat"), lpstat(true));
    const QString pdf = QDir(home()).filePath(QStringLiteral("bilancio.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(15000, 'x'));
    }
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        choose(d, QStringLiteral("Stampa su file (PDF)"));
        type(d, QStringLiteral("txtFile"), home());
        click(d, QStringLiteral("cmdSfog"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("txtFile"))->text(), pdf);
        click(d, QStringLiteral("cmdConf"));
        if (d->isVisible()) d->reject(); // refused: the test goes on to say why
    });
    driver.then([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), QStringLiteral("Stampa su file (PDF)"));
        expectItalianFileDialog(files, QFileInfo(pdf));
        // the file's name typed, as the user does
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("bilancio.pdf"));
        QMetaObject::invokeMethod(files, "accept");
        if (files->isVisible()) files->reject(); // a question kept it open
    });
    item("mnuFilePrin")->trigger();
    EXPECT_EQ(driver.shown, (QStringList{"frmPrin", "QFileDialog"}));
    EXPECT_EQ(driver.unexpected, QStringList());
    EXPECT_EQ(currentPrinter(), (PrinterChoice{PrinterChoice::File, pdf}));
    EXPECT_EQ(prompts.unexpected(), 0);
}

} // namespace
} // namespace fer::test
