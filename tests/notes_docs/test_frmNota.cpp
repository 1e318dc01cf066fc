// The notes workbench as a user reaches it: "Nota Integrativa > Edita Prospetti/Commenti" on
// the sample company, a section's tables edited, its documents generated, its comment made
// empty and from its lines, opened, deleted, with the statuses following; the comment of
// another company read without moving the open year's connection.
#include "NotesDocsFixture.h"

#include "common/grdComm.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/Register.h"
#include "notes_docs/frmComm.h"
#include "notes_docs/frmCopy.h"
#include "notes_docs/frmNota.h"
#include "notes_docs/spComm.h"
#include "platform/controls/FlexGrid.h"
#include "platform/doc/Document.h"
#include "notes_docs/spProsRun.h"
#include "notes_tables/Register.h"
#include "shell/spNota.h"
#include "support/FifoWatch.h"
#include "support/HeldKeys.h"
#include "support/FileDialogCheck.h"
#include "support/InView.h"
#include "support/DocCheck.h"
#include "support/OfficeLock.h"

#include "platform/controls/OwnTurn.h"
#include "platform/controls/Units.h"
#include "platform/os/Launcher.h"
#include "platform/controls/edtCampo.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {
namespace {

class NotaWindow : public NotesDocsTest {
protected:
    frmNota* open(const char* fDefn = "N") {
        openSampleYear(fDefn);
        MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
        frmNota* w = MainForm()->findChild<frmNota*>();
        if (w) w->showDocument = [this](const QString& p) {
            shown << QFileInfo(p).fileName();
            return true;
        };
        return w;
    }
    // The workbench open, the documents of the tables of `section` made before.
    frmNota* openWithDocuments(int section) {
        frmNota* w = open();
        ProsRunHooks earlier;
        earlier.show = [](const QString&) { return true; };
        if (w && GeneraProspetti(section, earlier).outcome != ProsRunOutcome::Written) {
            ADD_FAILURE() << "the documents of section " << section << " were not made";
            return nullptr;
        }
        return w;
    }
    static QString cell(frmNota* w, int row, int col) { return w->GRDNota->TextMatrix(row, col); }
    static void at(frmNota* w, int row) {
        w->clsGrid->setRow(row);
        w->clsGrid->setCol(1);
        w->AbilBott();
    }
    QString stored() {
        db::Recordset rs = companyDb(QStringLiteral("001"))->openRecordset(
            QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2004 AND quadro = 0"));
        return rs.value(0).toString();
    }
    QStringList shown;
};

INSTANTIATE_TEST_SUITE_P(Archivi, NotaWindow, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(NotaWindow, ASectionFromItsTablesToItsDocuments) {
    FER_USE_SAMPLE(GetParam());
    // A stand-in for the notes tables editor: it saves one table row of its section.
    WindowFactories::set(WindowKey::frmQuad, [](const WindowArgs& a) {
        auto* d = new QDialog;
        d->setObjectName(QStringLiteral("frmQuad"));
        d->setProperty("quadro", a.quadro);
        return d;
    });
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Prospetti/Commenti Nota Integrativa."));
    EXPECT_EQ(w->GRDNota->Rows(), 21);
    EXPECT_EQ(cell(w, 7, 1), QStringLiteral("7"));
    EXPECT_FALSE(w->cmdElaNot->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0) << prompts.texts().join(u'|').toStdString();
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 7"));
    ASSERT_EQ(cell(w, 7, 3), QStringLiteral("SI"));

    // The tables editor saves a row: the status follows.
    at(w, 7);
    ASSERT_TRUE(w->cmdMPro->isEnabled());
    int quadro = 0;
    {
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            quadro = d->property("quadro").toInt();
            g_cnDitt->execute(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, sub_prospetto, riga, des_riga, imp1) "
                                             "VALUES (2004, 7, 1, 0, 1, 'Fondo', 100)"));
            d->accept();
        });
        w->cmdMPro->click();
        EXPECT_EQ(driver.shown, QStringList{"frmQuad"});
    }
    EXPECT_EQ(quadro, 7);
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("OK"));

    // Section 5: its documents generated, shown, then deleted.
    at(w, 5);
    ASSERT_TRUE(w->cmdGPro->isEnabled());
    w->cmdGPro->click();
    EXPECT_EQ(cell(w, 5, 3), QStringLiteral("WORD"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    EXPECT_TRUE(w->cmdConf->isEnabled());
    EXPECT_EQ(shown, QStringList{"pros050100.docx"});
    EXPECT_TRUE(w->cmdEPro->isEnabled());
    EXPECT_TRUE(w->cmdCPro->isEnabled());
    shown.clear();
    w->cmdEPro->click();
    EXPECT_EQ(shown, QStringList{"pros050100.docx"});

    // Its comment: no lines, so "Documento Vuoto".
    ASSERT_TRUE(w->cmdGCom->isEnabled());
    shown.clear();
    {
        ModalDriver driver;
        driver.then([](QDialog* d) {
            auto* c = qobject_cast<frmCopy*>(d);
            ASSERT_NE(c, nullptr);
            EXPECT_FALSE(c->OptComm[0]->isEnabled());
            EXPECT_TRUE(c->OptComm[1]->isChecked());
            c->OptComm[3]->setChecked(true);
            c->cmdConf->click();
        });
        w->cmdGCom->click();
    }
    EXPECT_EQ(cell(w, 5, 4), QStringLiteral("WORD"));
    EXPECT_EQ(shown, QStringList{"comm0005.docx"});
    EXPECT_TRUE(w->cmdECom->isEnabled());

    // Section 3's comment from its lines, over a document left there: asked first.
    at(w, 3);
    CreaComm(3, {QStringLiteral("Commento lasciato.")});
    prompts.clear();
    prompts.answer(AnsYes);
    {
        ModalDriver driver;
        driver.then([](QDialog* d) {
            auto* c = qobject_cast<frmCopy*>(d);
            ASSERT_NE(c, nullptr);
            EXPECT_TRUE(c->OptComm[0]->isChecked());
            c->cmdConf->click();
        });
        w->cmdGCom->click();
    }
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Il Documento relativo al commento\n(%1)\nè già esistente.\n\nSovrascrivo il "
                                         "file già esistente?")
                              .arg(QDir::toNativeSeparators(QDir(g_PthEser).filePath(QStringLiteral("comm0003.docx"))))});
    EXPECT_EQ(cell(w, 3, 4), QStringLiteral("WORD"));
    EXPECT_EQ(doc::Document::open(QDir(g_PthEser).filePath(QStringLiteral("comm0003.docx")), true).bookmarks(),
              (QStringList{"pros0301", "pros0302", "pros0303", "pros0304", "pros0305", "pros0306", "pros0307",
                           "pros0308"}));

    // Deleting: the tables fall back to OK (their rows stay), the comment to SI.
    at(w, 5);
    prompts.clear();
    prompts.answer(AnsYes);
    w->cmdCPro->click();
    EXPECT_EQ(cell(w, 5, 3), QStringLiteral("OK"));
    EXPECT_TRUE(SectionDocuments(5).isEmpty());
    prompts.answer(AnsYes);
    w->cmdCCom->click();
    EXPECT_EQ(cell(w, 5, 4), QStringLiteral("SI"));
    EXPECT_FALSE(QFileInfo::exists(QDir(g_PthEser).filePath(QStringLiteral("comm0005.docx"))));
    EXPECT_EQ(prompts.texts(), (QStringList{"Sei sicuro di voler cancellare i documenti esistenti (Word)?",
                                            "Sei sicuro di voler cancellare il documento esistente (Word)?"}));

    // Closing: the statuses are stored on Yes.
    prompts.clear();
    prompts.answer(AnsYes);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompts.texts(), QStringList{"Confermi le Modifiche?"});
    const QString s = stored();
    EXPECT_EQ(s.mid(4, 1), QStringLiteral("O"));  // section 5 tables
    EXPECT_EQ(s.mid(6, 1), QStringLiteral("O"));  // section 7 tables
    EXPECT_EQ(s.mid(22, 1), QStringLiteral("W")); // section 3 comment
    EXPECT_EQ(s.mid(24, 1), QStringLiteral("S")); // section 5 comment
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuNotaEdit"))->isEnabled());
    WindowFactories::remove(WindowKey::frmQuad);
}

