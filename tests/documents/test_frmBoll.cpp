// The register print window as a user reaches it: "Bilancio CEE > Stampa su Libro
// Inventari", its refusals, the two modes of "&Crea" with the register bookkeeping, and
// "&Stampa" through LibreOffice and a stand-in `lp` that records its arguments.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"
#include "DocumentsFixture.h"
#include "support/DocCheck.h"
#include "support/FifoWatch.h"
#include "support/OfficeLock.h"
#include "support/PeakMemory.h"
#include "support/WaitWindowProbe.h"

#include "documents/RegisterBoll.h"
#include "documents/frmBoll.h"
#include "documents/spBollCopia.h"
#include "platform/controls/edtCampo.h"
#include "platform/doc/Render.h"
#include "platform/os/Launcher.h"
#include "platform/os/FileLock.h"
#include "platform/os/Office.h"
#include "platform/os/SmallFile.h"
#include "common/spStampa.h"
#include "support/OfficeWait.h"
#include "types/Product.h"

#include <QAction>
#include <QLockFile>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageAuthenticationCode>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace fer::test {
namespace {

// A stand-in `lp` first on the PATH for the life of the object: it records its arguments,
// then takes the job or refuses it as lp does without a print service.
class FakeLp : public FakePrograms {
public:
    explicit FakeLp(const char* tail) { addRecorder(QStringLiteral("lp"), tail); }
    QStringList args() const { return FakePrograms::args(QStringLiteral("lp")); }
};
const char* const kLpTakes = "echo \"request id is fake-1\"\n";
const char* const kLpRefuses = "echo \"lp: Error - No default destination.\" >&2\nexit 1\n";
const QString kLpRefused = QStringLiteral(
    "La stampa non è riuscita: il servizio di stampa non ha accettato il documento.\r\n(lp: Error - No default "
    "destination.)\r\n\r\nControllare la stampante scelta in \"Imposta > Stampante\" e che il servizio di stampa "
    "(CUPS) sia attivo.");

// A print whose lp ends while the wait lets events run (the window repaints, its progress
// moves) is over then: it is not waited for up to the time limit and told as unanswered.
TEST(PrintFileTest, AnLpThatEndsWhileEventsRunIsTakenAtOnce) {
    FakeLp lp("sleep 0.15\necho \"request id is Contabilita-7 (1 file(s))\"\n");
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("libro.pdf"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    int ticks = 0;
    const auto tick = [&ticks] {
        ++ticks;
        QTest::qSleep(200); // lp is over meanwhile; its end is taken by the events run next
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(os::printFile(file, QStringLiteral("Contabilita"), tick), QStringLiteral("Contabilita-7"));
    EXPECT_EQ(lp.args().mid(0, 2), (QStringList{"-d", "Contabilita"}));
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 3);
}

class frmBollTest : public CompanyTest, public ::testing::WithParamInterface<Backend>, public BollWindowDriver {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        FER_USE_ARCHIVES(GetParam());
        g_cDit = QStringLiteral("001");
        g_Annc = QStringLiteral("2004");
        g_CFis = kBollCf;
        g_uDefn = QStringLiteral("rossi     ");
        g_PthEser = QDir(documents()).filePath(QStringLiteral("001/2004"));
        QDir().mkpath(g_PthEser);
        RegisterBoll();
    }
    void TearDown() override {
        setCurrentPrinter({});
        if (window) closeWindow();
        WindowFactories::remove(WindowKey::frmBoll);
        CompanyTest::TearDown();
    }
    // The balance document as the program leaves it: written, the pages of its register
    // copies counted and kept, as the register stands.
    void writeCounted() {
        writeBilancio(g_PthEser);
        countCopies();
    }
    void countCopies() {
        const PagbolStart at = cerca_Pagbol(*g_cnDitt, g_Annc.toInt());
        doc::pageCounts(BollCopie(g_PthEser, at.nIniz, at.sInte, g_Annc, g_CFis).counted());
    }
    // The window opened from its menu item up to its commands on: how long its own opening
    // took (LibreOffice counting beside it is not waited for) and the peak of this process's
    // memory over it all.
    struct Opening {
        qint64 ms = -1, peak = -1;
    };
    Opening openMeasured() {
        Opening o;
        if (!resetPeakMemory()) return o;
        QElapsedTimer clock;
        clock.start();
        if (!openWindow()) return o;
        o.ms = clock.elapsed();
        // LibreOffice's count is given as long as every other wait for it in the tests: on a
        // loaded computer it takes minutes.
        QDeadlineTimer limit(kOfficeWaitMs);
        while (!enabled("cmd_Create") && !limit.hasExpired()) QTest::qWait(20);
        if (enabled("cmd_Create")) o.peak = peakMemory();
        return o;
    }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    QString copy() const { return BollCopyPath(g_PthEser); }
};

// What stands in the place of the year's copy: the copy, a symbolic link to a file elsewhere
// or to nothing, a named pipe.
enum class InPlace { Nothing, Copy, LinkToAFile, DanglingLink, Pipe };

// What is told of a link or a pipe in a file's place (%1: the file).
const QString kLinkInPlace = QStringLiteral("Impossibile usare il file %1: al posto del file c'è un collegamento simbolico.");
const QString kPipeInPlace = QStringLiteral("Impossibile usare il file %1: non è un file ordinario, ma una pipe con nome.");

TEST_P(frmBollTest, Refusals) {
    struct Case {
        const char* name;
        bool bilancio;
        InPlace copy;
        QString message;
    } cases[] = {
        {"the register copy exists", true, InPlace::Copy, kGiaGenerata},
        {"the copy exists and the balance document does not", false, InPlace::Copy, kGiaGenerata},
        {"no balance document", false, InPlace::Nothing, QString()},
        // Only a regular file is the year's copy, and nothing is written through a link.
        {"a link to a file in the copy's place", true, InPlace::LinkToAFile, kLinkInPlace},
        {"a link to nothing in the copy's place", true, InPlace::DanglingLink, kLinkInPlace},
        {"a link in the copy's place and no balance document", false, InPlace::DanglingLink, kLinkInPlace},
        {"a pipe in the copy's place", true, InPlace::Pipe, kPipeInPlace},
    };
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("altra.docx"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(BollBilancioPath(g_PthEser));
        QFile::remove(copy());
        QFile::remove(target);
        if (c.bilancio) writeBilancio(g_PthEser);
        if (c.copy == InPlace::Copy || c.copy == InPlace::LinkToAFile) {
            writeBilancio(g_PthEser);
            QFile::rename(BollBilancioPath(g_PthEser), c.copy == InPlace::Copy ? copy() : target);
        }
        if (c.bilancio && c.copy != InPlace::Nothing) writeBilancio(g_PthEser);
        if (c.copy == InPlace::LinkToAFile || c.copy == InPlace::DanglingLink) ASSERT_TRUE(QFile::link(target, copy()));
        std::optional<FifoWatch> pipe;
        if (c.copy == InPlace::Pipe) ASSERT_TRUE(pipe.emplace(copy()).made());
        const QByteArray before = bytesOf(target);
        prompts.clear();
        prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        const QString expected = c.message.isEmpty()
                                     ? QStringLiteral("Il documento di Bilancio non è stato trovato!\r\n(File: ") +
                                           BollBilancioPath(g_PthEser) + QLatin1Char(')')
                                     : c.message.contains(QStringLiteral("%1")) ? c.message.arg(copy())
                                                                                : c.message;
        EXPECT_EQ(prompts.texts(), QStringList{expected});
        EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
        EXPECT_FALSE(enabled("cmd_Create"));
        EXPECT_FALSE(enabled("cmd_Print"));
        EXPECT_EQ(enabled("cmd_PrintCopy"), c.copy == InPlace::Copy) << "the recorded copy can be printed again";
        EXPECT_EQ(bytesOf(target), before) << "the link's target";
        EXPECT_EQ(QFileInfo::exists(target), c.copy == InPlace::LinkToAFile) << "the link's target";
        if (pipe) EXPECT_FALSE(pipe->opened()) << "the pipe was opened";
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
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag, "
        "intestazione) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40, 'Tessitura')"));
    writeCounted();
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
    EXPECT_EQ(prompts.texts(), QStringList{MsgPaginaIniziale(3)});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 40);

    // From 57, past the pages 41 to 56 that the user is told of.
    child<controls::edtCampo>("txt_pagbol")->setText(QStringLiteral("57"));
    prompts.clear();
    prompts.answer(AnsYes);
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 59);
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Il Libro Inventari registra le pagine fino alla 40: la stampa "
                                                           "dalla pagina 57 salterebbe le pagine dalla 41 alla 56.\r\n"
                                                           "\r\nStampare comunque?"),
                                            QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                                                copy() + QStringLiteral(".\r\n\r\nVuoi vederlo adesso?")}));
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
    EXPECT_EQ(prompts.texts(), QStringList{kGiaGenerata});
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The year's copy taken away while LibreOffice still has it open (its lock file beside the
// name): "&Crea" asks before a new copy takes the name, before anything is recorded. "No", the
// answer offered, records nothing and makes no copy; "Sì" records the pages and puts the copy
// in place, and the closing question says so.
TEST_P(frmBollTest, TheYearsCopyOpenInLibreOfficeIsPutInPlaceOnlyOnTheUsersWord) {
    g_cnDitt->execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, "
                                     "num_pag) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40)"));
    writeCounted();
    ASSERT_TRUE(writeOfficeLock(copy()));
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_TRUE(enabled("cmd_Create"));
    const QString question = heldQuestion(copy());
    prompts.clear();
    prompts.answer(AnsNo);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{question});
    EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
    EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 40);
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));

    prompts.clear();
    prompts.answer(AnsYes).answer(AnsNo);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(),
              (QStringList{question, QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n%1.\r\n\r\n"
                                                    "%2\r\n\r\nVuoi vederlo adesso?")
                                         .arg(copy(), replacedWhileHeld(QStringLiteral("BilanInv.docx")))}));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 43);
    EXPECT_TRUE(pdfText(copy()).contains(QStringLiteral("STATO PATRIMONIALE")));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A print stopped once its pages were recorded, its copy aside, while the year's copy is open
