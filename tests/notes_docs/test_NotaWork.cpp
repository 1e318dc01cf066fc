// The rules of the notes workbench: the commands that the statuses allow, the statuses typed
// in the grid with their checks and questions, the deletion of the table documents and of
// the comment, the comment documents made from the standard text (read back and opened by
// LibreOffice), copied in, and read from another company's year.
#include "../company/CompanyFixture.h"
#include "support/DiskCallsLog.h"
#include "support/DocCheck.h"
#include "support/OfficeLock.h"
#include "support/PeakMemory.h"
#include "support/ZipCraft.h"

#include "common/RunTime.h"
#include "notes_docs/frmCopy.h"
#include "notes_docs/spComm.h"
#include "notes_docs/spNotaWork.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Package.h"

#include <QTemporaryDir>
#include <unistd.h>
#include "platform/doc/Document.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include <QRadioButton>
#include <zip.h>

namespace fer::test {
namespace {

using doc::Document;

// The rows hold the rule to keep: with flag N, SI or OK in a status enables the g or G command,
// WORD enables the e/c or E/C pair, NO and -- enable nothing. The table's m stays on for SI, OK
// and WORD. Flag S leaves m alone whatever the statuses are. The last row mixes the two: tables OK
// and comment SI still give "gmG".
TEST(NotaCommandsTest, FollowTheDefinitionAndTheStatuses) {
    // flag, tables, comment -> GCom ECom CCom MPro GPro EPro CPro
    struct Case {
        const char* fDefn;
        const char* pros;
        const char* comm;
        // Compared as a whole string, so the letters must stand in the order in which the ifs
        // below append them: "ecmEC" matches, "cemEC" would fail although it names the same
        // commands.
        const char* on; // the enabled commands, one letter each: g e c m G E C
    } cases[] = {
        {"N", "SI", "SI", "gmG"},
        {"N", "WORD", "WORD", "ecmEC"},
        {"N", "OK", "OK", "gmG"},
        {"N", "NO", "NO", ""},
        {"N", "--", "--", ""},
        {"S", "WORD", "WORD", "m"},
        {"S", "SI", "SI", "m"},
        {" ", "WORD", "WORD", "ecmEC"}, // blank flag: a year never defined counts as suspended
        {"", "OK", "SI", "gmG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fDefn) + "/" + c.pros + "/" + c.comm);
        const NotaCommands n = AbilBott(QString::fromLatin1(c.fDefn), QString::fromLatin1(c.pros), QString::fromLatin1(c.comm));
        QString on;
        if (n.cmdGCom) on += u'g';
        if (n.cmdECom) on += u'e';
        if (n.cmdCCom) on += u'c';
        if (n.cmdMPro) on += u'm';
        if (n.cmdGPro) on += u'G';
        if (n.cmdEPro) on += u'E';
        if (n.cmdCPro) on += u'C';
        EXPECT_EQ(on, QString::fromLatin1(c.on));
        EXPECT_FALSE(n.cmdElaNot) << "Elabora Tutti has no action";
        // The caption hangs on the flag alone: only "S" gives &Visualizza, while "N", a blank and
        // an empty flag give &Modifica, even on the rows where cmdMPro is disabled.
        EXPECT_EQ(n.cmdMProCaption, QString::fromLatin1(c.fDefn) == QLatin1String("S") ? QStringLiteral("&Visualizza")
                                                                                         : QStringLiteral("&Modifica"));
    }
}

TEST(NotaCommandsTest, DefinitionLine) {
    // The user name is passed padded with blanks, and the line must end right after "mario":
    // DefnLine has to trim it.
    EXPECT_EQ(DefnLine(QStringLiteral("S"), QStringLiteral("31/03/2005"), QStringLiteral("mario     ")),
              QStringLiteral("Nota Integrativa definita il 31/03/2005 dall'utente mario"));
    // Date and user are filled in here, yet the line is empty: the flag decides, not the presence
    // of the other two values.
    EXPECT_EQ(DefnLine(QStringLiteral("N"), QStringLiteral("31/03/2005"), QStringLiteral("mario")), QString());
    EXPECT_EQ(DefnLine(QStringLiteral(" "), QString(), QString()), QString());
}

// A table status of -- closes both columns, but a comment status of -- leaves column 4 open. A
// comment at OK closes both columns while the tables stand at SI, and no longer does so when they
// stand at NO. Column 2 and flag S never open in these rows.
TEST(NotaCommandsTest, WhenAStatusEditorOpens) {
    struct Case {
        const char* fDefn;
        int column;
        const char* pros;
        const char* comm;
        bool opens;
    } cases[] = {
        {"N", 3, "SI", "SI", true},  {"N", 4, "SI", "SI", true},  {"S", 3, "SI", "SI", false},
        {"N", 3, "--", "SI", false}, {"N", 4, "--", "SI", false}, {"N", 4, "SI", "--", true},
        {"N", 3, "SI", "OK", false}, {"N", 4, "SI", "OK", false}, {"N", 3, "NO", "OK", true},
        {"N", 4, "NO", "WORD", true}, {"N", 2, "SI", "SI", false}, {" ", 3, "SI", "SI", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fDefn) + "/" + std::to_string(c.column) + "/" + c.pros + "/" + c.comm);
        EXPECT_EQ(EditStatAllowed(QString::fromLatin1(c.fDefn), c.column, QString::fromLatin1(c.pros),
                                  QString::fromLatin1(c.comm)),
                  c.opens);
    }
    // The first letter decides, in either case, and what follows it is ignored: "w" gives WORD and
    // "Ox" gives OK. A letter that names no status gives an empty string, as empty input does; in
    // TableStatusTyped, typing X ends in StatOutcome::Back.
    EXPECT_EQ(StatOfText(QStringLiteral("w")), QStringLiteral("WORD"));
    EXPECT_EQ(StatOfText(QStringLiteral("Ox")), QStringLiteral("OK"));
    EXPECT_EQ(StatOfText(QStringLiteral("X")), QString());
    EXPECT_EQ(StatOfText(QString()), QString());
}

// Base of the tests that need an open year. The helpers work through the globals g_PthEser,
// g_cnDitt and g_Annc rather than on members, so a test first selects the sample with
// FER_USE_SAMPLE, then asserts openYear(), and only after that calls a helper.
class NotaWorkTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // The name is there because OpenDitt takes it as an argument; nothing reads it afterwards. The
    // result must be asserted, as the helpers below would otherwise run without the year they
    // expect.
    bool openYear(const QString& code = QStringLiteral("001"), const QString& year = QStringLiteral("2004")) {
        QString name;
        return OpenDitt(code, name, year);
    }
    // The folder is read from g_PthEser at each call, so the result follows the year open at that
    // moment.
    QString path(const QString& name) const { return QDir(g_PthEser).filePath(name); }
    // Creates the file or truncates an old one to the single byte "x". That is no real document,
    // which is enough for rules that look at a file's presence. A failing ASSERT here leaves
    // touch() but not the test that called it; the write reaches the disk when f is destroyed.
    void touch(const QString& name) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Limited to the open year and one section, so the rows of other years and sections keep their
    // part in the test.
    void noRows(int quadro) {
        g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = ? AND quadro = ?"), {g_Annc.toInt(), quadro});
    }
    void oneRow(int quadro) {
        g_cnDitt->execute(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, sub_prospetto, riga, des_riga) "
                                         "VALUES (?, ?, 1, 0, 1, 'x')"),
                          {g_Annc.toInt(), quadro});
    }
    // Counts through g_cnDitt, so the result also tells which company the open connection reads;
    // CommentFromAnotherCompanyLeavesTheConnection relies on this. COUNT(*) gives a row even when
    // nothing matches, so value(0) is then 0.
    int commentRows(int quadro) {
        db::Recordset rs = g_cnDitt->openRecordset(
            QStringLiteral("SELECT COUNT(*) FROM notades WHERE anno = ? AND quadro = ?"), {g_Annc.toInt(), quadro});
        return rs.value(0).toInt();
    }
};