// "&Edita" (the tables' documents opened for reading) with a named pipe, or a symbolic link to
// a file elsewhere, in the place of one of the section's documents: the documents before it
// are opened, it is told (never waited on, never read through the link), and nothing after
// it is opened.
TEST_P(NotaWindow, APipeOrALinkInPlaceOfATableDocumentIsToldNotWaitedOn) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    at(w, 5);
    ASSERT_TRUE(w->cmdGPro->isEnabled());
    w->cmdGPro->click();
    ASSERT_EQ(shown, QStringList{"pros050100.docx"});
    w->showDocument = nullptr; // the program's own road: a read-only copy given to the desktop
    QStringList launched;
    os::setLaunchHook([&](const os::LaunchRequest& r) {
        launched << QFileInfo(r.file).fileName();
        return int(os::LaunchOk);
    });
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("altro.docx"));
    ASSERT_TRUE(QFile::copy(QDir(g_PthEser).filePath(QStringLiteral("pros050100.docx")), target));
    const QString second = QDir(g_PthEser).filePath(QStringLiteral("pros050101.docx"));
    const QString told = QStringLiteral("Impossibile aprire il documento %1: %2.");
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a link");
        QFile::remove(second);
        std::optional<FifoWatch> fifo;
        if (pipe) ASSERT_TRUE(fifo.emplace(second).made());
        else ASSERT_TRUE(QFile::link(target, second));
        launched.clear();
        prompts.clear();
        prompts.answer(AnsOK);
        at(w, 5);
        ASSERT_TRUE(w->cmdEPro->isEnabled());
        w->cmdEPro->click();
        EXPECT_EQ(launched, QStringList{"pros050100.docx"});
        EXPECT_EQ(prompts.texts(),
                  QStringList{told.arg(second, pipe ? QStringLiteral("non è un file ordinario, ma una pipe con nome")
                                                    : QStringLiteral("al posto del file c'è un collegamento simbolico"))});
        EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Apertura Prospetti."));
        if (fifo) EXPECT_FALSE(fifo->opened()) << "the pipe was opened to read";
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    // The pipe in place of the section's only document: said, the window goes on.
    QFile::remove(second);
    const QString first = QDir(g_PthEser).filePath(QStringLiteral("pros050100.docx"));
    QFile::remove(first);
    {
        FifoWatch fifo(first);
        ASSERT_TRUE(fifo.made());
        launched.clear();
        prompts.clear();
        prompts.answer(AnsOK);
        at(w, 5);
        w->cmdEPro->setEnabled(true); // as the grid showed it before the pipe came
        w->cmdEPro->click();
        EXPECT_EQ(launched, QStringList());
        EXPECT_EQ(prompts.texts(),
                  QStringList{told.arg(first, QStringLiteral("non è un file ordinario, ma una pipe con nome"))});
        EXPECT_FALSE(fifo.opened()) << "the pipe was opened to read";
    }
    os::setLaunchHook(nullptr);
    QFile::remove(first);
}