// in LibreOffice (its lock file beside it): the window's opening asks before the copy takes
// the name, naming who opened the document. "No", the answer offered, leaves the document byte
// for byte and the copy aside, says where it waits, and the window creates nothing; the next
// opening asks again, and "Sì" puts the copy in place, said with the year's refusal. The
// register's rows stay as the record left them throughout.
TEST_P(frmBollTest, ACopyOfRecordedPagesTakesTheNameOfADocumentOpenInLibreOfficeOnlyOnTheUsersWord) {
    struct Stop {};
    g_cnDitt->execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, "
                                     "num_pag) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40)"));
    writeCounted();
    QTemporaryDir elsewhere;
    const QString draft = elsewhere.filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 41, QString(), g_Annc, {}, draft);
    setBollStepHook([](const char* at) {
        if (qstrcmp(at, "registrata") == 0) throw Stop{};
    });
    EXPECT_THROW(RegistraCopiaPagbol(*g_cnDitt, g_PthEser, draft, 2004, cerca_Pagbol(*g_cnDitt, 2004), 41, 43), Stop);
    setBollStepHook(nullptr);
    const QString aside = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"));
    ASSERT_TRUE(QFile::exists(aside));
    ASSERT_FALSE(QFile::exists(copy()));
    const QStringList recorded = registerRows();
    ASSERT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 43);
    // The document open in LibreOffice under the year's copy's name.
    ASSERT_TRUE(QFile::copy(BollBilancioPath(g_PthEser), copy()));
    const QByteArray open = bytesOf(copy());
    ASSERT_TRUE(writeOfficeLock(copy()));
    const QString question = heldQuestion(copy());
    const QString waits = QStringLiteral(
                              "Il Libro Inventari registra le pagine della stampa del Bilancio, ma la loro copia non "
                              "ha preso il nome\r\n%1\r\nperché il documento con quel nome non è stato sostituito. "
                              "La copia resta nella cartella dell'esercizio come\r\n%2\r\ne alla prossima apertura "
                              "di questa finestra viene chiesto di nuovo di metterla al suo posto.")
                              .arg(copy(), aside);

    prompts.clear();
    prompts.answer(AnsNo).answer(AnsOK);
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(), (QStringList{question, waits}));
    EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
    EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
    EXPECT_EQ(bytesOf(copy()), open);
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_EQ(registerRows(), recorded);
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_FALSE(enabled("cmd_PrintCopy")) << "the document in the copy's place is not the recorded copy";
    EXPECT_TRUE(enabled("cmd_Exit"));
    closeWindow();

    prompts.clear();
    prompts.answer(AnsYes).answer(AnsOK);
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(),
              (QStringList{question, replacedWhileHeld(QStringLiteral("BilanInv.docx")) + QStringLiteral("\r\n\r\n") +
                                         kGiaGenerata}));
    EXPECT_EQ(firstPageNumber(copy()), 41);
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_EQ(registerRows(), recorded);
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_TRUE(enabled("cmd_PrintCopy"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(frmBollTest, PrenumberedSheets) {
    g_cnDitt->execute(
        QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                       "VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
        {QDate(2003, 12, 10)});
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(text("txt_data_vidim"), QStringLiteral("10/12/2003"));
    EXPECT_EQ(text("txt_soggetto"), QStringLiteral("Notaio Ferrari"));
    EXPECT_EQ(text("txt_residuo"), QStringLiteral("70"));
    EXPECT_EQ(text("txt_blocco"), QStringLiteral("31"));
    click("opt_blocco");
    EXPECT_TRUE(child<controls::edtCampo>("txt_residuo")->Updatable());
    EXPECT_FALSE(child<controls::edtCampo>("txt_pagbol")->Updatable());
    // Back to "No" and again "Si": each time the chosen mode's fields take input.
    click("opt_pagbol");
    EXPECT_TRUE(child<controls::edtCampo>("txt_pagbol")->isEnabled());
    EXPECT_FALSE(child<controls::edtCampo>("txt_residuo")->isEnabled());
    click("opt_blocco");
    EXPECT_TRUE(child<controls::edtCampo>("txt_residuo")->isEnabled());
    EXPECT_FALSE(child<controls::edtCampo>("txt_pagbol")->isEnabled());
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
    writeCounted();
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
// (said, with the queue and the pages), one that refuses it as lp does without a print service
// (told in Italian).
TEST_P(frmBollTest, PrintsTheBalanceThroughLp) {
    writeCounted();
    struct Case {
        const char* name;
        const char* lpScript; // after the recording of the arguments
        QString message;
    } cases[] = {
        {"lp takes the job", kLpTakes,
         QStringLiteral("Stampa inviata alla stampante \"fake\":\r\nBilancio.docx, 3 pagine.")},
        {"no print service", kLpRefuses, kLpRefused},
    };
    ASSERT_NE(openWindow(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLp lp(c.lpScript);
        prompts.clear();
        if (!c.message.isEmpty()) prompts.answer(AnsOK);
        click("cmd_Print");
        const QStringList args = lp.args();
        ASSERT_FALSE(args.isEmpty());
        EXPECT_TRUE(args.last().endsWith(QStringLiteral("Bilancio.pdf")));
        EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
        EXPECT_FALSE(enabled("cmd_PrintCopy")) << "no register copy yet";
        EXPECT_TRUE(child<QWidget>("prbProg")->isHidden());
        EXPECT_EQ(prompts.unexpected(), 0);
        EXPECT_EQ(prompts.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
        }
    }
}

// The register copy was made and its pages recorded, then its print went wrong: the window,
// opened again, says how to print the recorded copy again, and does it without recording
// its pages a second time.
TEST_P(frmBollTest, AFailedPrintOfTheCopyIsPrintedAgain) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40)"));
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 43);
    EXPECT_TRUE(enabled("cmd_PrintCopy"));
    {
        FakeLp lp(kLpRefuses);
        prompts.clear();
        prompts.answer(AnsOK);
        click("cmd_PrintCopy");
        ASSERT_FALSE(lp.args().isEmpty());
        EXPECT_TRUE(lp.args().last().endsWith(QStringLiteral("BilanInv.pdf")));
        EXPECT_EQ(prompts.texts(), QStringList{kLpRefused});
    }
    closeWindow();

    prompts.clear();
    prompts.answer(AnsOK);
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(), QStringList{kGiaGenerata});
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_TRUE(enabled("cmd_PrintCopy") && enabled("cmd_Exit"));
    {
        FakeLp lp(kLpTakes);
        prompts.clear();
        prompts.answer(AnsOK);
        click("cmd_PrintCopy");
        ASSERT_FALSE(lp.args().isEmpty());
        EXPECT_TRUE(lp.args().last().endsWith(QStringLiteral("BilanInv.pdf")));
        EXPECT_EQ(prompts.texts(),
                  QStringList{
                      QStringLiteral("Stampa inviata alla stampante \"fake\":\r\nBilanInv.docx, 3 pagine.")});
    }
    EXPECT_TRUE(enabled("cmd_PrintCopy") && enabled("cmd_Exit"));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 43) << "the pages are not recorded twice";
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM pagbol")), 1);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "&Stampa" pressed while "&Crea" makes the copy (the window yields to the events) neither
// prints nor gives "&Esci" back before the copy is made.
TEST_P(frmBollTest, StampaDuringCreaWaitsForTheCopy) {
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    FakeLp lp(kLpTakes);
    bool pressed = false, exitDuring = true;
    QTimer::singleShot(0, window, [&] {
        pressed = true;
        click("cmd_Print");
        exitDuring = enabled("cmd_Exit");
    });
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(pressed);
    EXPECT_FALSE(exitDuring) << "\"&Esci\" stays off until the copy is made";
    EXPECT_TRUE(lp.args().isEmpty()) << "nothing printed meanwhile";
    EXPECT_TRUE(QFile::exists(copy()));
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_TRUE(enabled("cmd_Print") && enabled("cmd_PrintCopy") && enabled("cmd_Exit"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Another station recorded its pages after this window opened: "&Crea" records nothing,
// keeps no copy and tells where the register now continues; made again from there, it is
// recorded.
TEST_P(frmBollTest, ARegisterThatMovedOnMeanwhile) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("53"));
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    other->execute(QStringLiteral("UPDATE pagbol SET num_pag = 62"));
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Un'altra stampa ha registrato le sue pagine sul Libro Inventari mentre questa era "
                                         "in corso: nulla è stato registrato.\r\nIl registro ora continua dalla pagina "
                                         "63; premere \"Crea\" per rifare la stampa da quella pagina.")});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 62);
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("63"));
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
    EXPECT_TRUE(child<QLabel>("lbl_generato")->isHidden());
    prompts.clear();
    prompts.answer(AnsNo);
    click("cmd_Create");
    EXPECT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 65);
    EXPECT_TRUE(doc::Document::open(copy(), true).storyText(0, doc::Story::Header).contains(QStringLiteral("2004/")));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Another station holds the lock of the year's copy while this one records it (a station of