// Each TEST_P of this fixture runs once per backend, and GetParam() hands the backend to
// FER_USE_SAMPLE. An expectation written here must therefore hold for both.
INSTANTIATE_TEST_SUITE_P(Archivi, NotaWorkTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// The rows share one archive and run in sequence, but the loop sets documents, status and queued
// answer anew for each, so a row can be added or moved without touching its neighbours.
TEST_P(NotaWorkTest, TableStatusTyped) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    const QString noData = QStringLiteral("Attenzione. Non esistono i dati nel prospetto.");
    const QString noWord = QStringLiteral("Attenzione. Non esiste il file Word del prospetto.");
    // section 5: rows, no documents unless `docs`; section 7: no rows.
    struct Case {
        int quadro;
        const char* before;
        const char* typed;
        bool docs;
        MsgAnswer answer; // to the deletion question, when asked
        // Accepted is the one outcome after which the status differs from `before`. Unchanged and
        // Back both keep it, but are told apart: a refused "O" on section 7 is Unchanged, while an
        // unknown letter or a No to the deletion is Back.
        StatOutcome outcome;
        const char* after;
        // A key, not the text: "" expects no box at all, "noData" and "noWord" the two warnings
        // above, "ask" the deletion question.
        const char* message;
    } cases[] = {
        {5, "SI", "o", false, AnsYes, StatOutcome::Accepted, "OK", ""},
        {7, "SI", "O", false, AnsYes, StatOutcome::Unchanged, "SI", "noData"},
        {5, "WORD", "O", true, AnsYes, StatOutcome::Unchanged, "WORD", ""},
        {5, "WORD", "S", true, AnsYes, StatOutcome::Unchanged, "WORD", ""},
        {5, "OK", "S", false, AnsYes, StatOutcome::Unchanged, "OK", ""},
        {7, "NO", "S", false, AnsYes, StatOutcome::Accepted, "SI", ""},
        {5, "SI", "W", true, AnsYes, StatOutcome::Accepted, "WORD", ""},
        {5, "SI", "W", false, AnsYes, StatOutcome::Unchanged, "SI", "noWord"},
        {7, "NO", "X", false, AnsYes, StatOutcome::Back, "NO", ""},
        {5, "WORD", "N", true, AnsYes, StatOutcome::Accepted, "NO", "ask"},
        {5, "WORD", "N", true, AnsNo, StatOutcome::Back, "WORD", "ask"},
        {7, "SI", "N", false, AnsYes, StatOutcome::Accepted, "NO", ""},
        {1, "--", "S", false, AnsYes, StatOutcome::Unchanged, "--", ""},
    };
    // Once is enough: nothing in the loop adds rows to section 7, so its "O" is refused for want
    // of data in the second row.
    noRows(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quadro) + " " + c.before + " <- " + c.typed);
        // A document left by an earlier row would make "W" acceptable where the row expects
        // noWord, so the folder is emptied of table documents first.
        for (const QString& f : QDir(g_PthEser).entryList({QStringLiteral("pros*.docx")}, QDir::Files))
            QFile::remove(path(f));
        if (c.docs) touch(TableDocumentName(c.quadro, 1, 0));
        // AggiStat gets the old status as an argument, but the new one is looked for in
        // g_QuadNota. Both must start from the same value.
        g_QuadNota[c.quadro].StaPros = QString::fromLatin1(c.before);
        prompts.clear();
        // Queued for every row, though many ask nothing. The last line of the loop takes out
        // whatever is still pending, so that an unused Yes cannot answer the next row's question.
        prompts.answer(c.answer);
        const StatResult r = AggiStat(StatKind::Table, c.quadro, QString::fromLatin1(c.typed), QString::fromLatin1(c.before));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(g_QuadNota[c.quadro].StaPros, QString::fromLatin1(c.after));
        const QString m = QString::fromLatin1(c.message);
        if (m.isEmpty()) {
            EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
            prompts.clear();
            prompts.answer(AnsOK); // unused
        } else {
            ASSERT_EQ(prompts.requests().size(), 1);
            const QString expected = m == QLatin1String("noData") ? noData
                                   : m == QLatin1String("noWord") ? noWord
                                                                  : QStringLiteral("Sei sicuro di voler cancellare i documenti esistenti (Word)?");
            EXPECT_EQ(prompts.requests()[0].text, expected);
            if (m != QLatin1String("ask")) {
                EXPECT_EQ(prompts.requests()[0].title,
                          QStringLiteral("Ferlano: Ferlano: Prospetti/Commenti Nota Integrativa."));
            }
        }
        // The document goes only when N is typed and Yes answered. For the row WORD, N, docs,
        // AnsYes this gives true && !(true && true), so no file; with AnsNo the file stays;
        // without docs the result is false from the start.
        EXPECT_EQ(QFileInfo::exists(path(TableDocumentName(c.quadro, 1, 0))),
                  c.docs && !(c.answer == AnsYes && QString::fromLatin1(c.typed) == QLatin1String("N")));
        while (prompts.pending() > 0) prompts.ask({});
    }
}