// A due date typed in section 16 and a contract in section 19, their amounts left at zero:
// "Genera" writes no document and says why, and the section's status stays as it was.
TEST_P(NotaWindow, GeneraSaysWhyItWroteNoDocument) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro IN (16, 19)"));
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, {}}; };
    setSlctChooser([](const SlctRequest& r) -> std::optional<SlctAnswer> {
        return SlctAnswer(r.label == QLatin1String("Data Scadenza:") ? QStringLiteral("30/06/2005")
                                                                      : QStringLiteral("LEASING 7/2004"));
    });
    ASSERT_TRUE(ElabQuad(16));
    ASSERT_TRUE(ElabQuad(19));
    setSlctChooser({});
    prompts.onAsk = nullptr;
    struct Case {
        int quadro;
        const char* what;
    } cases[] = {{16, "dei finanziamenti con scadenza 30/06/2005"}, {19, "del contratto LEASING 7/2004"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadro);
        at(w, c.quadro);
        const QString status = cell(w, c.quadro, 3);
        prompts.clear();
        shown.clear();
        ASSERT_TRUE(w->cmdGPro->isEnabled());
        w->cmdGPro->click();
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(prompts.texts()[0],
                  QStringLiteral("Nessun documento dei prospetti è stato generato: sono tutti a zero gli importi ") +
                      QString::fromUtf8(c.what) +
                      QStringLiteral(".\n\nInserire gli importi con \"Modifica\" e generare di nuovo."));
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Generazione Prospetti."));
        EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Information);
        EXPECT_EQ(cell(w, c.quadro, 3), status);
        EXPECT_TRUE(shown.isEmpty());
        EXPECT_TRUE(QDir(g_PthEser).entryList({TablesDocumentPattern(c.quadro)}, QDir::Files).isEmpty());
    }
}

// "Genera" over section 14's documents of an earlier run, two of them open in LibreOffice
// (one lock file as LibreOffice writes it, one whose name is no UTF-8), beside the document of
// a table no longer stored, open as well: once the new documents are made, the user is asked,
// each document named with who holds it, before anything is replaced. "No", the answer
// offered, replaces nothing and opens nothing; "Sì" replaces them, removes the one no longer
// written, and the box says which were open. Documents the user may not write (his own
// write-protected, another user's) stop the run: each named with why, nothing replaced.
TEST_P(NotaWindow, GeneraAsksBeforeReplacingDocumentsOpenInLibreOffice) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = openWithDocuments(14);
    ASSERT_NE(w, nullptr);
    const auto path = [](const char* name) { return QDir(g_PthEser).filePath(QString::fromLatin1(name)); };
    const QStringList documents = SectionDocuments(14);
    ASSERT_EQ(documents.size(), 5);
    ASSERT_TRUE(QFile::copy(path("pros140100.docx"), path("pros149900.docx")));
    ASSERT_TRUE(writeOfficeLock(path("pros140100.docx")));
    ASSERT_TRUE(writeOfficeLock(path("pros140801.docx"), officeLockText("Nicol\xF2", "pc-02", "nicolo")));
    ASSERT_TRUE(writeOfficeLock(path("pros149900.docx"), officeLockText("", "pc-03", "anna")));
    auto changeTables = [] {
        g_cnDitt->execute(QStringLiteral("UPDATE notaimp SET imp1 = imp1 + 1 WHERE anno = 2004 AND quadro = 14 AND "
                                         "riga BETWEEN 1 AND 150 AND imp1 <> 0"));
    };
    auto bytes = [&] {
        QMap<QString, QByteArray> out;
        for (const QString& n : SectionDocuments(14)) {
            QFile f(QDir(g_PthEser).filePath(n));
            out[n] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }
        return out;
    };
    // "Genera" from the grid, as a user presses it again: the statuses as stored first.
    auto genera = [&](std::initializer_list<MsgAnswer> answers) {
        w->cmdAnnu->click();
        at(w, 14);
        ASSERT_TRUE(w->cmdGPro->isEnabled());
        prompts.clear();
        shown.clear();
        for (const MsgAnswer a : answers) prompts.answer(a);
        w->cmdGPro->click();
        EXPECT_EQ(prompts.pending(), 0) << prompts.texts().join(u'|').toStdString();
    };
    changeTables();
    const QMap<QString, QByteArray> before = bytes();

    genera({AnsYes, AnsNo});
    ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.texts()[1],
              QStringLiteral(
                  "Secondo i file di blocco di LibreOffice, i documenti seguenti sono stati aperti:\n%1, "
                  "da Mario Rossi (computer pc-01) il 16/12/2026 alle 10:15;\n%2, da un altro utente;\n%3, "
                  "da anna (computer pc-03) il 16/12/2026 alle 10:15.\n\nSe "
                  "sono ancora aperti e li sostituisco, salvandoli in LibreOffice i nuovi andrebbero persi."
                  "\nRispondendo No, nessun documento viene sostituito.\n\nSostituisco comunque i "
                  "documenti?")
                  .arg(path("pros140100.docx"), path("pros140801.docx"), path("pros149900.docx")));
    const PromptRequest& asked = prompts.requests()[1];
    EXPECT_EQ(asked.title, QStringLiteral("Ferlano: Generazione Prospetti."));
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.icon, MsgIcon::Question);
    EXPECT_EQ(asked.defaultButton, MsgDefault::Second);
    EXPECT_EQ(bytes(), before);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(cell(w, 14, 3), QStringLiteral("WORD"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));

    genera({AnsYes, AnsYes, AnsOK});
    ASSERT_EQ(prompts.texts().size(), 3) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.texts()[2],
              QStringLiteral(
                  "Sono stati sostituiti i documenti seguenti, che secondo i file di blocco di LibreOffice "
                  "sono stati aperti: pros140100.docx da Mario Rossi (computer pc-01), pros140801.docx da "
                  "un altro utente. Se sono ancora aperti, vanno chiusi in LibreOffice senza salvarli, poi "
                  "riaperti.\n\nÈ stato eliminato il documento pros149900.docx, che secondo il file di "
                  "blocco di LibreOffice è stato aperto da anna (computer pc-03): se è ancora aperto, va "
                  "chiuso in LibreOffice senza salvarlo."));
    EXPECT_EQ(SectionDocuments(14), documents);
    const QMap<QString, QByteArray> now = bytes();
    for (const QString& n : documents) EXPECT_NE(now[n], before[n]) << n.toStdString();
    EXPECT_EQ(shown, documents);
    EXPECT_FALSE(pdfText(path("pros140100.docx")).trimmed().isEmpty()) << "LibreOffice reads the new document";

    // Write-protected: the user's own document, and (where the test can give one away)
    // another user's that others may only read.
    for (const char* n : {"pros140100.docx", "pros140801.docx", "pros149900.docx"}) QFile::remove(os::officeLockPath(path(n)));
    const QString own = writeProtect(path("pros140100.docx"));
    ASSERT_FALSE(own.isEmpty());
    const bool root = ::geteuid() == 0;
    if (root) ASSERT_EQ(::chown(QFile::encodeName(path("pros140801.docx")).constData(), 65534, 65534), 0);
    changeTables();
    const QMap<QString, QByteArray> kept = bytes();
    genera({AnsYes, AnsOK});
    ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join(u'|').toStdString();
    const QString readOnly = QStringLiteral("manca il permesso di scrittura (il file è di sola lettura)");
    EXPECT_EQ(prompts.texts()[1],
              root ? QStringLiteral("I documenti seguenti non si possono sostituire:\n%1: %3;\n%2: manca il permesso di "
                                    "scrittura (il file è dell'utente nobody).\n\nNessun documento è stato sostituito.\n"
                                    "Dettaglio: pros140100.docx %4; pros140801.docx -rw-r--r-- nobody")
                         .arg(path("pros140100.docx"), path("pros140801.docx"), readOnly, own)
                   : QStringLiteral("Il documento\n%1\nnon si può sostituire: %2.\n\nNessun documento è stato "
                                    "sostituito.\nDettaglio: %3")
                         .arg(path("pros140100.docx"), readOnly, own));
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompts.requests()[1].title, QStringLiteral("Ferlano: Generazione Prospetti."));
    EXPECT_EQ(bytes(), kept);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path("pros140100.docx")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    if (root) EXPECT_EQ(QFileInfo(path("pros140801.docx")).ownerId(), 65534u);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(cell(w, 14, 3), QStringLiteral("WORD"));
}