// this program, or of an earlier version with its own kind of lock): "Crea" waits for it in
// the program's wait window, which names the register of the year while the program keeps
// painting; "Annulla" gives the wait up: nothing recorded, no copy, the user told so, "Crea"
// on again. Once the other station is done, "Crea" records the copy.
TEST_P(frmBollTest, AnotherStationRecordingTheYearsCopy) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    writeCounted();
    const QString lock = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock"));
    const QString awaited =
        QStringLiteral("La stampa su Libro Inventari dell'esercizio 2004 è in registrazione su un'altra postazione.");
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier version's lock" : "this version's lock");
        os::FileLock ours(lock);
        QLockFile theirs(lock);
        ASSERT_TRUE(earlier ? theirs.tryLock(0) : ours.tryTake() == os::FileLock::State::Taken);
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
        ASSERT_TRUE(enabled("cmd_Create"));
        prompts.clear();
        prompts.answer(AnsOK);
        {
            WaitWindowProbe probe(WaitWindowProbe::giveUp);
            click("cmd_Create");
            ASSERT_TRUE(probe.answered) << "no wait window";
            EXPECT_EQ(probe.named, awaited);
        }
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(prompts.texts()[0], awaited + QStringLiteral("\r\nL'operazione è stata annullata: le modifiche in "
                                                               "corso non sono state registrate."));
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Operazione annullata."));
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 52);
        EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));
        ours.release();
        theirs.unlock();
        prompts.clear();
        prompts.answer(AnsNo);
        click("cmd_Create");
        EXPECT_TRUE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
        EXPECT_EQ(QDir(g_PthEser).entryList({QStringLiteral(".BilanInv.docx.lock*")}, QDir::Files | QDir::Hidden),
                  QStringList());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
        forgetBollPrints();
    }
}

// The start page typed below the register's next page (the register stands at 52, the window
// proposes 53): before the copy prints over pages that the register records, the user is
// asked, naming them. No changes nothing; Sì makes the copy from the page typed, and the
// register's last page never goes down. Another station's print while the question is
// shown: nothing is written, and the user is told.
TEST_P(frmBollTest, AStartPageBelowTheRegistersNextPage) {
    writeBilancio(g_PthEser);
    // The copies of the balance from the pages typed below, counted beforehand as the copy
    // from the page proposed is (in one run of LibreOffice).
    {
        const BollCopie from53(g_PthEser, 53, QString(), g_Annc, g_CFis), from6(g_PthEser, 6, QString(), g_Annc, g_CFis),
            from51(g_PthEser, 51, QString(), g_Annc, g_CFis);
        doc::pageCounts(from53.counted() + QList{from6.counted().value(0), from51.counted().value(0)});
    }
    const QString vuoi = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + copy() +
                         QStringLiteral(".\r\n\r\nVuoi vederlo adesso?");
    auto question = [](int start, const char* pages) {
        return QStringLiteral("Il Libro Inventari registra già le pagine fino alla 52: la stampa dalla pagina %1 "
                              "stamperebbe di nuovo %2.\r\n\r\nStampare comunque?")
            .arg(start)
            .arg(QString::fromLatin1(pages));
    };
    struct Case {
        const char* name;
        int start;
        MsgAnswer answer;
        bool elsewhere; // another station records pages 53 to 62 while the question is shown
        QString question;
        QString after; // told after the question
        int stored;    // the register's last page afterwards
    } cases[] = {
        {"6 typed, No", 6, AnsNo, false, question(6, "le pagine dalla 6 alla 8"), QString(), 52},
        {"6 typed, Sì", 6, AnsYes, false, question(6, "le pagine dalla 6 alla 8"), vuoi, 52},
        {"51 typed, Sì: the register goes on after its last page", 51, AnsYes, false,
         question(51, "le pagine dalla 51 alla 52"), vuoi, 53},
        {"6 typed, Sì, another station printed meanwhile", 6, AnsYes, true, question(6, "le pagine dalla 6 alla 8"),
         MsgPagbolMoved(63), 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(copy());
        g_cnDitt->execute(QStringLiteral("DELETE FROM pagbol"));
        g_cnDitt->execute(QStringLiteral(
            "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
            "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_EQ(text("txt_pagbol"), QStringLiteral("53"));
        child<controls::edtCampo>("txt_pagbol")->setText(QString::number(c.start));
        std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
            if (c.elsewhere && r.text == c.question) other->execute(QStringLiteral("UPDATE pagbol SET num_pag = 62"));
            return std::nullopt;
        };
        prompts.answer(c.answer);
        if (!c.after.isEmpty()) prompts.answer(c.after == vuoi ? AnsNo : AnsOK);
        click("cmd_Create");
        prompts.onAsk = nullptr;
        QStringList told{c.question};
        if (!c.after.isEmpty()) told << c.after;
        EXPECT_EQ(prompts.texts(), told);
        EXPECT_EQ(prompts.requests().value(0).buttons, MsgButtons::YesNo);
        EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second) << "No is the default";
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), c.stored);
        const bool made = c.answer == AnsYes && !c.elsewhere;
        ASSERT_EQ(QFile::exists(copy()), made);
        if (made) {
            EXPECT_EQ(firstPageNumber(copy()), c.start);
        } else {
            EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));
        }
        EXPECT_EQ(cerca_Pagbol(*g_cnDitt, 2004).nIniz, c.stored + 1) << "the next print";
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
    }
}