TEST_P(NotaWorkTest, DeletingTheTableDocumentsFollowsTheRows) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // Section 5 keeps the rows of the sample and section 7 loses its own, which makes the two
    // fallbacks of the loop differ.
    noRows(7);
    // With rows: WORD falls back to OK; without: to SI.
    for (int quadro : {5, 7}) {
        SCOPED_TRACE(quadro);
        // Two documents of different tables, for section 5 pros050100.docx and pros050201.docx:
        // CancPros has to find them by section, not by one fixed name. A single Yes is queued
        // below, so one question must cover both.
        touch(TableDocumentName(quadro, 1, 0));
        touch(TableDocumentName(quadro, 2, 1));
        g_QuadNota[quadro].StaPros = QStringLiteral("WORD");
        prompts.answer(AnsYes);
        EXPECT_EQ(CancPros(quadro), CancOutcome::Done);
        EXPECT_TRUE(SectionDocuments(quadro).isEmpty());
        EXPECT_EQ(g_QuadNota[quadro].StaPros, quadro == 5 ? QStringLiteral("OK") : QStringLiteral("SI"));
    }
    // No document left: nothing asked, the status stays.
    prompts.clear();
    // WORD is set although no file backs it, to show that CancPros changes the status only as a
    // result of a deletion: with nothing to delete it returns Done and leaves even this value.
    g_QuadNota[5].StaPros = QStringLiteral("WORD");
    EXPECT_EQ(CancPros(5), CancOutcome::Done);
    EXPECT_EQ(g_QuadNota[5].StaPros, QStringLiteral("WORD"));
    EXPECT_TRUE(prompts.requests().isEmpty());
    // A document that cannot be removed (its folder write-protected): told, status kept.
    touch(TableDocumentName(5, 1, 0));
    // Removing a file needs write permission on its folder, not on the file itself. The execute
    // bit stays, as without it the documents inside could not be reached at all and the case would
    // be a different one.
    QFile::setPermissions(g_PthEser, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    prompts.answer(AnsYes);
    const CancOutcome out = CancPros(5);
    // Given back before the first check, so that a failing assertion cannot leave the folder
    // closed to the cleaning up that follows.
    QFile::setPermissions(g_PthEser, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The superuser is not held by permission bits, so the deletion would succeed and these
    // expectations would be false. The call above still runs, only its result goes unchecked.
    if (::geteuid() != 0) {
        EXPECT_EQ(out, CancOutcome::Failed);
        EXPECT_EQ(g_QuadNota[5].StaPros, QStringLiteral("WORD"));
        // The deletion question comes first and the failure box second, which is why index 1 is
        // read below.
        ASSERT_EQ(prompts.requests().size(), 2);
        EXPECT_TRUE(prompts.requests()[1].text.startsWith(QStringLiteral("Il documento\n") +
                                                          path(TableDocumentName(5, 1, 0)) +
                                                          QStringLiteral("\nnon è stato cancellato: ")))
            << prompts.requests()[1].text.toStdString();
    }
}

// The document and the comment lines in the archive are asked about separately. For section 3, Yes
// then No removes the file, keeps the 22 lines and gives Refused with status OK; Yes then Yes
// removes both and gives Done with SI.
TEST_P(NotaWorkTest, DeletingTheComment) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    const QString askFile = QStringLiteral("Sei sicuro di voler cancellare il documento esistente (Word)?");
    const QString askRows = QStringLiteral("Vuoi cancellare il commento ANCHE dall'archivio dati?");
    // Section 3 has comment lines in the sample, section 5 none.
    struct Case {
        int quadro;
        bool file;
        // In the order asked: first the document, then the lines. Its length also states how many
        // questions are expected, so an empty list means that none may appear.
        QList<MsgAnswer> answers;
        CancOutcome outcome;
        // True only in the row where lines are deleted from the archive; removing just the
        // document leaves it false.
        bool modified;
        const char* after;
        int rowsLeft;
        bool fileLeft;
    } cases[] = {
        {5, true, {AnsYes}, CancOutcome::Done, false, "SI", 0, false},
        {5, true, {AnsNo}, CancOutcome::Refused, false, "WORD", 0, true},
        {3, true, {AnsYes, AnsNo}, CancOutcome::Refused, false, "OK", 22, false},
        {3, true, {AnsYes, AnsYes}, CancOutcome::Done, true, "SI", 0, false},
        {5, false, {}, CancOutcome::Done, false, "SI", 0, false},
    };
    // The order of the two section 3 rows matters: the first must leave the 22 lines in place, as
    // the second deletes them for good and nothing puts them back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quadro);
        if (c.file) touch(CommentDocumentName(c.quadro));
        // The starting status agrees with the folder. In the last row it is OK with neither file
        // nor lines behind it, and CancComm brings it down to SI without a question.
        g_QuadNota[c.quadro].StaComm = c.file ? QStringLiteral("WORD") : QStringLiteral("OK");
        prompts.clear();
        for (MsgAnswer a : c.answers) prompts.answer(a);
        const CancCommResult r = CancComm(c.quadro);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.modified, c.modified);
        EXPECT_EQ(g_QuadNota[c.quadro].StaComm, QString::fromLatin1(c.after));
        EXPECT_EQ(commentRows(c.quadro), c.rowsLeft);
        EXPECT_EQ(QFileInfo::exists(path(CommentDocumentName(c.quadro))), c.fileLeft);
        QStringList asked;
        for (const PromptRequest& p : prompts.requests()) asked << p.text;
        QStringList expected;
        if (c.answers.size() >= 1) expected << askFile;
        if (c.answers.size() >= 2) expected << askRows;
        EXPECT_EQ(asked, expected);
        EXPECT_EQ(prompts.unexpected(), 0);
        // After a No the document is still there; left in place, it would be found by the last
        // section 5 row, which expects no file and no question.
        QFile::remove(path(CommentDocumentName(c.quadro)));
    }
    // The notes state record (section 0) is untouched.
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM notades WHERE anno = 2004 AND quadro = 0"));
    EXPECT_EQ(rs.value(0).toInt(), 1);
}