// A comment document open in LibreOffice: "Genera" of the comment (its "Sovrascrivo?"
// answered Sì, the dialog's "Documento Vuoto") asks before replacing it, naming who has it
// open; "No", the answer offered, leaves it as it was and the dialog open; "Sì" replaces it,
// and the box says so. One that the user may not write is not replaced: the box says why,
// and the dialog stays open.
TEST_P(NotaWindow, ACommentOpenInLibreOfficeIsReplacedOnlyOnTheUsersWord) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("comm0003.docx"));
    CreaComm(3, {QStringLiteral("Commento precedente.")});
    ASSERT_TRUE(writeOfficeLock(path));
    const QString question = heldQuestion(path);
    auto previous = [](const QString& p) { return doc::Document::open(p, true).text().contains(QStringLiteral("precedente")); };
    // "Genera" of the comment of `section`, "Documento Vuoto" confirmed in its dialog, which
    // stays open; `then` goes on in it.
    auto emptyDocument = [&](int section, const std::function<void(frmCopy*)>& then) {
        at(w, section);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* c = qobject_cast<frmCopy*>(d);
            ASSERT_NE(c, nullptr);
            c->OptComm[3]->setChecked(true);
            c->cmdConf->click();
            EXPECT_TRUE(c->isVisible());
            EXPECT_FALSE(c->Ok);
            then(c);
        });
        w->cmdGCom->click();
    };
    prompts.answer(AnsYes).answer(AnsNo).answer(AnsYes).answer(AnsOK);
    emptyDocument(3, [&](frmCopy* c) {
        EXPECT_TRUE(previous(path));
        c->cmdConf->click();
    });
    ASSERT_EQ(prompts.texts().size(), 4) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.texts()[1], question);
    EXPECT_EQ(prompts.texts()[2], question);
    EXPECT_EQ(prompts.requests()[1].title, QStringLiteral("Ferlano: Commento - Crea Documento."));
    EXPECT_EQ(prompts.requests()[1].defaultButton, MsgDefault::Second);
    EXPECT_EQ(prompts.texts()[3], replacedWhileHeld(QStringLiteral("comm0003.docx")));
    EXPECT_FALSE(previous(path));
    EXPECT_EQ(cell(w, 3, 4), QStringLiteral("WORD"));
    EXPECT_EQ(shown, QStringList{"comm0003.docx"});

    // Section 5's comment, write-protected.
    const QString other = QDir(g_PthEser).filePath(QStringLiteral("comm0005.docx"));
    CreaComm(5, {QStringLiteral("Commento precedente.")});
    const QString detail = writeProtect(other);
    ASSERT_FALSE(detail.isEmpty());
    prompts.clear();
    shown.clear();
    prompts.answer(AnsYes).answer(AnsOK);
    emptyDocument(5, [](frmCopy* c) { c->cmdAnnu->click(); });
    ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.texts()[1], refusedReadOnly(other, detail));
    EXPECT_TRUE(previous(other));
    EXPECT_NE(cell(w, 5, 4), QStringLiteral("WORD"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// "Cancella" from the workbench as a user presses it: the tables' documents, one of them
// opened in LibreOffice, are deleted only on the user's word, after a question that names who
// opened it and when ("No", the answer offered, deletes nothing); the comment document of
// another user (write-protected for this one, where the test cannot give it away) is left,
// said without a question; each status follows the documents that are left.
TEST_P(NotaWindow, CancellaNamesWhoOpenedADocumentAndLeavesAnotherUsersOwn) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = openWithDocuments(14);
    ASSERT_NE(w, nullptr);
    const QString comment = CreaComm(3, {QStringLiteral("Commento di un altro utente.")});
    const QStringList documents = SectionDocuments(14);
    ASSERT_GT(documents.size(), 1);
    const QString first = QDir(g_PthEser).filePath(documents.first());
    ASSERT_TRUE(writeOfficeLock(first));
    const bool root = ::geteuid() == 0;
    QString detail;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(comment).constData(), 65534, 65534), 0);
        detail = QStringLiteral("-rw-r--r-- nobody");
    } else {
        detail = writeProtect(comment);
        ASSERT_FALSE(detail.isEmpty());
    }
    // The documents made meanwhile, as "Genera" leaves their status.
    g_QuadNota[14].StaPros = QStringLiteral("WORD");
    w->DispNota(14);
    at(w, 14);
    const QString question =
        QStringLiteral(
            "Secondo il file di blocco di LibreOffice, il documento\n%1\nè stato aperto da Mario Rossi "
            "(computer pc-01) il 16/12/2026 alle 10:15: potrebbe essere ancora aperto.\n\nSe è ancora "
            "aperto, va chiuso in LibreOffice senza salvarlo: salvandolo, tornerebbe nella cartella.\n\n"
            "Sei sicuro di voler cancellare i documenti esistenti (Word)?")
            .arg(first);
    for (const MsgAnswer a : {AnsNo, AnsYes}) {
        SCOPED_TRACE(a == AnsYes ? "Sì" : "No");
        prompts.clear();
        prompts.answer(a);
        ASSERT_TRUE(w->cmdCPro->isEnabled());
        w->cmdCPro->click();
        EXPECT_EQ(prompts.texts(), QStringList{question});
        EXPECT_EQ(prompts.requests().value(0).defaultButton, MsgDefault::Second);
        EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Cancellazione Prospetti."));
        EXPECT_EQ(SectionDocuments(14), a == AnsYes ? QStringList() : documents);
        EXPECT_EQ(cell(w, 14, 3), a == AnsYes ? QStringLiteral("OK") : QStringLiteral("WORD"));
        EXPECT_EQ(w->Oper, a == AnsYes ? QStringLiteral("M") : QString());
        EXPECT_EQ(g_QuadNota[14].StaPros, cell(w, 14, 3));
        // The lock file is its LibreOffice's, which may still have the document open.
        EXPECT_TRUE(QFileInfo::exists(os::officeLockPath(first)));
    }

    g_QuadNota[3].StaComm = QStringLiteral("WORD");
    w->DispNota(3);
    at(w, 3);
    ASSERT_TRUE(w->cmdCCom->isEnabled());
    prompts.clear();
    prompts.answer(AnsOK);
    w->cmdCCom->click();
    const QString cause =
        root ? QStringLiteral("manca il permesso di scrittura (il file è dell'utente nobody)")
             : QStringLiteral("manca il permesso di scrittura (il file è di sola lettura)");
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Il documento\n%1\nnon si può cancellare: %2.\n\nNessun "
                                         "documento è stato cancellato.\nDettaglio: %3")
                              .arg(comment, cause, detail)});
    EXPECT_EQ(prompts.requests().value(0).title, QStringLiteral("Ferlano: Cancellazione Commento."));
    EXPECT_TRUE(doc::Document::open(comment, true).text().contains(QStringLiteral("un altro utente")));
    EXPECT_EQ(cell(w, 3, 4), QStringLiteral("WORD"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// An Enter typed at the workbench before the comment's dialog came up (the desktop still sent
// the keys there) never confirms the dialog: "Sovrascrivo?" answered Sì, the Enter does not
// press "Conferma", the document stays as it was; the Enter reaches the workbench's grid,
// where it was typed, once the dialog has gone.
TEST_P(NotaWindow, AnEnterTypedAheadOfTheCommentsDialogDoesNotConfirmIt) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    const QString path = QDir(g_PthEser).filePath(QStringLiteral("comm0003.docx"));
    CreaComm(3, {QStringLiteral("Commento precedente.")});
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray previous = before.readAll();
    at(w, 3);
    w->GRDNota->setFocus();
    // The Enters that reach the workbench's grid.
    struct Enters : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) ++count;
            return false;
        }
    } enters;
    w->GRDNota->installEventFilter(&enters);
    prompts.answer(AnsYes);
    bool openAfterTheEnter = false;
    int entersWhileOpen = -1;
    {
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* c = qobject_cast<frmCopy*>(d);
            ASSERT_NE(c, nullptr);
            typeAtOnce(MainForm(), {{Qt::Key_Return, QStringLiteral("\r")}});
            QCoreApplication::processEvents();
            openAfterTheEnter = c->isVisible() && !c->Ok;
            entersWhileOpen = enters.count;
            c->cmdAnnu->click();
        });
        w->cmdGCom->click();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmCopy")});
    }
    EXPECT_TRUE(openAfterTheEnter);
    EXPECT_EQ(entersWhileOpen, 0);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), previous);
    EXPECT_TRUE(QTest::qWaitFor([] { return !controls::OwnTurn::inputKept(); }, 30000));
    EXPECT_EQ(enters.count, 1);
    EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(NotaWindow, TheNotesTablesEditorOpensOnTheSection) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    RegisterNotesTables();
    at(w, 5);
    ASSERT_EQ(cell(w, 5, 3), QStringLiteral("SI"));
    QString caption;
    {
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            caption = d->windowTitle();
            d->findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
        });
        w->cmdMPro->click();
        EXPECT_EQ(driver.shown, QStringList{"frmQuad"});
    }
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Ferlano: Nota Integrativa - Quadro 5 - "))) << caption.toStdString();
    // The section has saved table rows: its status follows them.
    EXPECT_EQ(cell(w, 5, 3), QStringLiteral("OK"));
    EXPECT_EQ(w->clsGrid->Row(), 5);
    EXPECT_EQ(w->clsGrid->Col(), 3);
    WindowFactories::remove(WindowKey::frmQuad);
}