// The balance document gained a page after the window counted its copy (3 pages, the
// register at 52): the copy made has 4. A start page asked for with the pages counted is
// asked again when the copy names other pages printed again, and refused when its last page
// goes beyond what the register numbers. Nothing is recorded.
TEST_P(frmBollTest, TheCopyMadeTakesAPageMoreThanCounted) {
    const QString skipped = QStringLiteral("Il Libro Inventari registra le pagine fino alla 52: la stampa dalla pagina "
                                           "32765 salterebbe le pagine dalla 53 alla 32764.\r\n\r\nStampare comunque?");
    const struct Case {
        const char* name;
        int start;
        QStringList told; // the last answered No or OK
    } cases[] = {
        {"6: pages 6 to 9 printed again, not 6 to 8", 6,
         {MsgPagineRegistrate(6, 8, 52), MsgPagineRegistrate(6, 9, 52)}},
        {"32765: the copy's last page beyond 32767", 32765,
         {skipped, QStringLiteral("La pagina iniziale deve essere un numero intero da 1 a 32764: il Libro Inventari "
                                  "numera le pagine fino alla 32767 e la stampa ne occupa 4.")}},
    };
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCounted();
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
        {
            doc::Document d = doc::Document::open(BollBilancioPath(g_PthEser));
            d.selection().endStory();
            d.selection().insertBreak(doc::BreakKind::Page);
            d.selection().typeText(QStringLiteral("APPENDICE"));
            d.saveAs(BollBilancioPath(g_PthEser));
        }
        child<controls::edtCampo>("txt_pagbol")->setText(QString::number(c.start));
        prompts.clear();
        prompts.answer(AnsYes);
        prompts.answer(c.told.last().endsWith(QStringLiteral("comunque?")) ? AnsNo : AnsOK);
        click("cmd_Create");
        EXPECT_EQ(prompts.texts(), c.told);
        EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("4"));
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 52);
        EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));
        EXPECT_TRUE(child<QWidget>("prbProg")->isHidden());
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
    }
}

// "Vuoi vederlo adesso?" answered Sì on a computer without a program for .docx: told as
// everywhere else; the read-only copy made for the program does not stay behind.
TEST_P(frmBollTest, ShownWithoutAProgramForIt) {
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    QString launched;
    os::setLaunchHook([&](const os::LaunchRequest& r) {
        launched = r.file;
        return int(os::LaunchNoAssociation);
    });
    prompts.answer(AnsYes);
    prompts.answer(AnsOK);
    click("cmd_Create");
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.texts()[1], QStringLiteral("Non è stato possibile aprire il documento ") + copy() +
                                      QStringLiteral(": manca un programma per i documenti .docx (ad esempio "
                                                     "LibreOffice Writer)."));
    EXPECT_EQ(prompts.requests()[1].title, productName() + QStringLiteral(": Creazione Documenti."));
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_FALSE(launched.isEmpty());
    EXPECT_NE(launched, copy()) << "a read-only copy is offered";
    EXPECT_FALSE(QFile::exists(launched)) << "a copy never shown is removed";
    EXPECT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A print that succeeds says where it went and how many pages: into the PDF file chosen in