// "Cancella" of a section's table documents (section 5: two documents) and of its comment
// document, beside LibreOffice's lock files and with documents the user may not write: those
// whose lock file stands beside them are named with who opened them and when before the
// question, "No" deletes nothing; a lock file of this computer whose LibreOffice ended is said
// left over and goes with them, another's stays for its LibreOffice; a document the user may
// not write stays, said before the question, and none is asked when no document may go; a
// document the disk refuses to remove is told with what the folder holds. A status follows
// the documents: it changes only when none is left.
TEST_P(NotaWorkTest, CancellaNamesWhoOpenedTheDocumentsAndLeavesThoseTheUserMayNotWrite) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    const bool root = ::geteuid() == 0;
    // Gives the left-over lock a profile path of its own, inside a folder that vanishes with the
    // test, rather than the profile of a LibreOffice in use on this machine.
    QTemporaryDir profiles;
    const QString tables = QStringLiteral("Sei sicuro di voler cancellare i documenti esistenti (Word)?");
    const QString comment = QStringLiteral("Sei sicuro di voler cancellare il documento esistente (Word)?");
    // Written for the first document. Where the locked one is the second, as in "one
    // write-protected", the row replaces %1 with %2 before words() fills the markers in.
    const QString mayBeOpen = QStringLiteral("Secondo il file di blocco di LibreOffice, il documento\n%1\nè "
                                             "stato aperto da Mario Rossi (computer pc-01) il "
                                             "16/12/2026 alle 10:15: potrebbe essere ancora aperto.\n\nSe è "
                                             "ancora aperto, va chiuso in LibreOffice senza "
                                             "salvarlo: salvandolo, tornerebbe nella cartella.\n\n");
    const QString readOnly = QStringLiteral("manca il permesso di scrittura (il file è di sola lettura)");
    // How a document is held: Free has no lock file, Locked has one naming another computer,
    // LeftOver has one naming this computer, ReadOnly has lost its write permission, and Nobodys
    // belongs to another user. The set-up switch and the checks after the call both depend on
    // these values.
    enum Hold { Free, Locked, LeftOver, ReadOnly, Nobodys };
    enum What { Tables, Comment };
    const struct Case {
        const char* name;
        What what;
        // One entry per document, in the order of `names`: two for Tables, one for Comment. `left`
        // follows the same order, and both lists are indexed by the document's position, so a
        // shorter one would be read out of range.
        QList<Hold> holds; // of each document
        QList<MsgAnswer> answers;
        bool diskFails; // the removal of the last document
        CancOutcome outcome;
        const char* status; // "WORD" before
        QList<bool> left;   // each document
        // The question and the box that follows; in them %1, %2 the documents, %3, %4 their
        // details, %5 this computer, %6 the cause of a write-protected one, %7, %8 the disk's
        // cause and words.
        QString asked;
        QString told;
    } cases[] = {
        {"another's lock, No",
         Tables,
         {Locked, Free},
         {AnsNo},
         false,
         CancOutcome::Refused,
         "WORD",
         {true, true},
         mayBeOpen + tables,
         {}},
        {"another's lock, Sì",
         Tables,
         {Locked, Free},
         {AnsYes},
         false,
         CancOutcome::Done,
         "OK",
         {false, false},
         mayBeOpen + tables,
         {}},
        {"a lock left over, Sì",
         Tables,
         {Free, LeftOver},
         {AnsYes},
         false,
         CancOutcome::Done,
         "OK",
         {false, false},
         QStringLiteral(
             "Secondo il file di blocco di LibreOffice, il documento\n%2\nè stato aperto da Mario Rossi "
             "(computer %5) il 16/12/2026 alle 10:15, ma LibreOffice non è più in esecuzione su questo "
             "computer: il file di blocco sembra rimasto da una sessione terminata.\n\nRispondendo Sì, il "
             "file di blocco rimasto viene tolto.\n\n") +
             tables,
         {}},
        {"one write-protected",
         Tables,
         {ReadOnly, Locked},
         {AnsYes},
         false,
         CancOutcome::Failed,
         "WORD",
         {true, false},
         QStringLiteral(
             "Il documento\n%1\nnon si può cancellare: %6; resta nella cartella.\nDettaglio: %3\n\n") +
             QString(mayBeOpen).replace(QStringLiteral("%1"), QStringLiteral("%2")) + tables,
         {}},
        {"another user's",
         Tables,
         {Free, Nobodys},
         {AnsYes},
         false,
         CancOutcome::Failed,
         "WORD",
         {false, true},
         QStringLiteral("Il documento\n%2\nnon si può cancellare: manca il permesso di scrittura (il file è "
                        "dell'utente nobody); resta nella cartella.\nDettaglio: -rw-r--r-- nobody\n\n") +
             tables,
         {}},
        {"all write-protected",
         Tables,
         {ReadOnly, ReadOnly},
         {},
         false,
         CancOutcome::Failed,
         "WORD",
         {true, true},
         {},
         QStringLiteral(
             "I documenti seguenti non si possono cancellare:\n%1: %6;\n%2: %6.\n\nNessun documento è stato "
             "cancellato.\nDettaglio: pros050100.docx %3; pros050201.docx %4")},
        {"the disk refuses one",
         Tables,
         {Free, Free},
         {AnsYes},
         true,
         CancOutcome::Failed,
         "WORD",
         {false, true},
         tables,
         QStringLiteral("Il documento\n%2\nnon è stato cancellato: %7.\n\nÈ stato cancellato il documento "
                        "pros050100.docx.\nDettaglio: %8")},
        {"a comment another opened",
         Comment,
         {Locked},
         {AnsYes},
         false,
         CancOutcome::Done,
         "SI",
         {false},
         mayBeOpen + comment,
         {}},
        {"another user's comment",
         Comment,
         {Nobodys},
         {},
         false,
         CancOutcome::Failed,
         "WORD",
         {true},
         {},
         QStringLiteral(
             "Il documento\n%1\nnon si può cancellare: manca il permesso di scrittura (il file è "
             "dell'utente nobody).\n\nNessun documento è stato cancellato.\nDettaglio: -rw-r--r-- nobody")},
        {"a comment write-protected",
         Comment,
         {ReadOnly},
         {},
         false,
         CancOutcome::Failed,
         "WORD",
         {true},
         {},
         QStringLiteral(
             "Il documento\n%1\nnon si può cancellare: %6.\n\nNessun documento è stato cancellato.\n"
             "Dettaglio: %3")},
    };
    // Supplies %7 and %8, the cause and the system's words. The failing removal below is set up
    // without an error number, so the expected box holds as long as the log's default fault is
    // this one.
    const os::DiskFault eio = os::DiskFault::ofSystem(EIO);
    for (const Case& c : cases) {
        if (!root && (c.holds.contains(Nobodys))) continue; // only the superuser gives a file to another user
        SCOPED_TRACE(c.name);
        const QStringList names = c.what == Tables
                                      ? QStringList{TableDocumentName(5, 1, 0), TableDocumentName(5, 2, 1)}
                                      : QStringList{CommentDocumentName(5)};
        // `details` gets an entry for every document, empty unless it is write-protected, so that
        // its indexes stay in step with `paths`.
        QStringList paths, details;
        for (qsizetype i = 0; i < names.size(); ++i) {
            paths << path(names[i]);
            touch(names[i]);
            QString detail;
            switch (c.holds[i]) {
            case Free:
                break;
            case Locked:
                ASSERT_TRUE(writeOfficeLock(paths[i]));
                break;
            case LeftOver:
                // The text names this computer, so the program can look whether that LibreOffice
                // is still running. The profile has no running program behind it, which makes the
                // lock a left-over one.
                ASSERT_TRUE(writeOfficeLock(paths[i],
                                            ownOfficeLockText(profiles.filePath(QStringLiteral("profilo")))));
                break;
            case ReadOnly:
                // The helper returns the detail that the box must show for this file, so the
                // expected text is taken from the file itself and not written by hand.
                detail = writeProtect(paths[i]);
                break;
            case Nobodys:
                // Done after touch(), while the file still belongs to the test's user. The
                // expected texts call the owner of this id "nobody", so the test counts on the
                // system giving it that name.
                ASSERT_EQ(::chown(QFile::encodeName(paths[i]).constData(), 65534, 65534), 0);
                break;
            }
            details << detail;
        }
        // Fills the markers by their own number. QString::arg would not do: it replaces the lowest
        // marker present, so in the left-over text, which has %2 and %5 but no %1, the first path
        // would land in %2. For a comment there is one document, and value(1) yields an empty
        // string instead of failing.
        const auto words = [&](QString text) {
            const QString with[] = {paths.value(0),
                                    paths.value(1),
                                    details.value(0),
                                    details.value(1),
                                    QSysInfo::machineHostName(),
                                    readOnly,
                                    eio.cause(),
                                    eio.said()};
            for (int i = 0; i < 8; ++i)
                text.replace(u'%' + QString::number(i + 1), with[i]);
            return text;
        };
        (c.what == Tables ? g_QuadNota[5].StaPros : g_QuadNota[5].StaComm) = QStringLiteral("WORD");
        prompts.clear();
        // Answers are taken in the order queued: first those to the question, then the OK for the
        // box that follows. In "the disk refuses one" that is Yes, then OK.
        for (const MsgAnswer a : c.answers)
            prompts.answer(a);
        if (!c.told.isEmpty()) prompts.answer(AnsOK);
        // Set up only for the row that needs a failing disk and dropped right after the call, so
        // that the checks and the clean-up below work on the real one. Only the last document's
        // removal fails: the first is gone by then, hence left {false, true}.
        std::optional<DiskCallsLog> disk;
        if (c.diskFails)
            disk.emplace().failWhen(
                [&](const QString& line) { return line == QStringLiteral("remove ") + paths.last(); });
        CancOutcome outcome;
        if (c.what == Tables)
            outcome = CancPros(5);
        else
            outcome = CancComm(5).outcome;
        disk.reset();
        EXPECT_EQ(outcome, c.outcome);
        // Question first, box second, either of them possibly absent. Comparing the whole list
        // also catches a box too many.
        QStringList expected;
        if (!c.asked.isEmpty()) expected << words(c.asked);
        if (!c.told.isEmpty()) expected << words(c.told);
        EXPECT_EQ(prompts.texts(), expected);
        EXPECT_EQ(prompts.unexpected(), 0);
        // The question, when there is one, is the first request. Rows where no document may go
        // have no question and show just the box.
        if (!c.asked.isEmpty()) {
            const PromptRequest& q = prompts.requests().first();
            EXPECT_EQ(q.title, c.what == Tables ? QStringLiteral("Ferlano: Cancellazione Prospetti.")
                                                : QStringLiteral("Ferlano: Cancellazione Commento."));
            EXPECT_EQ(q.buttons, MsgButtons::YesNo);
            // "No" offered where a document may still be open.
            EXPECT_EQ(q.defaultButton, c.holds.contains(Locked) || c.holds.contains(LeftOver)
                                           ? MsgDefault::Second
                                           : MsgDefault::First);
        }
        if (!c.told.isEmpty()) EXPECT_EQ(prompts.requests().last().icon, MsgIcon::Exclamation);
        for (qsizetype i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            EXPECT_EQ(QFileInfo::exists(paths[i]), c.left[i]);
            // Another's lock stays for its LibreOffice; one left over goes with its document.
            EXPECT_EQ(QFileInfo::exists(os::officeLockPath(paths[i])),
                      c.holds[i] == Locked || (c.holds[i] == LeftOver && c.left[i]));
            if (c.left[i] && c.holds[i] == ReadOnly) {
                // The document must have stayed by its own protection: CancPros may neither lift
                // the permission nor touch the content.
                EXPECT_EQ(QFileInfo(paths[i]).permissions() & QFileDevice::WriteOwner, 0);
                EXPECT_EQ(fileBytes(paths[i]), QByteArray("x"));
            }
            if (c.left[i] && c.holds[i] == Nobodys) EXPECT_EQ(QFileInfo(paths[i]).ownerId(), 65534u);
        }
        // With both table documents gone the status is OK, as section 5 has rows; with the comment
        // gone it is SI, as the section has no comment lines. One document left is enough to keep
        // WORD.
        EXPECT_EQ(c.what == Tables ? g_QuadNota[5].StaPros : g_QuadNota[5].StaComm,
                  QString::fromLatin1(c.status));
        // The next row creates files of the same names. A lock left beside them would change its
        // question, and touch() could not open one that is still write-protected, so the
        // permission is restored before the removal.
        for (const QString& p : paths) {
            QFile::remove(os::officeLockPath(p));
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(p);
        }
    }
}