TEST_P(NotaWindow, BlankDefinitionCountsAsSuspended) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open(" ");
    ASSERT_NE(w, nullptr);
    g_QuadNota[5].StaPros = g_QuadNota[5].StaComm = QStringLiteral("WORD");
    w->DispNota(5);
    at(w, 5);
    for (QPushButton* b : {w->cmdEPro, w->cmdCPro, w->cmdECom, w->cmdCCom})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : {w->cmdGCom, w->cmdGPro}) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w->lblDefn->text().isEmpty());
}

TEST_P(NotaWindow, CommandsComeBackAfterGeneraAndConferma) {
    FER_USE_SAMPLE(GetParam());
    // The sample years are never defined: a blank flag.
    frmNota* w = open(" ");
    ASSERT_NE(w, nullptr);
    auto enabled = [w] {
        QStringList on;
        for (QPushButton* b : {w->cmdGCom, w->cmdECom, w->cmdCCom, w->cmdMPro, w->cmdGPro, w->cmdEPro, w->cmdCPro})
            if (b->isEnabled()) on << b->objectName();
        return on.join(u' ');
    };
    // A click on section 5 shows its commands; "Genera" writes its documents.
    const QPoint cell5 = w->GRDNota->cellRect(5, 2).center() - w->GRDNota->viewport()->pos();
    QTest::mouseClick(w->GRDNota->viewport(), Qt::LeftButton, {}, cell5);
    ASSERT_EQ(w->clsGrid->Row(), 5);
    ASSERT_TRUE(w->cmdGPro->isEnabled());
    w->cmdGPro->click();
    EXPECT_EQ(cell(w, 5, 3), QStringLiteral("WORD"));
    EXPECT_EQ(enabled(), QStringLiteral("cmdGCom cmdMPro cmdEPro cmdCPro"));
    // "Conferma": the row keeps its commands.
    w->cmdConf->click();
    EXPECT_FALSE(w->cmdConf->isEnabled());
    EXPECT_EQ(enabled(), QStringLiteral("cmdGCom cmdMPro cmdEPro cmdCPro"));
    // "Edita" with the documents gone meanwhile opens nothing and gives the commands back.
    for (const QString& f : SectionDocuments(5)) QFile::remove(QDir(g_PthEser).filePath(f));
    shown.clear();
    w->cmdEPro->click();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(enabled(), QStringLiteral("cmdGCom cmdMPro cmdEPro cmdCPro"));
    // A click on the current row shows the commands of the status it holds now.
    w->GRDNota->setTextMatrix(5, 3, QStringLiteral("SI"));
    QTest::mouseClick(w->GRDNota->viewport(), Qt::LeftButton, {}, cell5);
    EXPECT_EQ(w->clsGrid->Row(), 5);
    EXPECT_EQ(enabled(), QStringLiteral("cmdGCom cmdMPro cmdGPro"));
}

