#include "common/ErrHndl.h"
#include "platform/db/CommitNotKnown.h"
#include "platform/db/Connection.h"
#include "support/EndProgramTrap.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

using namespace fer;

namespace {

const CurrentError kFailure{-2147467259, QStringLiteral("Tabella inesistente"),
                            QStringLiteral("Microsoft OLE DB"), 0, std::nullopt};

TEST(ErrHndlText, FiveLinesWithoutQueryAndSixWithOne) {
    const QString five = QStringLiteral("Errore -2147467259 Tabella inesistente\r\n"
                                        "nel modulo: frmMain,\r\n"
                                        "alla routine: mnuBilaStam_click,\r\n"
                                        "generato da: Microsoft OLE DB,\r\n"
                                        "errore DLL: 0");
    for (const QString& blank : {QString(), QStringLiteral("   ")})
        EXPECT_EQ(ErrHndlText(kFailure, "frmMain", "mnuBilaStam_click", blank), five) << blank.size();

    const QString six = ErrHndlText(kFailure, "frmMain", "mnuBilaStam_click", " SELECT * FROM pdc ");
    EXPECT_EQ(six, five + QStringLiteral(",\r\nQuery:  SELECT * FROM pdc "));
    EXPECT_EQ(six.split("\r\n").size(), 6);
}

TEST(ErrHndl, ShowsTheFailureClearsItAndReturnsTheAnswer) {
    ScriptedPrompts prompts;
    prompts.answer(AnsIgnore);
    setCurrentError(AppError(9, "Indice non compreso nell'intervallo", "Ferlano", QString(), 2));
    EXPECT_EQ(ErrHndl("lbComGen", "OpenForm", ""), AnsIgnore);
    EXPECT_FALSE(currentError().has_value());
    ASSERT_EQ(prompts.requests().size(), 1);
    const PromptRequest& r = prompts.requests().first();
    EXPECT_EQ(r.title, "Ferlano: Errore non previsto.");
    EXPECT_EQ(r.icon, MsgIcon::Critical);
    EXPECT_EQ(r.buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_TRUE(r.text.startsWith("Errore 9 Indice non compreso nell'intervallo\r\nnel modulo: lbComGen,"));
    EXPECT_TRUE(r.text.endsWith("errore DLL: 2"));
}

// A routine of three steps whose middle step fails the first `failures` times, answered
// from a script: Retry runs exactly the failed step again, Ignore skips exactly that one,
// Abort ends the program before the next step.
TEST(Routine, AnswersToAFailedStep) {
    struct Case {
        QList<MsgAnswer> answers;
        int failures;
        int runs[3];
        bool results[3];
        bool failed;
        bool ended;
    };
    const Case cases[] = {
        {{AnsRetry, AnsRetry}, 2, {1, 3, 1}, {true, true, true}, false, false},
        {{AnsIgnore}, 5, {1, 1, 1}, {true, false, true}, true, false},
        {{AnsRetry, AnsIgnore}, 5, {1, 2, 1}, {true, false, true}, true, false},
        {{AnsAbort}, 1, {1, 1, 0}, {true, false, false}, false, true},
    };
    for (const Case& c : cases) {
        test::EndProgramTrap trap;
        ScriptedPrompts prompts;
        for (MsgAnswer a : c.answers) prompts.answer(a);
        int runs[3] = {0, 0, 0};
        bool results[3] = {false, false, false};
        Routine r("frmProva", "cmdConf_Click");
        bool ended = false;
        try {
            results[0] = r.step([&] { ++runs[0]; });
            results[1] = r.step("UPDATE pdc SET x = 1", [&] {
                if (++runs[1] <= c.failures) throw AppError(3704, "Operazione non consentita", "ADODB");
            });
            results[2] = r.step([&] { ++runs[2]; });
        } catch (const ProgramEnded&) {
            ended = true;
        }
        const int n = int(c.answers.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(runs[i], c.runs[i]) << "case " << n << c.answers[0] << " step " << i;
            EXPECT_EQ(results[i], c.results[i]) << "case " << n << c.answers[0] << " step " << i;
        }
        EXPECT_EQ(r.failed(), c.failed);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(prompts.requests().size(), n);
        EXPECT_EQ(prompts.unexpected(), 0);
        EXPECT_TRUE(prompts.texts().first().contains("alla routine: cmdConf_Click,"));
        EXPECT_TRUE(prompts.texts().first().endsWith(",\r\nQuery: UPDATE pdc SET x = 1"));
    }
}

TEST(Routine, QueryShownIsTheFailuresOwnElseTheRoutinesCurrentText) {
    test::EndProgramTrap trap;
    ScriptedPrompts prompts;
    Routine r("spComDit", "ConnDitt");
    for (int i = 0; i < 4; ++i) prompts.answer(AnsIgnore);
    r.step("SELECT 1", [] { throw AppError(1, "a", "b", "SELECT 2"); });
    r.step([] { throw AppError(1, "a", "b"); }); // keeps the text of the last step that set it
    r.step([&] {
        r.setSql("DELETE FROM notaimp");
        throw std::runtime_error("boom");
    });
    r.step(QString(), [] { throw 42; });
    const QStringList t = prompts.texts();
    ASSERT_EQ(t.size(), 4);
    EXPECT_TRUE(t[0].endsWith("Query: SELECT 2"));
    EXPECT_TRUE(t[1].endsWith("Query: SELECT 1"));
    EXPECT_TRUE(t[2].startsWith("Errore 51 boom\r\n"));
    EXPECT_TRUE(t[2].endsWith("Query: DELETE FROM notaimp"));
    EXPECT_TRUE(t[3].startsWith("Errore 51 "));
    EXPECT_TRUE(t[3].endsWith("errore DLL: 0"));
}

TEST(Guarded, ReportsUnderTheHandlersNameAndDoesNotEndTheProgram) {
    test::EndProgramTrap trap;
    ScriptedPrompts prompts;
    prompts.answer(AnsRetry).answer(AnsIgnore);
    int runs = 0;
    EXPECT_FALSE(guarded("frmMain", "mnuBilaDefi_Click", [&] {
        ++runs;
        throw AppError::subscript();
    }));
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_TRUE(prompts.texts()[1].contains("nel modulo: frmMain,\r\nalla routine: mnuBilaDefi_Click,"));
    EXPECT_TRUE(guarded("frmMain", "x", [] {}));
}

} // namespace

namespace {

// A statement that met a lost link: the server down, or the connection open again; what went
// with it: the changes, a COMMIT not confirmed (`unknown`), or nothing after a save stored.
db::ConnectionLost lostLink(bool reopened, bool changesLost, const QString& service = QString(), bool stored = false,
                            bool unknown = false) {
    db::LinkLoss l;
    l.host = QStringLiteral("srv-studio");
    l.port = QStringLiteral("5433");
    l.service = service;
    l.reopened = reopened;
    l.changesLost = changesLost;
    l.stored = stored;
    l.outcomeUnknown = unknown;
    return db::ConnectionLost(QStringLiteral("La connessione al server si è interrotta: ..."),
                              QStringLiteral("INSERT INTO notaimp VALUES (1)"), l);
}

} // namespace

// A lost link is no unexpected error: its own box says what happened, what was not done
// and where the server is, with Riprova / Annulla, and nothing of the failure's insides.
TEST(Routine, ALostLinkHasABoxOfItsOwn) {
    const struct {
        db::ConnectionLost failure;
        QString undone;
        QString text;
    } cases[] = {
        {lostLink(false, false, QStringLiteral("studio")),
         QStringLiteral("Il prospetto non è stato registrato."),
         QStringLiteral("La connessione al server degli archivi si è interrotta e il server non risponde.\r\n"
                        "Il prospetto non è stato registrato.\r\nServer: srv-studio, porta 5433 (servizio "
                        "studio).\r\n\r\n"
                        "Riprova quando il server è di nuovo in funzione; Annulla rinuncia all'operazione.")},
        {lostLink(true, true), QString(),
         QStringLiteral(
             "La connessione al server degli archivi si è interrotta (il server è stato riavviato o ha "
             "chiuso la sessione); ora è di nuovo aperta.\r\nLe modifiche non sono state registrate.\r\n"
             "Server: srv-studio, porta 5433.\r\n\r\nRiprova ripete l'operazione; Annulla vi rinuncia.")},
        {lostLink(true, false), QString(),
         QStringLiteral(
             "La connessione al server degli archivi si è interrotta (il server è stato riavviato o ha "
             "chiuso la sessione); ora è di nuovo aperta.\r\nL'operazione non è stata completata.\r\n"
             "Server: srv-studio, porta 5433.\r\n\r\nRiprova ripete l'operazione; Annulla vi rinuncia.")},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        prompts.answer(AnsRetry).answer(AnsCancel);
        Routine r("frmQuad", "cmdSave_Click");
        r.setUndone(c.undone);
        int runs = 0;
        EXPECT_FALSE(r.step([&] {
            ++runs;
            throw c.failure;
        }));
        EXPECT_EQ(runs, 2); // Riprova ran it again
        EXPECT_TRUE(r.failed());
        ASSERT_EQ(prompts.requests().size(), 2);
        for (const PromptRequest& q : prompts.requests()) {
            EXPECT_EQ(q.text, c.text);
            EXPECT_EQ(q.buttons, MsgButtons::RetryCancel);
            EXPECT_EQ(q.title, QStringLiteral("Ferlano: Connessione al server interrotta."));
        }
        EXPECT_FALSE(currentError().has_value());
        // After Annulla the routine asks no more about the lost link; other failures it does.
        EXPECT_FALSE(r.step([&] { throw c.failure; }));
        EXPECT_EQ(prompts.requests().size(), 2);
        prompts.answer(AnsIgnore);
        EXPECT_FALSE(r.step([] { throw AppError(3704, "Operazione non consentita", "ADODB"); }));
        ASSERT_EQ(prompts.requests().size(), 3);
        EXPECT_TRUE(prompts.texts()[2].startsWith(QStringLiteral("Errore 3704 ")));
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// A statement refused because other work of this program holds the archive (a wait shown,
// a save between its rows) is no unexpected error: its box says so (OK), the step given up.
TEST(Routine, ARefusalHasABoxOfItsOwn) {
    ScriptedPrompts prompts;
    prompts.answer(AnsIgnore); // what an unexpected error's box would need to go on
    Routine r("frmBoll", "Bilancio_Inizio");
    int runs = 0;
    EXPECT_FALSE(r.step([&] {
        ++runs;
        throw db::Busy(db::Connection::busyText(), QStringLiteral("SELECT 1"));
    }));
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(prompts.requests().size(), 1);
    const PromptRequest& q = prompts.requests().first();
    EXPECT_EQ(q.text, db::Connection::busyText());
    EXPECT_EQ(q.buttons, MsgButtons::OKOnly);
    EXPECT_EQ(q.icon, MsgIcon::Exclamation);
    EXPECT_EQ(q.title, QStringLiteral("Ferlano: Archivio impegnato."));
    EXPECT_FALSE(currentError().has_value());
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A wait for another station that ended is no unexpected error either: its box says what
// was awaited and that nothing was done. Given up by the user: told once (OK) and the step
// given up; ended by the statement limit: Riprova runs the step again, Annulla gives it up.
TEST(Routine, AnEndedWaitHasABoxOfItsOwn) {
    const QString awaited =
        QStringLiteral("Il quadro 3 della Nota Integrativa 2025 è in elaborazione o in registrazione su un'altra "
                       "postazione.");
    const struct {
        db::WaitEnded failure;
        QList<MsgAnswer> answers;
        int runs;
        MsgButtons buttons;
        MsgIcon icon;
        QString title;
        QString text;
    } cases[] = {
        {db::WaitEnded(db::WaitEnd::GivenUp, db::waitGivenUpText(awaited), QStringLiteral("SELECT 1")),
         {AnsOK},
         1,
         MsgButtons::OKOnly,
         MsgIcon::Information,
         QStringLiteral("Ferlano: Operazione annullata."),
         awaited + QStringLiteral("\r\nL'operazione è stata annullata: le modifiche in corso non sono state "
                                  "registrate.")},
        {db::WaitEnded(db::WaitEnd::TooLong, db::waitTooLongText(awaited), QStringLiteral("SELECT 1")),
         {AnsRetry, AnsCancel},
         2,
         MsgButtons::RetryCancel,
         MsgIcon::Exclamation,
         QStringLiteral("Ferlano: Operazione non eseguita."),
         awaited + QStringLiteral("\r\nL'attesa ha superato il tempo massimo: l'operazione non è stata eseguita, "
                                  "riprovare tra qualche istante.\r\n\r\nRiprova ripete l'operazione; Annulla vi "
                                  "rinuncia.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ScriptedPrompts prompts;
        for (MsgAnswer a : c.answers)
            prompts.answer(a);
        Routine r("frmNota", "cmdModi_Click");
        int runs = 0;
        EXPECT_FALSE(r.step([&] {
            ++runs;
            throw c.failure;
        }));
        EXPECT_EQ(runs, c.runs);
        EXPECT_TRUE(r.failed());
        ASSERT_EQ(prompts.requests().size(), c.answers.size());
        for (const PromptRequest& q : prompts.requests()) {
            EXPECT_EQ(q.text, c.text);
            EXPECT_EQ(q.buttons, c.buttons);
            EXPECT_EQ(q.icon, c.icon);
            EXPECT_EQ(q.title, c.title);
        }
        EXPECT_FALSE(currentError().has_value());
        EXPECT_EQ(prompts.unexpected(), 0);
    }
}

// Every outcome of a unit of work that a wait's end, a lost link or the disk leaves is told in
// one box whose title says what its text says of the work: nothing stored ("Operazione
// annullata." given up, "Operazione non eseguita." past the limit), the changes stored
// ("Modifiche registrate.", also when the data were not read again, or when the user's
// "Annulla" came after the archive had stored them), their outcome not known yet
// ("Registrazione non confermata."); a lost link's box names what happened to the link, and
// its text what became of the work.
TEST(Routine, EveryOutcomeBoxIsTitledAsItsTextSays) {
    const QString awaited = QStringLiteral("Il quadro 3 della Nota Integrativa 2025 è in registrazione su un'altra "
                                           "postazione.");
    const QString lostTitle = QStringLiteral("Ferlano: Connessione al server interrotta.");
    const auto ended = [](db::WaitEnd how, const QString& text, db::Outcome outcome) -> std::function<void()> {
        return [=] { throw db::WaitEnded(how, text, QString(), outcome); };
    };
    using db::Outcome;
    using db::WaitEnd;
    const struct {
        const char* outcome;
        std::function<void()> fail;
        QString title;
        MsgButtons buttons;
    } cases[] = {
        {"given up, nothing stored", ended(WaitEnd::GivenUp, db::waitGivenUpText(awaited), Outcome::NotStored),
         QStringLiteral("Ferlano: Operazione annullata."), MsgButtons::OKOnly},
        {"a read given up, nothing stored", ended(WaitEnd::GivenUp, db::readGivenUpText(awaited), Outcome::NotStored),
         QStringLiteral("Ferlano: Operazione annullata."), MsgButtons::OKOnly},
        {"given up after the save was stored", ended(WaitEnd::GivenUp, db::storedGivenUpText(awaited), Outcome::Stored),
         QStringLiteral("Ferlano: Modifiche registrate."), MsgButtons::OKOnly},
        {"given up, not known yet", ended(WaitEnd::GivenUp, db::givenUpUnknownText(awaited), Outcome::NotKnown),
         QStringLiteral("Ferlano: Registrazione non confermata."), MsgButtons::OKOnly},
        {"past the limit, nothing stored", ended(WaitEnd::TooLong, db::waitTooLongText(awaited), Outcome::NotStored),
         QStringLiteral("Ferlano: Operazione non eseguita."), MsgButtons::RetryCancel},
        {"past the limit after the save was stored",
         ended(WaitEnd::TooLong, db::storedTooLongText(awaited), Outcome::Stored),
         QStringLiteral("Ferlano: Modifiche registrate."), MsgButtons::OKOnly},
        {"past the limit, not known yet", ended(WaitEnd::TooLong, db::tooLongUnknownText(awaited), Outcome::NotKnown),
         QStringLiteral("Ferlano: Registrazione non confermata."), MsgButtons::OKOnly},
        {"a file's commit that the disk failed",
         [&] {
             throw db::CommitNotKnown(QStringLiteral("Il disco non ha confermato la registrazione: non si può ancora "
                                                     "sapere se le modifiche sono state registrate."),
                                      QString());
         },
         QStringLiteral("Ferlano: Registrazione non confermata."), MsgButtons::OKOnly},
        {"link lost after the save was stored", [] { throw lostLink(true, false, QString(), true); }, lostTitle,
         MsgButtons::OKOnly},
        {"link lost with the changes", [] { throw lostLink(false, true); }, lostTitle, MsgButtons::RetryCancel},
        {"link lost at the commit", [] { throw lostLink(false, false, QString(), false, true); }, lostTitle,
         MsgButtons::RetryCancel},
    };
    // What a text says of the work, by its words.
    const auto stored = [](const QString& t) {
        return t.contains(QStringLiteral("Le modifiche sono state registrate")) ||
               t.contains(QStringLiteral("le modifiche sono state registrate"));
    };
    const auto notKnown = [](const QString& t) { return t.contains(QStringLiteral("non si può")); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome);
        ScriptedPrompts prompts;
        prompts.answer(c.buttons == MsgButtons::RetryCancel ? AnsCancel : AnsOK);
        Routine r("frmQuad", "cmdSave_Click");
        EXPECT_FALSE(r.step(c.fail));
        ASSERT_EQ(prompts.requests().size(), 1);
        const PromptRequest& q = prompts.requests().first();
        EXPECT_EQ(q.title, c.title);
        EXPECT_EQ(q.buttons, c.buttons);
        if (q.title == lostTitle) continue;
        // The title agrees with the text.
        const bool agrees = notKnown(q.text) ? q.title.endsWith(QStringLiteral("Registrazione non confermata."))
                            : stored(q.text) ? q.title.endsWith(QStringLiteral("Modifiche registrate."))
                                             : q.title.contains(QStringLiteral("Operazione"));
        EXPECT_TRUE(agrees) << q.title.toStdString() << " | " << q.text.toStdString();
    }

    // The user's "Annulla" came after the archive had stored the work: told by the wait's own
    // window once the road has gone on.
    ScriptedPrompts prompts;
    prompts.answer(AnsOK);
    {
        std::unique_ptr<db::WaitShown> shown = db::showWait(awaited);
        ASSERT_TRUE(shown);
        shown->doneAfterAll(db::givenUpDoneText());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.requests().isEmpty(); }, 30000));
    EXPECT_EQ(prompts.requests().first().text, db::givenUpDoneText());
    EXPECT_EQ(prompts.requests().first().title, QStringLiteral("Ferlano: Modifiche registrate."));
    EXPECT_EQ(prompts.unexpected(), 0);
}