TEST_P(NotaWorkTest, CommentStatusTyped) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    g_QuadNota[5].StaPros = QStringLiteral("NO");
    // OK needs the lines, WORD the document.
    g_QuadNota[5].StaComm = QStringLiteral("SI");
    // Section 5 has no comment lines in the sample, so OK has nothing to stand on. A refused
    // comment status is Back, where the table status in the same position is Unchanged.
    StatResult r = AggiStat(StatKind::Comment, 5, QStringLiteral("O"), QStringLiteral("SI"));
    EXPECT_EQ(r.outcome, StatOutcome::Back);
    EXPECT_EQ(g_QuadNota[5].StaComm, QStringLiteral("SI"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Commento non trovato!"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Commento."));
    prompts.clear();
    // Section 3 has lines, so this must pass without a box. The count of one request checked after
    // the next call covers both calls: a box shown here would make it two.
    r = AggiStat(StatKind::Comment, 3, QStringLiteral("o"), QStringLiteral("SI"));
    EXPECT_EQ(r.outcome, StatOutcome::Accepted);
    EXPECT_EQ(g_QuadNota[3].StaComm, QStringLiteral("OK"));
    r = AggiStat(StatKind::Comment, 3, QStringLiteral("W"), QStringLiteral("OK"));
    EXPECT_EQ(r.outcome, StatOutcome::Back);
    EXPECT_EQ(g_QuadNota[3].StaComm, QStringLiteral("OK"));
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].text,
              QStringLiteral("Documento non trovato (") + QDir::toNativeSeparators(path(CommentDocumentName(3))) +
                  QStringLiteral(")!"));
    // The same call as before, now accepted: the file's presence made the difference, since a
    // one-byte file is no readable document.
    touch(CommentDocumentName(3));
    r = AggiStat(StatKind::Comment, 3, QStringLiteral("W"), QStringLiteral("OK"));
    EXPECT_EQ(r.outcome, StatOutcome::Accepted);
    EXPECT_EQ(g_QuadNota[3].StaComm, QStringLiteral("WORD"));
    // NO: the document goes; the lines are kept on No, and the status follows the file.
    prompts.clear();
    // Yes removes the document, No keeps the lines. The typed NO is therefore not reached and the
    // outcome is Back, yet the status does not return to WORD either: it becomes OK, which is what
    // the remaining lines support.
    prompts.answer(AnsYes).answer(AnsNo);
    r = AggiStat(StatKind::Comment, 3, QStringLiteral("N"), QStringLiteral("WORD"));
    EXPECT_EQ(r.outcome, StatOutcome::Back);
    EXPECT_EQ(g_QuadNota[3].StaComm, QStringLiteral("OK"));
    EXPECT_FALSE(QFileInfo::exists(path(CommentDocumentName(3))));
}