TEST_P(NotaWindow, TypedStatusesAndTheClosingQuestion) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 7"));
    at(w, 7);
    w->clsGrid->setCol(3);
    prompts.answer(AnsOK);
    QTest::keyClicks(w->GRDNota, QStringLiteral("o"));
    ASSERT_TRUE(w->txtNota0->isVisible());
    w->clsGrid->setCol(4); // leaving the cell commits
    EXPECT_EQ(prompts.texts(), QStringList{"Attenzione. Non esistono i dati nel prospetto."});
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("SI"));
    EXPECT_TRUE(w->Oper.isEmpty());
    // "NO" is accepted and waits for the confirmation; Cancel keeps the window.
    w->clsGrid->setCol(3);
    QTest::keyClicks(w->GRDNota, QStringLiteral("n"));
    w->clsGrid->setCol(4);
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("NO"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    prompts.clear();
    prompts.answer(AnsCancel);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    sub->close();
    EXPECT_TRUE(sub->isVisible());
    // Ann&ulla rebuilds the statuses; closing then asks nothing.
    w->cmdAnnu->click();
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("SI"));
    EXPECT_FALSE(w->cmdConf->isEnabled());
    prompts.clear();
    sub->close();
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(NotaWindow, AStatusIsCommittedWhenItsEditorLosesTheFocus) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    MainForm()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm()));
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 7"));
    at(w, 7);
    w->clsGrid->setCol(3);
    // A letter that starts no status keeps the editor open when the focus goes.
    QTest::keyClicks(w->GRDNota, QStringLiteral("x"));
    ASSERT_TRUE(w->txtNota0->isVisible());
    w->txtNota0->setFocus();
    w->cmdEsci->setFocus();
    EXPECT_TRUE(w->txtNota0->isVisible());
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("SI"));
    QTest::keyClick(w->txtNota0, Qt::Key_Escape);
    EXPECT_FALSE(w->txtNota0->isVisible());
    // "N" is committed by the focus loss alone, the cell unchanged until then.
    QTest::keyClicks(w->GRDNota, QStringLiteral("n"));
    ASSERT_TRUE(w->txtNota0->isVisible());
    w->txtNota0->setFocus();
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("SI"));
    w->cmdEsci->setFocus();
    EXPECT_FALSE(w->txtNota0->isVisible());
    EXPECT_EQ(cell(w, 7, 3), QStringLiteral("NO"));
    EXPECT_EQ(g_QuadNota[7].StaPros, QStringLiteral("NO"));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));
    EXPECT_EQ(w->clsGrid->Col(), 3);
    prompts.answer(AnsNo);
}

TEST_P(NotaWindow, AnAccessKeySharedWithATopMenuGoesToTheWorkbench) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    at(w, 5);
    ASSERT_TRUE(w->cmdGCom->isEnabled());
    // Alt+N: "Ge&nera" of the comment and "&Nota Integrativa" of the menu bar.
    bool copia = false;
    ModalDriver driver;
    driver.then([&](QDialog* d) {
        copia = qobject_cast<frmCopy*>(d) != nullptr;
        d->reject();
    });
    QShortcutEvent se(QKeySequence(Qt::ALT | Qt::Key_N), 0, true);
    QCoreApplication::sendEvent(MainForm()->menuBar(), &se);
    EXPECT_TRUE(copia);
    EXPECT_EQ(driver.shown.size(), 1);
}

