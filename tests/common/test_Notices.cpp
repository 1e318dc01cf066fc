// What the program says while its work holds a transaction open: a notice waits for the
// work's end (commit, rollback, a refused commit), a question is never put off.
#include "common/prompt/Prompt.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <functional>

#include <gtest/gtest.h>

namespace fer::test {
namespace {

class Notices : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Archivi, Notices, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(Notices, ANoticeOfTheWorkIsSaidOnceItsTransactionHasEnded) {
    FER_ARCHIVES(a, GetParam());
    // The program's own connection (the archives' are another station's).
    const std::unique_ptr<db::Connection> own = db::Connection::open(a.companyParams());
    db::Connection& cn = *own;
    ScriptedPrompts prompts;
    QStringList watched;
    const UnderLockWatcher previous = setUnderLockWatcher(
        [&](const PromptRequest& r, const QStringList&) { watched << r.text; });
    const auto say = [](const char* text) { MsgBox(QString::fromLatin1(text), MsgButtons::OKOnly); };

    struct Case {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"commit", [&] { cn.commitTrans(); }},
        {"rollback", [&] { cn.rollbackTrans(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.clear();
        cn.beginTrans();
        say("primo");
        say("secondo");
        EXPECT_EQ(prompts.texts(), QStringList()) << "said while the transaction is open";
        c.end();
        EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("primo"), QStringLiteral("secondo")}));
    }
    // Outside a transaction: at once.
    prompts.clear();
    say("subito");
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("subito")});
    // A question is asked at once, and the watcher hears of it.
    prompts.clear();
    prompts.answer(AnsNo);
    cn.beginTrans();
    EXPECT_EQ(MsgBox(QStringLiteral("Procedo?"), MsgButtons::YesNo), AnsNo);
    cn.rollbackTrans();
    EXPECT_EQ(watched, QStringList{QStringLiteral("Procedo?")});
    setUnderLockWatcher(previous);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// A notice put off while a failure ends the transaction is said from the events that follow,
// not while the failure travels.
TEST_P(Notices, ANoticePutOffThroughAFailureIsSaidAfterIt) {
    FER_ARCHIVES(a, GetParam());
    // The program's own connection (the archives' are another station's).
    const std::unique_ptr<db::Connection> own = db::Connection::open(a.companyParams());
    db::Connection& cn = *own;
    ScriptedPrompts prompts;
    cn.beginTrans();
    MsgBox(QStringLiteral("avviso"), MsgButtons::OKOnly);
    try {
        struct Failure {};
        const auto end = qScopeGuard([&] { cn.rollbackTrans(); });
        throw Failure{};
    } catch (...) {
        EXPECT_EQ(prompts.texts(), QStringList());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("avviso")});
}

} // namespace
} // namespace fer::test