TEST_P(NotaWorkTest, CommentMarkup) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // Each line tries one rule. "~" becomes a blank, outer blanks are cut, and lines run on until
    // one ends in a full stop: the first three give "Primo rigo secondo terzo. ". ".G" at the very
    // start switches bold and is not typed, nor is what follows it; ".g" and " .G" are plain text.
    // The table marker is read in either case, and a missing or non-numeric number counts as 00.
    const QStringList lines{QStringLiteral("Primo~rigo  "), QStringLiteral("  secondo"), QStringLiteral("terzo."),
                            QStringLiteral(".G"), QStringLiteral("Grassetto."), QStringLiteral(".Gqualcosa"),
                            QStringLiteral(".g normale."), QStringLiteral(" .G spazio."), QStringLiteral("<prospetto>02"),
                            QStringLiteral("<PROSPETTO>"), QStringLiteral("<PROSPETTO>ab"), QStringLiteral(" "),
                            QStringLiteral("fine.")};
    const QString file = CreaComm(14, lines);
    EXPECT_EQ(file, path(QStringLiteral("comm0014.docx")));
    Document d = Document::open(file, true);
    QStringList marks = d.bookmarks();
    // Sorted so that the comparison rests on the names and not on the order in which bookmarks()
    // lists them.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{"pros1400", "pros1402"}));
    const QStringList paras = d.text().split(u'\n');
    // Covers the fixed indexes 0 to 3 below. Later paragraphs are read with value(), which gives
    // an empty string past the end instead of stopping the test.
    ASSERT_GE(paras.size(), 8) << d.text().toStdString();
    EXPECT_EQ(paras[0], QStringLiteral("Primo rigo secondo terzo. "));
    EXPECT_EQ(paras[1], QStringLiteral("Grassetto. "));
    EXPECT_EQ(paras[2], QStringLiteral(".g normale. "));
    EXPECT_EQ(paras[3], QStringLiteral(".G spazio. "));
    // Three bookmarks ("ab" is table 00 again), each alone between two paragraph breaks.
    for (int i = 4; i < 10; ++i) EXPECT_EQ(paras.value(i), QString()) << i;
    EXPECT_EQ(paras.value(10), QStringLiteral(" fine. ")) << "a blank line types a blank and no paragraph break";
    auto body = partXml(file, "word/document.xml");
    // The second bookmark of table 00 takes the place of the first, as Word's Bookmarks.Add does.
    EXPECT_EQ(count(*body, "//w:bookmarkStart[starts-with(@w:name,'pros')]"), 2u);
    // Bold: only "Grassetto." (".Gqualcosa" turns it off again).
    auto xml = partXml(file, "word/document.xml");
    // In WordprocessingML a w:b without a value means bold and one with a false value means not
    // bold, so the mere presence of the element proves nothing. The runs are joined because one
    // sentence may be split over several.
    QStringList boldRuns;
    for (const auto& n : xml->select_nodes("//w:r[w:rPr/w:b[not(@w:val) or @w:val='1' or @w:val='true']]/w:t"))
        boldRuns << QString::fromUtf8(n.node().text().get());
    EXPECT_EQ(boldRuns.join(QString()).trimmed(), QStringLiteral("Grassetto."));
    // The sample's section 3: its Null line left out, the bookmarks of its eight tables in
    // place; LibreOffice opens it.
    const QString s3 = CreaComm(3, CommentLines(*g_cnDitt, 2004, 3));
    EXPECT_EQ(Document::open(s3, true).bookmarks(), (QStringList{"pros0301", "pros0302", "pros0303", "pros0304",
                                                                 "pros0305", "pros0306", "pros0307", "pros0308"}));
    const QString text = squeezed(pdfText(s3));
    EXPECT_TRUE(text.contains(QStringLiteral("Le immobilizzazioni immateriali e materiali sono iscritte al costo di acquisto,")))
        << text.toStdString();
    // No lines: an empty document that replaces the old one.
    const QString empty = CreaComm(3, {});
    EXPECT_EQ(Document::open(empty, true).text().trimmed(), QString());
    EXPECT_TRUE(squeezed(pdfText(empty)).isEmpty());
}

TEST_P(NotaWorkTest, CommentFromAnotherCompanyLeavesTheConnection) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // Kept as a raw pointer only to compare it: the same address afterwards means that g_cnDitt
    // was not closed and opened again meanwhile.
    db::Connection* open = g_cnDitt.get();
    // Section 5 is chosen because company 001 has no comment lines there. The text can come only
    // from company 002, and the 0 counted afterwards can come only from 001.
    onCompany(QStringLiteral("002"), QStringLiteral("INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (2004, 5, 1, 'Testo della ditta due.')"));
    EXPECT_EQ(OtherCompanyLines(QStringLiteral("002"), 2004, 5), QStringList{"Testo della ditta due."});
    EXPECT_EQ(g_cnDitt.get(), open);
    EXPECT_EQ(commentRows(5), 0) << "the open year's connection still reads company 001";
    // Another year of the open company, through its own connection.
    EXPECT_EQ(OtherCompanyLines(QStringLiteral("001"), 2004, 3).size(), 21);
    // A failure (a code that is no company code) leaves it as well.
    EXPECT_THROW(OtherCompanyLines(QStringLiteral("../x"), 2004, 5), AppError);
    EXPECT_EQ(g_cnDitt.get(), open);
    EXPECT_EQ(commentRows(3), 22);
}

TEST_P(NotaWorkTest, CopyingADocumentIn) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // The sources lie outside the year's folder, so the listing at the end of the test can demand
    // exactly one document there.
    QTemporaryDir dir;
    Document src = Document::blank();
    src.selection().typeText(QStringLiteral("Commento scritto a mano."));
    const QString good = QDir(dir.path()).filePath(QStringLiteral("mio.docx"));
    src.saveAs(good);
    // By content: a text file named .docx and a document with macros are refused.
    const QString fake = QDir(dir.path()).filePath(QStringLiteral("finto.docx"));
    QFile f(fake);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("non sono un documento");
    // Closed before CopyRefusal looks at it, as the text might otherwise still sit in the buffer
    // and the file be read as empty.
    f.close();
    // A document with macros is told by the content type of its main part, so changing that one
    // entry in [Content_Types].xml is enough. The name keeps its .docx ending, which shows that
    // the refusal does not come from the extension.
    doc::Package macro = doc::Package::load(good);
    std::string types = macro.part("[Content_Types].xml");
    const std::string main = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
    types.replace(types.find(main), main.size(), "application/vnd.ms-word.document.macroEnabled.main+xml");
    macro.setPart("[Content_Types].xml", types);
    const QString docm = QDir(dir.path()).filePath(QStringLiteral("macro.docx"));
    macro.save(docm);
    // CopyRefusal returns the reason, or nothing when the file may be copied. The same check is
    // expected of CopiaDoc, which throws where this returns a reason.
    EXPECT_TRUE(CopyRefusal(fake, 5).has_value());
    EXPECT_TRUE(CopyRefusal(docm, 5)->contains(QStringLiteral("macro")));
    EXPECT_FALSE(CopyRefusal(good, 5).has_value());
    const QString copied = CopiaDoc(good, 5);
    EXPECT_EQ(copied, path(QStringLiteral("comm0005.docx")));
    EXPECT_TRUE(Document::open(copied, true).text().contains(QStringLiteral("Commento scritto a mano.")));
    // Onto itself: refused, the document stays.
    EXPECT_THROW(CopiaDoc(copied, 5), AppError);
    EXPECT_TRUE(QFileInfo::exists(copied));
    EXPECT_EQ(QDir(g_PthEser).entryList({QStringLiteral("*.docx")}, QDir::Files), QStringList{"comm0005.docx"});
}

