// A year printed on the register, its copy then taken away (to print the year again after a
// correction): the register keeps the print's record, and the window asks whether to print
// the year again on the pages after those recorded. No records nothing; Sì is a new print of
// the year, numbered after the recorded pages and recorded with its own mark beside the
// earlier one. The year 2004 of company 001, the register at page 52, a balance whose copy has
// 3 pages; two stations (two connections) on both engines.
#include "../company/CompanyFixture.h"
#include "BollFixture.h"

#include "documents/RegisterBoll.h"
#include "documents/spBollCopia.h"
#include "support/OfficeWait.h"

#include <QAbstractButton>
#include <QTemporaryDir>

#include <utility>

namespace fer::test {
namespace {

class BollRistampaTest : public BollYearTest {
protected:
    // The prints the register records: "first-last" each, in their order.
    static QStringList recorded() {
        QStringList out;
        for (const StampaRegistrata& s : StampeRegistrateAnno(*g_cnDitt, 2004))
            out << QStringLiteral("%1%2-%3")
                       .arg(s.blocchi ? u"fogli " : u"")
                       .arg(s.dal.value_or(0))
                       .arg(s.al);
        return out;
    }
    static StampaRegistrata pages(int dal, int al) {
        StampaRegistrata s;
        s.dal = dal;
        s.al = al;
        return s;
    }
    // The window opened on the year, asked whether to print it again (the prints as `said`) and
    // answering `answer`.
    void openAsked(const QList<StampaRegistrata>& said, MsgAnswer answer) {
        prompts.clear();
        prompts.answer(answer);
        ASSERT_NE(openWindow(), nullptr);
        ASSERT_EQ(prompts.texts(), QStringList{MsgStampaRegistrata(said, 2004, copy())});
        EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNo);
        EXPECT_EQ(prompts.requests()[0].defaultButton, MsgDefault::Second) << "No is the default";
    }
};
INSTANTIATE_TEST_SUITE_P(Archivi, BollRistampaTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

// Printed (53 to 55), its copy taken away. Opened again: asked; No records nothing and leaves
// the window refused. Opened again: Sì, and the window goes on from page 56: the second copy
// is numbered from 56, both prints recorded, each with its own mark, no page twice. Then,
// again taken away and again Sì, another station prints the year again (59 to 61) while this
// one makes its copy: under the year's lock this one finds prints it did not see, records
// nothing and asks again, naming them; Sì makes the copy anew from page 62.
TEST_P(BollRistampaTest, AYearPrintedAgainAfterItsCopyWasTakenAway) {
    const QString vuoi = QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                         copy() + QStringLiteral(".\r\n\r\nVuoi vederlo adesso?");
    ASSERT_NE(openWindow(), nullptr);
    ASSERT_TRUE(enabled("cmd_Create"));
    prompts.answer(AnsNo);
    click("cmd_Create");
    ASSERT_EQ(recorded(), QStringList{QStringLiteral("53-55")});
    closeWindow();
    ASSERT_TRUE(QFile::remove(copy()));

    // No: nothing recorded, nothing to create.
    ASSERT_NO_FATAL_FAILURE(openAsked({pages(53, 55)}, AnsNo));
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_FALSE(enabled("cmd_PrintCopy"));
    EXPECT_TRUE(enabled("cmd_Exit"));
    EXPECT_EQ(recorded(), QStringList{QStringLiteral("53-55")});
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 55);
    EXPECT_FALSE(QFile::exists(copy()));
    EXPECT_EQ(prompts.unexpected(), 0);
    closeWindow();
    // Without the balance document here nothing is asked: the prints are told, and why.
    const QString bilancio = BollBilancioPath(g_PthEser);
    ASSERT_TRUE(QFile::rename(bilancio, bilancio + QStringLiteral(".via")));
    prompts.clear();
    prompts.answer(AnsOK);
    ASSERT_NE(openWindow(), nullptr);
    EXPECT_EQ(prompts.texts(),
              QStringList{MsgStampaRegistrata(pages(53, 55), 2004, copy(), BollBilancioRefusal(g_PthEser))});
    EXPECT_TRUE(
        prompts.texts().value(0).contains(QStringLiteral("Nulla viene registrato di nuovo.\r\n\r\nIl "
                                                         "documento di Bilancio non è stato trovato!")));
    EXPECT_EQ(prompts.requests().value(0).buttons, MsgButtons::OKOnly);
    EXPECT_FALSE(enabled("cmd_Create"));
    closeWindow();
    ASSERT_TRUE(QFile::rename(bilancio + QStringLiteral(".via"), bilancio));

    // Sì: a new print after the recorded pages.
    ASSERT_NO_FATAL_FAILURE(openAsked({pages(53, 55)}, AnsYes));
    ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
    ASSERT_TRUE(enabled("cmd_Create"));
    EXPECT_EQ(text("txt_pagbol"), QStringLiteral("56"));
    prompts.clear();
    prompts.answer(AnsNo);
    click("cmd_Create");
    EXPECT_EQ(prompts.texts(), QStringList{vuoi});
    EXPECT_EQ(firstPageNumber(copy()), 56);
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("53-55"), QStringLiteral("56-58")}));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 58);
    const QStringList marks = MarcheStampe(StampeRegistrateAnno(*g_cnDitt, 2004));
    EXPECT_NE(marks[0], marks[1]);
    EXPECT_EQ(g_cnDitt->openRecordset(QStringLiteral("SELECT id_stampa FROM pagbol")).value(0).toString(),
              marks[1])
        << "the year's row carries the last print's mark";
    EXPECT_EQ(prompts.unexpected(), 0);
    closeWindow();
    ASSERT_TRUE(QFile::remove(copy()));

    // Another station prints the year again while this one makes its copy.
    ASSERT_NO_FATAL_FAILURE(openAsked({pages(53, 55), pages(56, 58)}, AnsYes));
    ASSERT_TRUE(waitForOffice([this] { return openingDone(); }));
    ASSERT_EQ(text("txt_pagbol"), QStringLiteral("59"));
    QTemporaryDir elsewhere;
    const QString theirs = QDir(elsewhere.path()).filePath(QStringLiteral("001/2004"));
    QDir().mkpath(theirs);
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 59, QString(), g_Annc, {}, draft);
    bool printedThere = false;
    setBollStepHook([&](const char* at) {
        if (QByteArray(at) != "conteggio" || std::exchange(printedThere, true)) return;
        std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
        EXPECT_EQ(RegistraCopiaPagbol(*other, theirs, draft, 2004, cerca_Pagbol(*other, 2004), 59, 61,
                                      nullptr, marks),
                  CopiaOutcome::Recorded);
    });
    prompts.clear();
    prompts.answer(AnsYes).answer(AnsNo);
    click("cmd_Create");
    const QList<StampaRegistrata> three{pages(53, 55), pages(56, 58), pages(59, 61)};
    ASSERT_EQ(prompts.texts().size(), 2) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(prompts.texts()[0], MsgStampaRegistrata(three, 2004, copy()));
    EXPECT_EQ(prompts.texts()[1], vuoi);
    ASSERT_TRUE(QFile::exists(copy()));
    EXPECT_EQ(firstPageNumber(copy()), 62) << "made anew after the other station's pages";
    EXPECT_EQ(firstPageNumber(BollCopyPath(theirs)), 59);
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("53-55"), QStringLiteral("56-58"),
                                       QStringLiteral("59-61"), QStringLiteral("62-64")}));
    EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), 64);
    EXPECT_EQ(MarcheStampe(StampeRegistrateAnno(*g_cnDitt, 2004)).removeDuplicates(), 0);
    EXPECT_FALSE(enabled("cmd_Create"));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The record of a print of the year again, in either mode after either mode: it is recorded