// The workbench opened in a main window whose client area is smaller than the workbench as
// drawn (as at the first-start size, 910 x 535, on a screen of 1366 x 768), then at that
// size and maximised, as opened and after each arrangement: every command whole in the
// window, which the client area shows or scrolls to.
TEST_P(NotaWindow, TheCommandsShowWholeOrTheAreaScrollsToThem) {
    FER_USE_SAMPLE(GetParam());
    openSampleYear("N");
    frmMain* m = MainForm();
    m->resize(600, 420);
    QCoreApplication::processEvents();
    m->item(QStringLiteral("mnuNotaEdit"))->trigger();
    frmNota* w = m->findChild<frmNota*>();
    ASSERT_NE(w, nullptr);
    QMdiArea* mdi = m->mdiArea();
    for (const char* item : {"", "mnuWindowCascade", "mnuWindowTileVertical", "mnuWindowTileHorizontal"}) {
        for (QSize size : {QSize(600, 420), QSize(910, 535), QSize(1366, 740)}) {
            SCOPED_TRACE(std::string(item) + " " + std::to_string(size.width()));
            m->resize(size);
            QCoreApplication::processEvents();
            if (*item) m->item(QString::fromLatin1(item))->trigger();
            QCoreApplication::processEvents();
            for (QWidget* x : std::initializer_list<QWidget*>{w->cmdGCom, w->cmdECom, w->cmdCCom, w->cmdMPro, w->cmdGPro,
                                                              w->cmdEPro, w->cmdCPro, w->cmdElaNot, w->cmdConf,
                                                              w->cmdAnnu, w->cmdEsci, w->GRDNota})
                EXPECT_TRUE(inReach(mdi, x)) << x->objectName().toStdString();
            EXPECT_GE(w->GRDNota->height(), 5 * controls::twipsToPx(315));
        }
    }
}

// Opened in a main window at its first-start size (910 x 535 on a screen of 1366 x 768), the
// workbench takes the client area and shows every command in it, without a scroll bar.
TEST_P(NotaWindow, AtTheFirstStartSizeTheWorkbenchFitsTheArea) {
    FER_USE_SAMPLE(GetParam());
    openSampleYear("N");
    frmMain* m = MainForm();
    m->resize(910, 535);
    QCoreApplication::processEvents();
    m->item(QStringLiteral("mnuNotaEdit"))->trigger();
    QCoreApplication::processEvents();
    frmNota* w = m->findChild<frmNota*>();
    ASSERT_NE(w, nullptr);
    QMdiArea* mdi = m->mdiArea();
    EXPECT_FALSE(mdi->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(mdi->verticalScrollBar()->isVisible());
    for (QWidget* x : std::initializer_list<QWidget*>{w->cmdConf, w->cmdAnnu, w->cmdEsci, w->GRDNota})
        EXPECT_TRUE(wholeIn(x, mdi->viewport())) << x->objectName().toStdString();
}

TEST_P(NotaWindow, ActivationShowsTheStatusesHeldNow) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    at(w, 3);
    w->clsGrid->setCol(4);
    // Another child window comes to the front; meanwhile the year's notes are defined and
    // a section's comment document is made elsewhere.
    QMdiArea* mdi = MainForm()->mdiArea();
    QMdiSubWindow* other = mdi->addSubWindow(new QWidget);
    other->show();
    mdi->setActiveSubWindow(other);
    QCoreApplication::processEvents();
    ASSERT_EQ(cell(w, 9, 4), QStringLiteral("SI"));
    StoreStatNota([](const QString& stored) -> std::optional<QString> {
        QString s = stored.leftJustified(80, u' ');
        s.replace(61, 19, QStringLiteral("S03312005mario     "));
        return s;
    });
    g_QuadNota[9].StaComm = QStringLiteral("WORD");
    EXPECT_EQ(cell(w, 9, 4), QStringLiteral("SI"));
    // Back on the workbench: the grid, the definition line and the buttons follow.
    mdi->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(w, 9, 4), QStringLiteral("WORD"));
    EXPECT_EQ(w->lblDefn->text(), QStringLiteral("Nota Integrativa definita il 31/03/2005 dall'utente mario"));
    EXPECT_EQ(w->cmdMPro->text(), QStringLiteral("&Visualizza"));
    EXPECT_FALSE(w->cmdGCom->isEnabled());
    EXPECT_EQ(w->clsGrid->Row(), 3);
    EXPECT_EQ(w->clsGrid->Col(), 4);
    EXPECT_EQ(w->GRDNota->Rows(), 21);
}