// Files that do not open as a document, or would take more than any document, are refused
// before anything is written: the comment document stays byte for byte, nothing is left in
// the folder, and the dialog says why and stays open.
TEST_P(NotaWorkTest, ACopyThatWouldNotOpenLeavesTheComment) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    const QString comment = CreaComm(5, {QStringLiteral("Commento esistente.")});
    const QByteArray before = fileBytes(comment);
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); };
    Document src = Document::blank();
    src.selection().typeText(QStringLiteral("Commento scritto a mano."));
    src.saveAs(at("buono.docx"));
    const QByteArray good = fileBytes(at("buono.docx"));
    // Loads the good document anew each time and replaces or adds a single part, so every file has
    // one defect and the refusal can come from nothing else.
    const auto withPart = [&](const char* name, const std::string& part, const std::string& data) {
        doc::Package pkg = doc::Package::load(at("buono.docx"));
        pkg.setPart(part, data);
        pkg.save(at(name));
        return at(name);
    };
    // One entry past the bound before the document's own parts are counted, so it stays over the
    // limit however many parts a blank document has.
    ASSERT_TRUE(withMoreParts(at("buono.docx"), at("tante.docx"), int(doc::Package::kMaxEntries) + 1));
    // In turn: a main part declaring almost 4 GiB; 16 MiB of zeros packed into a few KB; XML that
    // breaks off; a root without a body; broken styles; too many entries; and half a file, which
    // loses the directory that a zip archive keeps at its end. The list is evaluated in order, and
    // the dialog below uses files[1], the packed zeros.
    const QString files[] = {
        writeBytes(at("enorme.docx"), withDeclaredSize(good, "word/document.xml", 0xFFFFFFF0u)),
        withPart("bomba.docx", "word/media/zeri.bin", std::string(16 << 20, '\0')),
        withPart("rotto.docx", "word/document.xml", "<w:document><w:body><w:p>"),
        withPart("vuoto.docx", "word/document.xml",
                 "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>"),
        withPart("stili.docx", "word/styles.xml", "<w:styles"),
        at("tante.docx"),
        writeBytes(at("troncato.docx"), good.left(good.size() / 2)),
    };
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        const std::optional<QString> why = CopyRefusal(f, 5);
        ASSERT_TRUE(why.has_value());
        EXPECT_TRUE(why->endsWith(QStringLiteral("Il commento esistente non è stato sostituito."))) << why->toStdString();
        EXPECT_TRUE(why->contains(QDir::toNativeSeparators(f))) << why->toStdString();
        // CopiaDoc is called although the refusal is already known: it must check for itself,
        // since its callers are not bound to ask CopyRefusal first.
        EXPECT_THROW(CopiaDoc(f, 5), AppError);
        EXPECT_EQ(fileBytes(comment), before);
        // Hidden files are listed too, so that a temporary file with a leading dot would be
        // noticed.
        EXPECT_EQ(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden), QStringList{"comm0005.docx"});
    }

    // The dialog: the reason, the dialog still open, the comment as it was.
    frmCopy dialog(5);
    // Stands in for the file chooser, so the click on the confirm button runs through to its end
    // without a window waiting for the user.
    dialog.pickFile = [&] { return files[1]; };
    dialog.OptComm[2]->setChecked(true);
    prompts.clear();
    prompts.answer(AnsOK);
    dialog.cmdConf->click();
    EXPECT_FALSE(dialog.Ok);
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Copia Documento."));
    EXPECT_TRUE(prompts.requests()[0].text.contains(QStringLiteral("si espande più di 200 volte")))
        << prompts.requests()[0].text.toStdString();
    EXPECT_EQ(fileBytes(comment), before);
    // A document that opens replaces it.
    dialog.pickFile = [&] { return at("buono.docx"); };
    dialog.cmdConf->click();
    EXPECT_TRUE(dialog.Ok);
    EXPECT_TRUE(Document::open(comment, true).text().contains(QStringLiteral("Commento scritto a mano.")));
}

// The comment document on a full disk, made empty, from the standard text or copied in: the
// dialog says what could not be written and why in the system's words (its own on a detail
// line), in one box with OK, never as an unexpected error; the dialog stays open and the
// comment stays as it was, nothing left beside it.
TEST_P(NotaWorkTest, ACommentTheDiskRefusesIsToldInTheDisksWords) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    const QString comment = CreaComm(5, {QStringLiteral("Commento esistente.")});
    const QByteArray before = fileBytes(comment);
    QTemporaryDir dir;
    const QString source = QDir(dir.path()).filePath(QStringLiteral("buono.docx"));
    // A sound document, so that with option 2 the copy passes the checks on its content and fails
    // only at the disk.
    Document::blank().saveAs(source);
    const QString native = QDir::toNativeSeparators(comment), detail = QStringLiteral("\nDettaglio: No space left on device");
    const QString notSaved = QStringLiteral("Impossibile salvare il documento %1: il disco è pieno. Il documento già "
                                            "presente non è stato modificato.")
                                 .arg(native) +
                             detail;
    const struct Case {
        // The index of the choice in OptComm. Options 3 and 0 save a document made by the program
        // and share one message; option 2 copies the picked file and has its own wording.
        int option;
        QString said;
    } cases[] = {
        {3, notSaved},
        {0, notSaved},
        {2, QStringLiteral("Il documento \"%1\" non si può scrivere: il disco è pieno. Il commento esistente non è stato "
                           "sostituito.")
                    .arg(native) +
                detail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        frmCopy dialog(5);
        dialog.pickFile = [&] { return source; };
        dialog.OptComm[c.option]->setChecked(true);
        prompts.clear();
        {
            // The block ends the fault before the checks, which read the comment and list the
            // folder on the real disk.
            DiskCallsLog disk;
            // The failure comes at the flush, not at the write: a disk may accept the data and
            // find itself full only then. The old comment survives only if the new content is
            // flushed elsewhere before it takes the old one's place.
            disk.failWhen([](const QString& line) { return line.startsWith(QStringLiteral("sync ")); }, ENOSPC);
            dialog.cmdConf->click();
        }
        EXPECT_FALSE(dialog.Ok);
        ASSERT_EQ(prompts.requests().size(), 1) << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(prompts.requests()[0].text, c.said);
        EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::OKOnly);
        EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Commento - Crea Documento."));
        EXPECT_EQ(fileBytes(comment), before);
        // The pattern is open at both ends and includes hidden files, to find a temporary file
        // named after the document with something before or after it.
        EXPECT_EQ(QDir(g_PthEser).entryList({QStringLiteral("*comm0005*")}, QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("comm0005.docx")});
    }
}

// "Copia Documento" reads and copies a file in pieces: a bomb spread over many small parts
// is refused as a whole, a main text larger than the Nota can insert is refused, and a main
// text just within the bound is copied without its parts ever standing whole in memory and
// then inserted into the Nota. The peak of the process's memory stays under 300 MB, from the
// dialog's confirm to its end and over the insertion.
class CopyMemoryTest : public NotaWorkTest {};
// A class of its own gives these cases their own list of backends: in NotaWorkTest they would run
// twice, building the large files each time, though what they measure is the copying of files.
INSTANTIATE_TEST_SUITE_P(Archivi, CopyMemoryTest, ::testing::Values(Backend::SQLite), backendName);