// only when the prints that its user saw are those the register records, read under the
// year's lock; a station that saw fewer (another station printed the year again meanwhile)
// records nothing. Every print keeps its record, the pages or the sheets of each its own; a
// print recorded by an earlier version, its mark on the year's row alone, stays the first.
TEST_P(BollRistampaTest, EveryPrintOfTheYearKeepsItsRecord) {
    QTemporaryDir elsewhere;
    const QString draft = QDir(elsewhere.path()).filePath(QStringLiteral("bozza.docx"));
    Bilancio_Pagbol(g_PthEser, 53, QString(), g_Annc, {}, draft);
    const QDate today(2005, 3, 31);
    const struct Case {
        const char* name;
        bool first, second; // on pre-numbered sheets
        bool earlier;       // the first recorded by an earlier version
        QStringList prints;
    } cases[] = {
        {"numbered, then numbered", false, false, false, {QStringLiteral("53-55"), QStringLiteral("56-58")}},
        {"numbered, then on sheets",
         false,
         true,
         false,
         {QStringLiteral("53-55"), QStringLiteral("fogli 31-33")}},
        {"on sheets, then on sheets",
         true,
         true,
         false,
         {QStringLiteral("fogli 31-33"), QStringLiteral("fogli 34-36")}},
        {"on sheets, then numbered",
         true,
         false,
         false,
         {QStringLiteral("fogli 31-33"), QStringLiteral("53-55")}},
        {"an earlier version's, then numbered",
         false,
         false,
         true,
         {QStringLiteral("53-55"), QStringLiteral("56-58")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        registerAt52();
        auto print = [&](db::Connection& cn, const QString& folder, bool blocchi, const QStringList& seen) {
            QDir().mkpath(folder);
            return blocchi
                       ? RegistraCopiaBlocchi(cn, folder, draft, 2004, *cerca_Blocchi(cn, 3), 3,
                                              cerca_Blocchi(cn, 3)->residuo, today, g_uDefn, nullptr, seen)
                       : RegistraCopiaPagbol(cn, folder, draft, 2004, cerca_Pagbol(cn, 2004),
                                             cerca_Pagbol(cn, 2004).nIniz, cerca_Pagbol(cn, 2004).nIniz + 2,
                                             nullptr, seen);
        };
        const QDir theirs(elsewhere.filePath(QString::fromLatin1(c.name)));
        std::unique_ptr<db::Connection> other = m_archives->openCompanyAgain();
        ASSERT_EQ(print(*other, theirs.filePath(QStringLiteral("a")), c.first, {}), CopiaOutcome::Recorded);
        if (c.earlier) {
            g_cnDitt->execute(QStringLiteral("DELETE FROM bolstampe"));
            g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET stampa_dal = NULL, stampa_al = NULL"));
        }
        const QStringList seen = MarcheStampe(StampeRegistrateAnno(*g_cnDitt, 2004));
        ASSERT_EQ(seen.size(), 1);
        // Two stations saw one print; the other prints the year again first.
        ASSERT_EQ(print(*other, theirs.filePath(QStringLiteral("b")), c.second, seen),
                  CopiaOutcome::Recorded);
        const int pagesNow = number(QStringLiteral("SELECT num_pag FROM pagbol"));
        const int sheetsNow = number(QStringLiteral("SELECT utilizzo FROM blocchi"));
        EXPECT_EQ(print(*g_cnDitt, g_PthEser, c.second, seen), CopiaOutcome::YearRecorded);
        EXPECT_FALSE(QFile::exists(copy()));
        EXPECT_EQ(number(QStringLiteral("SELECT num_pag FROM pagbol")), pagesNow);
        EXPECT_EQ(number(QStringLiteral("SELECT utilizzo FROM blocchi")), sheetsNow);
        QStringList expected = c.prints;
        if (c.earlier) expected[0] = QStringLiteral("0-55");
        EXPECT_EQ(recorded(), expected);
        // A mark of the year is recorded once, whatever the mode.
        const QStringList marks = MarcheStampe(StampeRegistrateAnno(*g_cnDitt, 2004));
        EXPECT_EQ(marks.size(), 2);
        EXPECT_EQ(marks[0], seen[0]);
        EXPECT_NE(marks[0], marks[1]);
    }
}

} // namespace
} // namespace fer::test