TEST_P(NotaWindow, CommentOfAnotherCompanyKeepsTheOpenConnection) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    onCompany(QStringLiteral("002"), QStringLiteral("INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (2004, 5, 1, 'Testo della ditta due.')"));
    db::Connection* cn = g_cnDitt.get();
    auto choose = [](const QString& code, bool confirm) {
        return [code, confirm](QDialog* d) {
            auto* l = d->findChild<QListWidget*>(QStringLiteral("lstDitt"));
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->data(Qt::UserRole).toString() == code) l->setCurrentRow(i);
            auto* y = d->findChild<QListWidget*>(QStringLiteral("lstEser"));
            for (int i = 0; i < y->count(); ++i)
                if (y->item(i)->text() == QLatin1String("2004")) y->setCurrentRow(i);
            d->findChild<QPushButton*>(confirm ? QStringLiteral("cmdConf") : QStringLiteral("cmdAnnu"))->click();
        };
    };
    at(w, 5);
    {
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            auto* c = qobject_cast<frmCopy*>(d);
            // Cancelled after browsing company 002: the dialog stays, the connection too.
            ModalDriver inner;
            inner.then(choose(QStringLiteral("002"), false));
            c->cmdConf->click();
            EXPECT_TRUE(c->isVisible());
            EXPECT_EQ(g_cnDitt.get(), cn);
            // A company with no lines for the section: told, the dialog stays.
            prompts.answer(AnsOK);
            inner.then(choose(QStringLiteral("001"), true));
            c->cmdConf->click();
            EXPECT_EQ(prompts.texts().value(0), QStringLiteral("Commento non presente nella Ditta/Esercizio selezionati."));
            EXPECT_EQ(g_cnDitt.get(), cn);
            inner.then(choose(QStringLiteral("002"), true));
            c->cmdConf->click();
        });
        w->cmdGCom->click();
    }
    EXPECT_EQ(g_cnDitt.get(), cn);
    EXPECT_EQ(cell(w, 5, 4), QStringLiteral("WORD"));
    EXPECT_TRUE(doc::Document::open(QDir(g_PthEser).filePath(QStringLiteral("comm0005.docx")), true)
                    .text()
                    .contains(QStringLiteral("Testo della ditta due.")));
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notades WHERE anno = 2004 AND quadro = 5"));
    EXPECT_EQ(rs.value(0).toInt(), 0) << "the open year's connection still reads company 001";
}

// "Copia Documento" chooses the document in the program's file dialog, in Italian with its
// columns whole.
TEST_P(NotaWindow, TheFileDialogOfCopiaDocumentoSpeaksItalian) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    const QString letter = QDir(g_PthEser).filePath(QStringLiteral("lettera al collegio sindacale.docx"));
    doc::Document d = doc::Document::blank();
    d.selection().typeText(QString(3000, u'x'));
    d.saveAs(letter);
    at(w, 5);
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* c = qobject_cast<frmCopy*>(d);
        ASSERT_NE(c, nullptr);
        c->OptComm[2]->setChecked(true);
        c->cmdConf->click();
        c->cmdAnnu->click();
    });
    driver.then([&](QDialog* d) {
        auto* files = qobject_cast<QFileDialog*>(d);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), QStringLiteral("Ferlano: Commento - Copia Documento."));
        expectItalianFileDialog(files, QFileInfo(letter));
        files->reject();
    });
    w->cmdGCom->click();
    EXPECT_EQ(driver.unexpected, QStringList());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(NotaWindow, CommentLinesWindowListsAndStoresNothing) {
    FER_USE_SAMPLE(GetParam());
    frmNota* w = open();
    ASSERT_NE(w, nullptr);
    at(w, 3);
    w->GestComm();
    frmComm* c = MainForm()->findChild<frmComm*>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Ferlano: Nota Integrativa - Commento Quadro 3"));
    const int lines = 22; // the sample's comment lines of section 3 in 2004
    ASSERT_EQ(c->GRDNota->Rows(), 1 + lines);
    EXPECT_EQ(c->GRDNota->TextMatrix(1, 2), QStringLiteral("Le immobilizzazioni immateriali e materiali sono iscritte al costo di"));
    EXPECT_EQ(c->GRDNota->TextMatrix(3, 2), QString()) << "a Null line shows empty";
    EXPECT_FALSE(c->cmdConf->isEnabled());
    EXPECT_FALSE(c->cmdAnnu->isEnabled());
    auto* sub = qobject_cast<QMdiSubWindow*>(c->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Made active again (here after the workbench), it reads its lines again and puts the
    // cursor on the first cell.
    g_cnDitt->execute(QStringLiteral(
        "INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (2004, 3, 99, 'Riga aggiunta nel frattempo')"));
    c->clsGrid->setRow(4);
    c->clsGrid->setCol(2);
    sub->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(w->parentWidget()));
    QCoreApplication::processEvents();
    sub->mdiArea()->setActiveSubWindow(sub);
    QCoreApplication::processEvents();
    ASSERT_EQ(c->GRDNota->Rows(), 1 + lines + 1);
    EXPECT_EQ(c->GRDNota->TextMatrix(lines + 1, 2), QStringLiteral("Riga aggiunta nel frattempo"));
    EXPECT_EQ(c->clsGrid->Row(), 1);
    EXPECT_EQ(c->clsGrid->Col(), 1);
    // The question comes on every close, whatever was done: with nothing done, Cancel keeps
    // it and Yes closes it; opened again and a row added by its keys, No closes it. Nothing
    // is stored.
    prompts.clear();
    prompts.answer(AnsCancel).answer(AnsYes).answer(AnsNo);
    c->cmdEsci->click();
    EXPECT_TRUE(sub->isVisible());
    c->cmdEsci->click();
    EXPECT_FALSE(sub->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(MainForm()->findChild<frmComm*>(), nullptr);
    w->GestComm();
    c = MainForm()->findChild<frmComm*>();
    ASSERT_NE(c, nullptr);
    sub = qobject_cast<QMdiSubWindow*>(c->parentWidget());
    c->clsGrid->setRow(c->clsGrid->Rows() - 1);
    QTest::keyClick(c->GRDNota, Qt::Key_Insert);
    ASSERT_EQ(c->GRDNota->Rows(), 1 + lines + 2);
    sub->close();
    EXPECT_FALSE(sub->isVisible());
    EXPECT_EQ(prompts.texts(), QStringList(3, QStringLiteral("Confermi le Modifiche?")));
    for (const PromptRequest& q : prompts.requests()) {
        EXPECT_EQ(q.title, QStringLiteral("Ferlano: Nota integrativa."));
        EXPECT_EQ(q.buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(q.icon, MsgIcon::Question);
    }
    EXPECT_EQ(prompts.pending(), 0);
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notades WHERE anno = 2004 AND quadro = 3"));
    EXPECT_EQ(rs.value(0).toInt(), lines + 1);
}

} // namespace
} // namespace fer::test