TEST_P(CopyMemoryTest, ACopyHoldsNoPartWhole) {
    FER_USE_SAMPLE(GetParam());
    ASSERT_TRUE(openYear());
    // The reset goes through a file of Linux's /proc. It is tried before the large files are
    // built, so where it cannot work the test stops at once.
    ASSERT_TRUE(resetPeakMemory()) << "/proc/self/clear_refs";
    const QString comment = CreaComm(5, {QStringLiteral("Commento esistente.")});
    QTemporaryDir dir;
    const auto at = [&](const char* name) { return QDir(dir.path()).filePath(QString::fromLatin1(name)); };
    Document src = Document::blank();
    src.selection().typeText(QStringLiteral("Commento scritto a mano."));
    src.saveAs(at("buono.docx"));
    // Must outlive the calls of `package`: the archive library is given pointers into these parts
    // and not copies.
    const doc::Package base = doc::Package::load(at("buono.docx"));
    // A package of the good document's parts (its main text from `mainText` when given) and
    // more entries added by `more`, written by the archive library from buffers and files.
    const auto package = [&](const char* name, const QString& mainText,
                             const std::function<void(zip_t*)>& more) {
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(at(name)).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const std::string& part : base.names()) {
            // The library neither copies nor frees a buffer passed with a final 0, and it reads
            // buffers and files alike only in zip_close. Both must stay valid and unchanged until
            // then.
            zip_source_t* source =
                part == "word/document.xml" && !mainText.isEmpty()
                    ? zip_source_file(z, QFile::encodeName(mainText).constData(), 0, -1)
                    : zip_source_buffer(z, base.part(part).data(), base.part(part).size(), 0);
            const zip_int64_t i = zip_file_add(z, part.c_str(), source, ZIP_FL_OVERWRITE);
            // Level 1 is the quickest compression, which matters with hundreds of megabytes to
            // pack; the resulting size only has to be plausible for a document.
            zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1);
        }
        if (more) more(z);
        EXPECT_EQ(zip_close(z), 0);
        return at(name);
    };
    // 500 parts of 1 MiB of zeros each: 500 MiB in about half a megabyte.
    static const std::string zeros(1 << 20, '\0');
    // The 500 entries share one buffer of zeros, so building the file costs 1 MiB of memory and
    // not 500. The buffer is static, hence it lives past zip_close and the lambda can use it
    // without a capture.
    const QString bomb = package("zeri.docx", QString(), [](zip_t* z) {
        for (int i = 0; i < 500; ++i)
            zip_file_add(z, ("word/media/zeri" + std::to_string(i) + ".bin").c_str(),
                         zip_source_buffer(z, zeros.data(), zeros.size(), 0), ZIP_FL_OVERWRITE);
    });
    // Main texts of paragraphs of words drawn from a vocabulary of 2000 random words, so that
    // they compress as text of that kind does (about 2.5 times).
    const auto longDocument = [&](const char* name, qint64 bytes) {
        // Written to disk paragraph by paragraph and then packed from there, so the test itself
        // never holds the 250 MiB.
        QFile text(at("testo.xml"));
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        const QByteArray head(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
            "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
            "<w:body>");
        const QByteArray tail("</w:body></w:document>");
        text.write(head);
        // A fixed seed gives the same text, and so the same sizes, at each run. The shift keeps
        // the upper 16 bits, as the lower ones of such a generator repeat after short cycles.
        quint32 seed = 11;
        const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        QList<QByteArray> words;
        for (int w = 0; w < 2000; ++w) {
            QByteArray word;
            // next() % 9 runs from 0 to 8, so a word has from 2 to 10 letters.
            for (int c = 2 + int(next() % 9); c > 0; --c)
                word += char('a' + next() % 26);
            words << word + ' ';
        }
        QByteArray paragraph;
        // `left` is what remains after head and tail, and a paragraph that would exceed it is not
        // written. The part therefore never passes `bytes` and ends less than one paragraph short:
        // at most 100 words of 11 bytes plus 33 of tags, about 1.1 KB. This is what keeps
        // limite.docx within the bound.
        for (qint64 left = bytes - head.size() - tail.size(); left > 0;) {
            paragraph = "<w:p><w:r><w:t>";
            for (int w = 0; w < 100; ++w)
                paragraph += words[int(next() % 2000)];
            paragraph += "</w:t></w:r></w:p>";
            if (paragraph.size() > left) break;
            text.write(paragraph);
            left -= paragraph.size();
        }
        text.write(tail);
        text.close();
        // The text file may be removed only after this call, which closes the archive and so has
        // read it.
        const QString file = package(name, at("testo.xml"), nullptr);
        QFile::remove(at("testo.xml"));
        return file;
    };
    // 250 MiB of main text (a file of about 100 MB), and just under the bound of an XML part.
    const QString longText = longDocument("lungo.docx", 250LL << 20);
    // The size is taken from the constant, so the case stays at the edge if the bound changes. The
    // refusal text in the table below does not: it has the figure 32 written in.
    const QString atBound = longDocument("limite.docx", doc::Package::kMaxXmlPartBytes);

    const struct {
        QString file;
        const char* refusal; // nullptr: copied
    } cases[] = {
        {bomb, "le parti insieme si espandono più di 200 volte"},
        {longText, "la parte word/document.xml si espande in 250 MB di testo, più dei 32 ammessi"},
        {atBound, nullptr},
        {at("buono.docx"), nullptr},
    };
    // The refused files come first because they check that "Commento esistente." is still in
    // place; from the first accepted file on, that comment has been replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        frmCopy dialog(5);
        dialog.pickFile = [&] { return c.file; };
        dialog.OptComm[2]->setChecked(true);
        prompts.clear();
        // Reset for each case, as the peak only ever grows: without this, one case would be
        // charged with the memory of those before it.
        ASSERT_TRUE(resetPeakMemory());
        const qint64 from = peakMemory();
        dialog.cmdConf->click();
        const qint64 peak = peakMemory();
        std::printf("Copia Documento %s (%lld MB): picco di memoria %lld MB (all'inizio %lld MB)\n",
                    qPrintable(QFileInfo(c.file).fileName()), QFileInfo(c.file).size() >> 20, peak >> 20,
                    from >> 20);
        // The bound is on the whole process, not on the growth since `from`, which is only
        // printed. The 500 MiB of zeros held whole would exceed it by themselves.
        EXPECT_LT(peak, 300LL << 20);
        EXPECT_EQ(dialog.Ok, c.refusal == nullptr);
        if (c.refusal) {
            ASSERT_EQ(prompts.requests().size(), 1);
            EXPECT_TRUE(prompts.texts()[0].contains(QString::fromUtf8(c.refusal)))
                << prompts.texts()[0].toStdString();
            EXPECT_TRUE(Document::open(comment, true).text().contains(QStringLiteral("Commento esistente.")));
        } else {
            EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
            // Hashes the file through the device, piece by piece, so that comparing two large
            // documents does not itself load them. Equal digests mean that the copy is byte for
            // byte the source and not a document saved again.
            const auto digest = [](const QString& f) {
                QFile in(f);
                QCryptographicHash h(QCryptographicHash::Sha256);
                return in.open(QIODevice::ReadOnly) && h.addData(&in) ? h.result() : QByteArray();
            };
            EXPECT_EQ(digest(comment), digest(c.file));
            // The Nota inserts the copy into its document.
            Document nota = Document::blank();
            // A second reset, so that the figure below belongs to the insertion alone and leaves
            // out the copy and the digests. The blank document exists already and counts as part
            // of the starting level.
            ASSERT_TRUE(resetPeakMemory());
            nota.selection().insertFile(comment);
            const qint64 inserted = peakMemory();
            std::printf("Inserimento nella Nota: picco di memoria %lld MB\n", inserted >> 20);
            EXPECT_LT(inserted, 300LL << 20);
        }
        // Holds for refused and copied files alike: the copy must leave neither a partial file nor
        // a temporary one beside the comment.
        EXPECT_EQ(QDir(g_PthEser).entryList(QDir::Files | QDir::Hidden), QStringList{"comm0005.docx"});
    }
}

} // namespace
} // namespace fer::test