// "Imposta > Stampante", or to a print queue. While LibreOffice and lp work, the wait pointer,
// and the bar says what is going on.
TEST_P(frmBollTest, APrintThatSucceedsSaysWhereAndHowManyPages) {
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("libro.pdf"));
    setCurrentPrinter({PrinterChoice::File, file});
    prompts.answer(AnsOK);
    click("cmd_Print");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Stampa eseguita nel file ") + file +
                                           QStringLiteral(":\r\nBilancio.docx, 3 pagine.")});
    EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
    EXPECT_EQ(prompts.requests().value(0).icon, MsgIcon::Information);
    EXPECT_TRUE(QFile::exists(file));

    setCurrentPrinter({PrinterChoice::Queue, QStringLiteral("Contabilita")});
    FakeLp lp("sleep 0.3\necho \"request id is Contabilita-12 (1 file(s))\"\n");
    prompts.clear();
    prompts.answer(AnsOK);
    {
        WaitWatch watch([this] {
            auto* bar = child<QProgressBar>("prbProg");
            return bar->isHidden() ? QString() : bar->format().remove(QStringLiteral("%p%"));
        });
        click("cmd_Print");
        EXPECT_TRUE(watch.waitPointer);
        EXPECT_EQ(watch.lines, (QStringList{"Conversione in PDF con LibreOffice di Bilancio.docx ...",
                                            "Invio alla stampante \"Contabilita\" ..."}));
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(lp.args().mid(0, 2), (QStringList{"-d", "Contabilita"}));
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral(
                  "Stampa inviata alla stampante \"Contabilita\":\r\nBilancio.docx, 3 pagine.")});
    EXPECT_TRUE(child<QWidget>("prbProg")->isHidden());
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "&Crea" ends its wait before it asks whether to show the copy: the bar and the help line
// are gone when the question comes, in both modes.
TEST_P(frmBollTest, TheWaitIsOverBeforeTheQuestion) {
    g_cnDitt->execute(
        QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, utilizzo) "
                       "VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
        {QDate(2003, 12, 10)});
    writeBilancio(g_PthEser);
    for (const char* mode : {"opt_pagbol", "opt_blocco"}) {
        SCOPED_TRACE(mode);
        QFile::remove(copy());
        forgetBollPrints();
        countCopies(); // as the register stands after the last print
        ASSERT_NE(openWindow(), nullptr);
        click(mode);
        bool barShown = true;
        QString help = QStringLiteral("?");
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest&) -> std::optional<PromptReply> {
            barShown = !child<QProgressBar>("prbProg")->isHidden();
            help = child<QLabel>("lblHelp")->text();
            return std::nullopt;
        };
        prompts.answer(AnsNo);
        click("cmd_Create");
        prompts.onAsk = nullptr;
        ASSERT_TRUE(QFile::exists(copy()));
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts().value(0).endsWith(QStringLiteral("Vuoi vederlo adesso?")));
        EXPECT_FALSE(barShown) << "the progress still shown under the question";
        EXPECT_EQ(help, QString());
        EXPECT_FALSE(child<QLabel>("lbl_generato")->isHidden());
        closeWindow();
    }
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The keyboard reaches the window once its commands are on again: after the pages were
// counted when it opened, after a refusal, after "&Crea". Tab moves within the window.
TEST_P(frmBollTest, TheKeyboardComesBackToTheWindow) {
    CreateMainForm()->show();
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    struct Case {
        const char* name;
        bool counted, copy;
        const char* before; // the command pressed first; empty: none
    } cases[] = {
        {"pages counted when the window opens", false, false, ""},
        {"the year printed already", true, true, ""},
        {"after Crea", true, false, "cmd_Create"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(copy());
        QFile::remove(BollBilancioPath(g_PthEser));
        if (c.copy) writeBilancio(g_PthEser), QFile::rename(BollBilancioPath(g_PthEser), copy());
        writeBilancio(g_PthEser);
        if (c.counted) countCopies();
        prompts.clear();
        prompts.answer(AnsOK);
        ASSERT_NE(openWindow(), nullptr);
        // Done with its opening: "&Esci" is on from the start, the bar goes with the count.
        ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
        QCoreApplication::processEvents();
        if (*c.before) {
            prompts.answer(AnsNo);
            click(c.before);
        }
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "the keyboard goes nowhere";
        EXPECT_TRUE(window->isAncestorOf(focus)) << focus->objectName().toStdString();
        EXPECT_TRUE(focus->isEnabled());
        QTest::keyClick(focus, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()));
        closeWindow();
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// "&Esci" while LibreOffice counts the pages of the copies when the window opens: the count
// goes on beside the user's work, so the window closes at once, LibreOffice ended and no
// count kept, and the main window's items come back. While the window is open its menu item
// is off: a click on it during the count opens no second window (whose count would run
// inside this one's, and whose closing would unregister this one).
TEST_P(frmBollTest, EsciWhileThePagesAreCounted) {
    writeBilancio(g_PthEser);
    const SlowOffice office;
    QAction* stampa = CreateMainForm()->item(QStringLiteral("mnuBilaStam"));
    QAction* libro = CreateMainForm()->item(QStringLiteral("mnuBilaStamInv"));
    ASSERT_NE(openWindow(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(office.alive(), 10000);
    // Counting: the help line and the bar, every command off but "&Esci".
    EXPECT_EQ(child<QLabel>("lblHelp")->text(),
              QStringLiteral("Attendere. Controllo del Bilancio per stampa su Libro Inventari in corso..."));
    EXPECT_FALSE(child<QWidget>("prbProg")->isHidden());
    EXPECT_FALSE(enabled("cmd_Create") || enabled("cmd_Print") || enabled("frm_bollato"));
    EXPECT_TRUE(enabled("cmd_Exit"));
    EXPECT_EQ(text("txt_pagine_bilancio"), QString());
    EXPECT_FALSE(stampa->isEnabled());
    EXPECT_FALSE(libro->isEnabled()) << "one register window at a time";
    libro->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(CreateMainForm()->findChildren<frmBoll*>().size(), 1);

    QPointer<frmBoll> alive(window);
    click("cmd_Exit");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the window closed";
    window = nullptr;
    // The kernel ends a killed process on its own time.
    QTRY_VERIFY_WITH_TIMEOUT(!office.alive(), 5000);
    const PagbolStart at = cerca_Pagbol(*g_cnDitt, g_Annc.toInt());
    const BollCopie copies(g_PthEser, at.nIniz, at.sInte, g_Annc, g_CFis);
    for (const doc::Counted& c : copies.counted()) {
        ASSERT_TRUE(QFile::exists(c.document));
        EXPECT_EQ(doc::keptPageCount(c), std::nullopt);
    }
    EXPECT_TRUE(stampa->isEnabled());
    EXPECT_TRUE(libro->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'\n').toStdString();
}

// Each print's wait line names what it prints: "&Stampa" the balance document as it is,
// "Stampa &Libro" the copy for the Libro Inventari, here into a PDF file.
TEST_P(frmBollTest, EachPrintNamesWhatItPrints) {
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    QTemporaryDir out;
    const QString file = QDir(out.path()).filePath(QStringLiteral("stampa.pdf"));
    const struct Case {
        const char* button;
        QString help, printed;
    } cases[] = {
        {"cmd_Print", QStringLiteral("Attendere. Stampa Bilancio in corso ..."), QStringLiteral("Bilancio.docx")},
        {"cmd_PrintCopy", QStringLiteral("Attendere. Stampa Bilancio su Libro Inventari in corso ..."),
         QStringLiteral("BilanInv.docx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QFile::remove(file);
        setCurrentPrinter({PrinterChoice::File, file});
        prompts.clear();
        prompts.answer(AnsOK);
        {
            WaitWatch watch([this] { return child<QLabel>("lblHelp")->text(); });
            click(c.button);
            EXPECT_EQ(watch.lines, QStringList{c.help});
        }
        ASSERT_EQ(prompts.texts().size(), 1);
        EXPECT_TRUE(prompts.texts()[0].contains(c.printed)) << prompts.texts()[0].toStdString();
        EXPECT_TRUE(QFile::exists(file));
    }
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The pages kept beside the register copy are believed only when they are the program's own
// for that copy: a count of 1 page for the 3-page copies written by another program, or under
// another user's key, is passed over and the copies counted; a count file of 64 MB is not
// read at all (the window opens at once and in little memory). The register takes the 3
// pages of the copy it prints.
TEST_P(frmBollTest, AKeptCountNotTheProgramsOwnIsNotBelieved) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 40)"));
    writeBilancio(g_PthEser);
    const QString kept = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine"));
    // One page for each copy the window would make, written as `line` says.
    const auto onePage = [](QFile& f, const std::function<QByteArray(const QByteArray&)>& line) {
        const PagbolStart at = cerca_Pagbol(*g_cnDitt, g_Annc.toInt());
        const BollCopie copies(g_PthEser, at.nIniz, at.sInte, g_Annc, g_CFis);
        for (const doc::Counted& c : copies.counted()) {
            QFile doc(c.document);
            QCryptographicHash h(QCryptographicHash::Sha256);
            ASSERT_TRUE(doc.open(QIODevice::ReadOnly) && h.addData(&doc));
            f.write(line(h.result().toHex()) + '\n');
        }
    };
    QByteArray otherKey(32, '\0');
    QRandomGenerator::global()->generate(otherKey.begin(), otherKey.end());
    const struct Case {
        const char* name;
        std::function<void(QFile&)> write;
    } cases[] = {
        {"written by another program", [&](QFile& f) { onePage(f, [](const QByteArray& sum) { return sum + " 1"; }); }},
        {"under another user's key",
         [&](QFile& f) {
             onePage(f, [&](const QByteArray& sum) {
                 return sum + " 1 " +
                        QMessageAuthenticationCode::hash(sum + " 1 BilanInv.docx", otherKey, QCryptographicHash::Sha256)
                            .toHex();
             });
         }},
        {"64 MB of lines",
         [&](QFile& f) {
             QByteArray lines;
             while (lines.size() < (1 << 20)) lines += QByteArray(64, 'a') + " 1\n";
             while (f.size() < (64LL << 20)) f.write(lines);
             onePage(f, [](const QByteArray& sum) { return sum + " 1"; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int start = cerca_Pagbol(*g_cnDitt, g_Annc.toInt()).nIniz;
        {
            QFile f(kept);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            c.write(f);
        }
        const qint64 written = QFileInfo(kept).size();
        prompts.clear();
        const Opening o = openMeasured();
        std::printf("Conteggio conservato %s (%lld byte): finestra aperta in %lld ms, picco di memoria %lld MB\n",
                    c.name, written, o.ms, o.peak >> 20);
        ASSERT_GE(o.peak, 0) << "opened and ready";
        EXPECT_LT(o.peak, 300LL << 20);
        EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
        prompts.answer(AnsNo);
        click("cmd_Create");
        ASSERT_TRUE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), start + 2);
        EXPECT_LE(QFileInfo(kept).size(), 4096) << "the count file is the program's own again";
        closeWindow();
        QFile::remove(copy());
        forgetBollPrints();
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// The page count kept beside the register copy is written in the place of a symbolic link
// that stands where it goes: the link is replaced by the program's own file, and its target
// (elsewhere) stays as it was, through the count at the opening and the print.
TEST_P(frmBollTest, AKeptCountReplacesALinkInItsPlace) {
    writeBilancio(g_PthEser);
    QTemporaryDir elsewhere;
    const QString kept = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine"));
    const QString target = elsewhere.filePath(QStringLiteral("conteggio"));
    const auto targetBytes = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(illeggibile)");
    };
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("altrove\n");
    }
    ASSERT_TRUE(QFile::link(target, kept));
    ASSERT_GE(openMeasured().peak, 0) << "opened and ready";
    EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
    EXPECT_EQ(targetBytes(), QByteArray("altrove\n"));
    EXPECT_FALSE(QFileInfo(kept).isSymLink());
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_FALSE(QFileInfo(copy()).isSymLink());
    EXPECT_EQ(doc::keptPageCount(copy()), std::optional<int>(3));
    EXPECT_EQ(targetBytes(), QByteArray("altrove\n"));
    EXPECT_FALSE(QFileInfo(kept).isSymLink());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Named pipes in the place of the files the window reads beside the documents (the copies'
// kept page count; the note beside the copy of a stopped print; the lock of the year's copy,
// and the file with which an earlier version took a lock over, which is no lock and stays)
// are not waited on: the window would hang until something wrote to them. The copies are
// counted again, their count kept in the program's own file, the stopped print's copy, with
// no note to go by, goes, and "&Crea" tells that it cannot take the lock.
TEST_P(frmBollTest, PipesInPlaceOfTheKeptFilesAreNotWaitedOn) {
    writeBilancio(g_PthEser);
    const QString kept = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.pagine"));
    const QString made = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.nuova.docx"));
    const FifoWatch count(kept);
    const FifoWatch note(QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.registrazione")));
    // Where an earlier version took a stopped holder's lock over.
    const FifoWatch oldLock(QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock.rmlock")));
    ASSERT_TRUE(count.made() && note.made() && oldLock.made());
    {
        QFile f(made);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copia di una stampa interrotta");
    }
    ASSERT_GE(openMeasured().peak, 0) << "opened and ready";
    EXPECT_FALSE(count.opened()) << "the kept count's pipe was opened to read";
    EXPECT_FALSE(note.opened()) << "the note's pipe was opened to read";
    EXPECT_FALSE(oldLock.opened()) << "the old lock's pipe was opened";
    EXPECT_TRUE(QFileInfo(QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock.rmlock"))).exists())
        << "taken for a lock file and removed";
    EXPECT_EQ(text("txt_pagine_bilancio"), QStringLiteral("3"));
    EXPECT_FALSE(QFile::exists(made));
    EXPECT_TRUE(QFileInfo(kept).isFile());
    EXPECT_EQ(prompts.unexpected(), 0);

    // The lock of the year's register copy, read when one is found: "&Crea" tells why it
    // cannot take it, and makes and records nothing.
    const QString lockFile = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock"));
    const FifoWatch lock(lockFile);
    ASSERT_TRUE(lock.made());
    const int recorded = number(QStringLiteral("SELECT COUNT(*) FROM pagbol"));
    prompts.answer(AnsIgnore);
    click("cmd_Create");
    EXPECT_FALSE(lock.opened()) << "the lock's pipe was opened to read";
    EXPECT_TRUE(prompts.texts().value(0).contains(kPipeInPlace.arg(lockFile)))
        << prompts.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM pagbol")), recorded);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A register whose last page is the last its numbers take (32767): the window opens on the
// page after it, and "&Crea" refuses it, the limit said; nothing is made or recorded.
TEST_P(frmBollTest, AFullRegisterOpensAndSaysItsLimit) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag, "
        "intestazione) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 32767, 'Tessitura')"));
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.unexpected(), 0);
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("32768"));
    ASSERT_TRUE(enabled("cmd_Create"));
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{MsgPaginaIniziale(3)});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 32767);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A balance document (as a word processor may save it) whose endnotes number from
// 2,000,000,000 in letters: the window makes and counts its copies in a moment and in little
// memory (the marks would be 77 million letters each), the copy's marks are short, and the
// register takes the pages of the copy it prints.
TEST_P(frmBollTest, EndnotesNumberedFromTwoBillionInLetters) {
    writeBilancio(g_PthEser);
    const QString bilancio = BollBilancioPath(g_PthEser);
    for (int n = 1; n <= 3; ++n) addNote(bilancio, "endnote", n, "Nota di chiusura " + std::to_string(n) + ".");
    {
        doc::Package pkg = doc::Package::load(bilancio);
        std::string body = pkg.part("word/document.xml");
        const size_t sect = body.rfind("<w:sectPr");
        ASSERT_NE(sect, std::string::npos);
        body.insert(body.find("<w:pgSz", sect),
                    R"(<w:endnotePr><w:numFmt w:val="lowerLetter"/><w:numStart w:val="2000000000"/></w:endnotePr>)");
        pkg.setPart("word/document.xml", body);
        pkg.save(bilancio);
    }
    const Opening o = openMeasured();
    std::printf("Note numerate da 2.000.000.000 in lettere: copie fatte in %lld ms, picco di memoria %lld MB\n",
                o.ms, o.peak >> 20);
    ASSERT_GE(o.peak, 0) << "opened and ready";
    EXPECT_LT(o.peak, 300LL << 20);
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_TRUE(QFile::exists(copy()));
    const std::string xml = doc::Package::load(copy()).part("word/document.xml");
    EXPECT_LT(xml.size(), size_t(1) << 20);
    for (const char* mark : {">xxxxxxxxxxxxxxxx<", ">yyyyyyyyyyyyyyyy<", ">zzzzzzzzzzzzzzzz<"})
        EXPECT_NE(xml.find(mark), std::string::npos) << mark;
    int pages = 0;
    pdfText(copy(), &pages);
    EXPECT_EQ(text("txt_pagine_bilancio"), QString::number(pages));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = 2004")), pages);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The bookkeeping runs on both engines in test_spBoll; the window once, on the local archives.
INSTANTIATE_TEST_SUITE_P(Archivi, frmBollTest, ::testing::Values(Backend::SQLite), backendName);

// The blocks of 3 and 100 sheets left: the window offers the older, another station's print
// takes its sheets before "&Crea". The window records nothing, keeps no copy, says where the
// register now continues and shows that block; made again, the print is recorded there.
// Two connections on both engines.
class frmBollStationsTest : public frmBollTest {};
INSTANTIATE_TEST_SUITE_P(Archivi, frmBollStationsTest,
                         ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(frmBollStationsTest, PrenumberedSheetsTakenMeanwhile) {
    for (const auto& [vidim, residuo] :
         {std::pair{QDate(2003, 12, 10), 3}, std::pair{QDate(2004, 6, 1), 100}})
        g_cnDitt->execute(
            QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, "
                           "utilizzo) VALUES ('02', '0', ?, 'Notaio Ferrari', ?, 0)"),
            {vidim, residuo});
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_EQ(text("txt_residuo"), QStringLiteral("3"));
    std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
    other->execute(QStringLiteral("UPDATE blocchi SET utilizzo = 3, residuo = 0 WHERE residuo = 3"));
    click("opt_blocco");
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral(
                  "Un'altra stampa ha usato i fogli prenumerati del Libro Inventari mentre questa "
                  "era in corso: nulla è stato registrato.\r\nIl registro ora continua dal foglio "
                  "1 del blocco vidimato il 01/06/2004 (100 fogli disponibili); premere \"Crea\" "
                  "per rifare la stampa da quel foglio.")});
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(text("txt_data_vidim"), QStringLiteral("01/06/2004"));
    EXPECT_EQ(text("txt_residuo"), QStringLiteral("100"));
    EXPECT_EQ(text("txt_blocco"), QStringLiteral("1"));
    EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Exit"));
    prompts.clear();
    prompts.answer(AnsNo);
    click("cmd_Create");
    EXPECT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(number(QStringLiteral("SELECT residuo FROM blocchi WHERE data_vidim = '2004-06-01'")), 97);
    EXPECT_EQ(number(QStringLiteral("SELECT pagine FROM blcanno WHERE anno = 2004")), 3);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// Another station made the year's copy and recorded its pages after this window opened:
// "&Crea" here records nothing, says that the year's copy is made, and leaves that copy as
// it is.
TEST_P(frmBollStationsTest, TheYearsCopyMadeElsewhereMeanwhile) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    writeCounted();
    ASSERT_NE(openWindow(), nullptr);
    Bilancio_Pagbol(g_PthEser, 53, QStringLiteral("Altra postazione"), g_Annc, {}, copy());
    m_archives->openCompanyAgain()->execute(QStringLiteral("UPDATE pagbol SET num_pag = 55"));
    auto bytes = [this] {
        QFile f(copy());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray theirs = bytes();
    prompts.answer(AnsOK);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{kGiaGenerata});
    EXPECT_EQ(bytes(), theirs);
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_TRUE(enabled("cmd_PrintCopy") && enabled("cmd_Exit"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// What stands, once the window is open, in the place of the year's copy or of its lock: a
// symbolic link to a file elsewhere or to nothing, a named pipe. "&Crea" tells what stands
// there and records nothing: it never writes through the link (its target stays as it was,
// or is not made), never takes it for the year's copy, never waits on the pipe. On both
// engines.
TEST_P(frmBollStationsTest, CreaNeverGoesThroughALinkNorWaitsOnAPipe) {
    writeCounted();
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("altro"));
    const QString lock = QDir(g_PthEser).filePath(QStringLiteral(".BilanInv.docx.lock"));
    struct Case {
        const char* name;
        QString place;
        InPlace what;
        QString said;
    } cases[] = {
        {"a link to nothing in the copy's place", copy(), InPlace::DanglingLink, kLinkInPlace},
        {"a link to a file in the copy's place", copy(), InPlace::LinkToAFile, kLinkInPlace},
        {"a pipe in the copy's place", copy(), InPlace::Pipe, kPipeInPlace},
        {"a link to nothing in the lock's place", lock, InPlace::DanglingLink, kLinkInPlace},
        {"a link to a file in the lock's place", lock, InPlace::LinkToAFile, kLinkInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        if (c.what == InPlace::LinkToAFile) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("altrove\n");
        }
        prompts.clear();
        ASSERT_GE(openMeasured().peak, 0) << "opened and ready";
        ASSERT_EQ(prompts.texts(), QStringList());
        std::optional<FifoWatch> fifo;
        if (c.what == InPlace::Pipe) ASSERT_TRUE(fifo.emplace(c.place).made());
        else ASSERT_TRUE(QFile::link(target, c.place));
        prompts.answer(AnsIgnore);
        click("cmd_Create");
        EXPECT_TRUE(prompts.texts().value(0).contains(c.said.arg(c.place)))
            << prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(number(QStringLiteral("SELECT COUNT(*) FROM pagbol")), 0) << "pages recorded";
        EXPECT_EQ(bytesOf(target), c.what == InPlace::LinkToAFile ? QByteArray("altrove\n") : QByteArray());
        EXPECT_EQ(QFileInfo::exists(target), c.what == InPlace::LinkToAFile) << "the link's target";
        if (fifo) EXPECT_FALSE(fifo->opened()) << "the pipe was opened";
        EXPECT_TRUE(QFileInfo(c.place).isSymLink() || c.what == InPlace::Pipe) << "what stands there stays";
        EXPECT_FALSE(os::isRegularFile(copy())) << "a copy made";
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(c.place);
    }
}

// Another station, whose documents folder is not this one's, printed the year and the
// register records it, numbered by the program or on pre-numbered sheets: the window asks
// whether to print the year again, saying the pages or the sheets recorded and where this
// station expects the copy; No leaves it refused as for a printed year, with no copy here to
// print again. Opened before that print was recorded, its "Crea" asks the same, and No
// records nothing.
TEST_P(frmBollStationsTest, TheYearRecordedFromAnotherDocumentsFolder) {
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, num_pag) "
        "VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    writeCounted();
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    const QString theirs = QDir(elsewhere.path()).filePath(QStringLiteral("001/2004"));
    QDir().mkpath(theirs);
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const struct Case {
        bool blocchi, openedBefore;
        QString recorded;
    } cases[] = {
        {false, false, QStringLiteral("le pagine dalla 53 alla 55")},
        {true, false, QStringLiteral("i fogli prenumerati dal 31 al 33, registrati il 31/03/2005")},
        {false, true, QStringLiteral("le pagine dalla 53 alla 55")},
        {true, true, QStringLiteral("i fogli prenumerati dal 31 al 33, registrati il 31/03/2005")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blocchi ? "sheets" : "numbered") + (c.openedBefore ? ", opened before" : ""));
        registerAt52();
        auto printElsewhere = [&] {
            std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
            const CopiaOutcome o =
                c.blocchi ? RegistraCopiaBlocchi(*other, theirs, draft, 2004, *cerca_Blocchi(*other, 3), 3, 70,
                                                 QDate(2005, 3, 31), QStringLiteral("bianchi"))
                          : RegistraCopiaPagbol(*other, theirs, draft, 2004, cerca_Pagbol(*other, 2004), 53, 55);
            ASSERT_EQ(o, CopiaOutcome::Recorded);
        };
        const QString told =
            QStringLiteral(
                "La Stampa su Libro Inventari è già stata generata!\r\nIl Libro Inventari registra la "
                "stampa dell'esercizio 2004: ") +
            c.recorded +
            QStringLiteral(
                ".\r\nLa copia non si trova nella cartella dei documenti di questa postazione, dove è "
                "attesa come\r\n") +
            copy() +
            QStringLiteral(
                "\r\nSe non è stata tolta, si trova nella cartella dei documenti della postazione che ha "
                "eseguito la stampa (verificare il \"Percorso Documenti\" delle postazioni).\r\n\r\n"
                "Stampare di nuovo l'esercizio sul Libro Inventari, dopo le pagine già registrate? La "
                "nuova stampa viene registrata accanto alla precedente; con \"No\" nulla viene "
                "registrato di nuovo.");
        prompts.clear();
        prompts.answer(AnsNo);
        if (c.openedBefore) {
            ASSERT_NE(openWindow(), nullptr);
            ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
            ASSERT_TRUE(enabled("cmd_Create"));
            ASSERT_NO_FATAL_FAILURE(printElsewhere());
            click(c.blocchi ? "opt_blocco" : "opt_pagbol");
            click("cmd_Create");
            EXPECT_TRUE(enabled("cmd_Print")) << "the balance document can be printed";
        } else {
            ASSERT_NO_FATAL_FAILURE(printElsewhere());
            ASSERT_NE(openWindow(), nullptr);
            EXPECT_FALSE(enabled("cmd_Print"));
        }
        EXPECT_EQ(prompts.texts(), QStringList{told});
        EXPECT_EQ(prompts.requests().value(0).title, productName() + QStringLiteral(": Stampa Bilancio."));
        EXPECT_EQ(prompts.requests().value(0).buttons, MsgButtons::YesNo);
        EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second) << "No is the default";
        EXPECT_FALSE(enabled("cmd_Create"));
        EXPECT_FALSE(enabled("cmd_PrintCopy"));
        EXPECT_TRUE(enabled("cmd_Exit"));
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), c.blocchi ? 52 : 55);
        EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), c.blocchi ? 33 : 30);
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
        QFile::remove(BollCopyPath(theirs));
    }
}

// The register print window on the sample's 2025, whose register stands at page 52.
class frmBollSampleTest : public DocumentsTest, public BollWindowDriver {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        copyTemplates();
        RegisterBoll();
    }
    void TearDown() override {
        if (window) closeWindow();
        WindowFactories::remove(WindowKey::frmBoll);
        DocumentsTest::TearDown();
    }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
};
INSTANTIATE_TEST_SUITE_P(Archivi, frmBollSampleTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// A start page typed above the register's next page (53) leaves pages out of the register,
// one below it prints pages again: each is asked, naming those pages, before the copy is made
// (LibreOffice has not run when the question comes). No changes nothing; Sì makes the copy
// from the page typed and records it, unless another station's print moved the register on
// while the question was shown. A start page beyond what the register numbers (up to 32767,
// with the copy's pages), or sheets left beyond what the block records, are refused, the
// limit said, before anything is made.
TEST_P(frmBollSampleTest, AStartPageOtherThanTheRegistersNextIsAskedBeforeTheCopyIsMade) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear(QStringLiteral("001"), QStringLiteral("2025")));
    const QString sql = QStringLiteral("SELECT num_pag FROM pagbol WHERE anno = 2025");
    ASSERT_EQ(number(sql), 52);
    // The balance document as the program leaves it: the pages of its copies counted.
    ASSERT_FALSE(createDocs(true, false).isEmpty());
    doc::pageCounts(BollCopie(g_PthEser, 53, cerca_Pagbol(*g_cnDitt, 2025).sInte, g_Annc, g_CFis).counted());
    const QString copy = BollCopyPath(g_PthEser);
    QFile::remove(copy);
    // From here LibreOffice tells each run of it.
    const QString office = os::officeProgram();
    FakePrograms bin;
    const QString runs = QDir(bin.folder()).filePath(QStringLiteral("runs"));
    bin.add(QStringLiteral("soffice"), "echo run >> '" + runs.toUtf8() + "'\nexec '" + office.toUtf8() + "' \"$@\"\n");
    auto officeRuns = [&] {
        QFile f(runs);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    };
    auto sheetsUsed = [] { return number(QStringLiteral("SELECT SUM(utilizzo) FROM blocchi")); };
    const int used = sheetsUsed();
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_TRUE(enabled("cmd_Create")) << "opened on the pages kept";
    ASSERT_EQ(text("txt_pagbol"), QStringLiteral("53"));
    const int pages = text("txt_pagine_bilancio").toInt();
    click("opt_blocco");
    const int sheets = text("txt_pagine_bilancio").toInt();
    ASSERT_FALSE(text("txt_residuo").isEmpty());
    click("opt_pagbol");
    ASSERT_GT(pages, 1);
    const int highest = 32768 - pages;

    const auto skipped = [](int start, const QString& left) {
        return QStringLiteral("Il Libro Inventari registra le pagine fino alla 52: la stampa dalla pagina %1 salterebbe "
                              "%2.\r\n\r\nStampare comunque?")
            .arg(start)
            .arg(left);
    };
    const QString limit = QStringLiteral("La pagina iniziale deve essere un numero intero da 1 a %1: il Libro "
                                         "Inventari numera le pagine fino alla 32767 e la stampa ne occupa %2.")
                              .arg(highest)
                              .arg(pages);
    const struct Case {
        const char* name;
        const char *mode, *field;
        QString typed, told;
    } cases[] = {
        {"57: pages 53 to 56 left out", "opt_pagbol", "txt_pagbol", QStringLiteral("57"),
         skipped(57, QStringLiteral("le pagine dalla 53 alla 56"))},
        {"54: page 53 left out", "opt_pagbol", "txt_pagbol", QStringLiteral("54"),
         skipped(54, QStringLiteral("la pagina 53"))},
        {"50: pages 50 to 52 printed again", "opt_pagbol", "txt_pagbol", QStringLiteral("50"),
         MsgPagineRegistrate(50, 52, 52)},
        {"the highest start page", "opt_pagbol", "txt_pagbol", QString::number(highest),
         skipped(highest, QStringLiteral("le pagine dalla 53 alla %1").arg(highest - 1))},
        {"the page after it", "opt_pagbol", "txt_pagbol", QString::number(highest + 1), limit},
        {"32767", "opt_pagbol", "txt_pagbol", QStringLiteral("32767"), limit},
        {"40000", "opt_pagbol", "txt_pagbol", QStringLiteral("40000"), limit},
        {"40000 sheets left", "opt_blocco", "txt_residuo", QStringLiteral("40000"),
         QStringLiteral("Il numero dei fogli disponibili deve essere un numero intero non superiore a %1: il blocco "
                        "registra fino a 32767 fogli rimasti e la stampa ne usa %2.")
             .arg(32767 + sheets)
             .arg(sheets)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(c.mode);
        const QString shown = text(c.field);
        child<controls::edtCampo>(c.field)->setText(c.typed);
        const bool question = c.told.endsWith(QStringLiteral("Stampare comunque?"));
        QList<int> runsAsked;
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest&) -> std::optional<PromptReply> {
            runsAsked << officeRuns();
            return std::nullopt;
        };
        prompts.answer(question ? AnsNo : AnsOK);
        click("cmd_Create");
        prompts.onAsk = nullptr;
        ASSERT_EQ(prompts.texts(), QStringList{c.told});
        EXPECT_EQ(prompts.requests()[0].buttons, question ? MsgButtons::YesNo : MsgButtons::OKOnly);
        if (question) {
            EXPECT_EQ(prompts.requests()[0].defaultButton, MsgDefault::Second) << "No is the default";
        }
        EXPECT_EQ(runsAsked, QList<int>{0}) << "asked before the copy is made";
        EXPECT_EQ(officeRuns(), 0);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(number(sql), 52);
        EXPECT_EQ(sheetsUsed(), used);
        EXPECT_TRUE(enabled("cmd_Create") && enabled("cmd_Print") && enabled("cmd_Exit"));
        EXPECT_TRUE(child<QLabel>("lbl_generato")->isHidden());
        EXPECT_TRUE(child<QWidget>("prbProg")->isHidden());
        EXPECT_EQ(text(c.field), c.typed) << "the user corrects what was typed";
        child<controls::edtCampo>(c.field)->setText(shown);
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    closeWindow();

    // Sì: once while another station records pages 53 to 62, then alone.
    const QString vuoi = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") + copy +
                         QStringLiteral(".\r\n\r\nVuoi vederlo adesso?");
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere ? "another station printed meanwhile" : "alone");
        g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52 WHERE anno = 2025"));
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_TRUE(enabled("cmd_Create"));
        child<controls::edtCampo>("txt_pagbol")->setText(QStringLiteral("57"));
        const QString question = skipped(57, QStringLiteral("le pagine dalla 53 alla 56"));
        int runsAsked = -1;
        prompts.clear();
        prompts.onAsk = [&](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text != question) return std::nullopt;
            runsAsked = officeRuns();
            if (elsewhere)
                companyDb(QStringLiteral("001"))
                    ->execute(QStringLiteral("UPDATE pagbol SET num_pag = 62 WHERE anno = 2025"));
            return std::nullopt;
        };
        const int before = officeRuns();
        prompts.answer(AnsYes);
        prompts.answer(elsewhere ? AnsOK : AnsNo);
        click("cmd_Create");
        prompts.onAsk = nullptr;
        EXPECT_EQ(runsAsked, before) << "asked before the copy is made";
        EXPECT_EQ(prompts.texts(), (QStringList{question, elsewhere ? MsgPagbolMoved(63) : vuoi}));
        if (elsewhere) {
            EXPECT_FALSE(QFile::exists(copy));
            EXPECT_EQ(number(sql), 62);
            EXPECT_EQ(text("txt_pagbol"), QStringLiteral("63"));
            EXPECT_TRUE(enabled("cmd_Create"));
        } else {
            // Numbered from 57 as typed, its pages (as counted on the copy made) recorded.
            ASSERT_TRUE(QFile::exists(copy));
            EXPECT_EQ(firstPageNumber(copy), 57);
            const int printed = text("txt_pagine_bilancio").toInt();
            EXPECT_EQ(printed, pages);
            EXPECT_EQ(number(sql), 57 + printed - 1);
            EXPECT_EQ(cerca_Pagbol(*g_cnDitt, 2025).nIniz, 57 + printed) << "the next print";
            EXPECT_FALSE(enabled("cmd_Create"));
        }
        EXPECT_EQ(prompts.unexpected(), 0);
        closeWindow();
    }
}

} // namespace
} // namespace fer::test
