// The principal notes table window on the sample year 2004 of company 002.
#include "RiclWindowFixture.h"

#include "reclass/frmRicP.h"

#include <QGroupBox>

namespace fer::test {
namespace {

using P = frmRicP;

// Opens the principal notes table window on both database engines and works it as a user would,
// through the quadro and prospetto pickers, the grid cells and the confirm button. Each test loads
// the sample, opens company 002 and then the window, in that order. What the window shows is
// compared with its own row array aRicl, and after a save also with the tempcee2 rows and with a
// freshly opened window. The last test measures only the layout of one totals frame.
class RicPTest : public RiclWindowTest {
protected:
    P* openP() {
        P* w = openWindow<P>("mnuRiclProsPadr");
        EXPECT_NE(w, nullptr);
        return w;
    }
    void table(P* w, const char* quadro, const char* prospetto) {
        // The quadro has to come first: picking one empties the prospetto box and leaves the grid
        // disabled until a prospetto is chosen.
        pick(w->TDBQuad, QString::fromLatin1(quadro));
        pick(w->TDBPros, QString::fromLatin1(prospetto));
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RicPTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RicPTest, ChoosesATableAndShowsItsPanels) {
    FER_USE_SAMPLE(GetParam());
    open002();
    P* w = openP();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Riclassificazione Prospetto Nota Integrativa."));
    EXPECT_FALSE(w->GRDNota->isEnabled());
    const QStringList quadri = entries(w->TDBQuad);
    EXPECT_TRUE(quadri.first().startsWith(QStringLiteral("03 - ")));
    for (const QString& q : quadri)
        EXPECT_EQ(quadri.count(q), 1);

    table(w, "06", "01");
    // Quadro 6 shows frame 2; further on quadro 5 shows frame 1 and quadro 7 frame 3.
    EXPECT_TRUE(w->fmeTota[2]->isVisible());
    EXPECT_FALSE(w->fmeTota[0]->isVisible());
    ASSERT_GE(w->nRicl, P::Fixed);
    const int r = rowOf(w, "050100001");
    ASSERT_GE(r, P::Fixed);
    // The account is split over two adjacent rows, which the remainder checked below depends on.
    EXPECT_EQ(w->aRicl[r + 1].conto, QStringLiteral("050100001"));
    at(w, r + 1, P::ColSaldoi);
    const RigaRicl& f = w->aRicl[r];
    // The shares of both rows are added, while the trial balance figure saldoi_bck is taken from
    // one row only, because each row of an account repeats it.
    const Currency s = w->aRicl[r].saldoi_att + w->aRicl[r + 1].saldoi_att;
    EXPECT_EQ(text(w, QStringLiteral("lblQuad(0)")), Format(f.saldoi_bck - s, QStringLiteral("#,###,###,###,##0")));
    Currency a;
    // The data rows run from Fixed to nRicl, both included, and this total covers the whole table
    // rather than one account.
    for (int i = P::Fixed; i <= w->nRicl; ++i)
        a += w->aRicl[i].saldoi_att;
    EXPECT_EQ(text(w, QStringLiteral("lblTota(11)")), Format(a, QStringLiteral("#,###,###,###,##0")));
    // Quadro 6: the maturity splits can be edited.
    edit(w, r, P::ColImp2, QStringLiteral("11"));
    EXPECT_EQ(w->aRicl[r].imp2_att, Currency::fromUnits(11));
    EXPECT_EQ(w->Oper, QStringLiteral("M"));

    // Another quadro with changes pending: asked first; Cancel keeps the table.
    prompts.answer(AnsCancel);
    // On Cancel the quadro box goes back to 06 and the typed 11 stays in the row.
    pick(w->TDBQuad, QStringLiteral("05"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le Modifiche?")});
    EXPECT_TRUE(w->TDBQuad->Text().startsWith(QStringLiteral("06")));
    EXPECT_EQ(w->aRicl[r].imp2_att, Currency::fromUnits(11));
    prompts.answer(AnsNo);
    // On No the change is dropped and the new quadro is taken: the prospetto box is empty and no
    // change is pending.
    pick(w->TDBQuad, QStringLiteral("05"));
    EXPECT_FALSE(w->GRDNota->isEnabled());
    EXPECT_TRUE(w->TDBPros->Text().isEmpty());
    EXPECT_TRUE(w->Oper.isEmpty());
    EXPECT_TRUE(w->fmeTota[1]->isVisible());
    pick(w->TDBPros, QStringLiteral("01"));
    ASSERT_GE(w->nRicl, P::Fixed);
    // Quadro 5: no maturity split opens.
    at(w, P::Fixed, P::ColImp1);
    key(Qt::Key_Space);
    EXPECT_TRUE(w->txtNota->isHidden());
    EXPECT_TRUE(w->Oper.isEmpty());
}

TEST_P(RicPTest, TheRowOfTheTableAndTheSave) {
    FER_USE_SAMPLE(GetParam());
    open002();
    P* w = openP();
    table(w, "06", "01");
    const int r = rowOf(w, "060100001");
    ASSERT_GE(r, P::Fixed);
    struct Case {
        const char* typed;
        // A null message means the number is taken silently. So 99 is refused and the cell shows 1
        // again, 07 is shown as 7, and 0 is accepted.
        const char* message;
        const char* cell;
    } cases[] = {{"99", "N. Riga Errato!", "1"}, {"07", nullptr, "7"}, {"0", nullptr, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        edit(w, r, P::ColRiga, QString::fromLatin1(c.typed));
        if (c.message) {
            EXPECT_EQ(prompts.texts(), QStringList{QString::fromLatin1(c.message)});
            // Escape leaves the refused entry, so the next case starts from a closed editor.
            key(Qt::Key_Escape);
        } else {
            EXPECT_EQ(prompts.requests().size(), 0);
        }
        EXPECT_EQ(cell(w, r, P::ColRiga), QString::fromLatin1(c.cell));
    }
    // The last case left row number 0, which carries no title.
    EXPECT_TRUE(w->aRicl[r].des_riga.isEmpty());
    edit(w, r, P::ColRiga, QStringLiteral("7"));
    okToChecks();
    w->cmdConf->click();
    EXPECT_TRUE(w->Oper.isEmpty());
    db::Recordset rs = query(QStringLiteral("SELECT riga, des_riga FROM tempcee2 WHERE anno = 2004 AND conto = '060100001' "
                                            "AND quadro = 6 AND prospetto = 1"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toInt(), 7);
    // The stored title holds at most 40 characters, so the one in memory is cut before comparing.
    EXPECT_EQ(rs.value(1).toString(), w->aRicl[r].des_riga.left(40));
    closeWindow(w);
    // No reply handler stays set while the window is opened again.
    prompts.onAsk = nullptr;
    P* again = openP();
    table(again, "06", "01");
    EXPECT_EQ(cell(again, rowOf(again, "060100001"), P::ColRiga), QStringLiteral("7"));
}

TEST_P(RicPTest, QuadroSevensTotalsStandBesideTheirCaptions) {
    FER_USE_SAMPLE(GetParam());
    open002();
    P* w = openP();
    ASSERT_TRUE(ShowTotalsFrame(w->fmeTota, 7));
    // Lets pending layout events run, so that the geometry read below is settled.
    QCoreApplication::processEvents();
    QGroupBox* frame = w->fmeTota[3];
    ASSERT_TRUE(frame->isVisible());
    auto captionOf = [frame](const char* text) -> QLabel* {
        for (QLabel* l : frame->findChildren<QLabel*>())
            if (l->text() == QLatin1String(text)) return l;
        // A missing caption is recorded here by name; the null returned then stops the test at the
        // assertion in the loop.
        ADD_FAILURE() << "no caption " << text;
        return nullptr;
    };
    struct Case {
        const char* caption;
        int value;
        bool beside; // else the caption stands over its value
    } cases[] = {{"Saldo Iniziale:", 17, true}, {"Saldo Finale:", 18, true}, {"Variazioni:", 19, true},
                 {"Incrementi:", 20, false},    {"Decrementi:", 21, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QLabel* caption = captionOf(c.caption);
        auto* value = frame->findChild<QLabel*>(QStringLiteral("lblTota(%1)").arg(c.value));
        ASSERT_TRUE(caption && value);
        // Both rectangles are in parent coordinates, so they compare directly for labels placed in
        // the frame itself.
        const QRect cg = caption->geometry(), vg = value->geometry();
        if (c.beside) {
            EXPECT_EQ(cg.top(), vg.top());
            EXPECT_LT(cg.right(), vg.left());
        } else {
            EXPECT_LE(cg.bottom(), vg.top());
        }
        // The whole caption in sight, the value inside the frame.
        EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());
        EXPECT_TRUE(frame->rect().contains(vg));
    }
}

} // namespace
} // namespace fer::test
