// The notes tables editor without its window, on the sample company 001 (2004, and 2025 for
// the fixed assets) and the cooperative 002 (its abbreviated balance of 2004): a table of
// each layout opened, edited, totalled, saved and read again; the write-back to the
// balance and the items it goes to; rows inserted and deleted; a save refused by the database; the lock of a
// defined year; the hand-filled tables; the checks and their messages.
#include "QuadFixture.h"

#include "common/SaveGuard.h"
#include "notes_tables/spQuad.h"
#include "types/AppError.h"

namespace fer::test {
namespace {

class QuadLogicTest : public QuadTest {
protected:
    void SetUp() override {
        QuadTest::SetUp();
        // The computation's own questions are answered No; a question of the editor is
        // answered by the test.
        prompts->onAsk = [this](const PromptRequest& r) -> std::optional<PromptReply> {
            asked << r.text;
            PromptReply p;
            if (r.text == u"Si desidera il riporto sul Bilancio CEE?") {
                p.answer = riporto;
                return p;
            }
            const bool siNo = r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel;
            p.answer = siNo ? (siATutto ? AnsYes : AnsNo) : AnsOK;
            return p;
        };
    }
    // Opens section q and moves to table (prospetto, sub); false when not listed.
    static bool vaiA(QuadEditor& e, int prospetto, int sub) {
        for (int i = 0; i < e.lista().size(); ++i) {
            e.vai(i == 0 ? 0 : 2);
            if (e.prospetto() == prospetto && (sub < 0 || e.subProspetto() == sub)) return true;
        }
        return false;
    }
    // The year's notes state record (the sample company has none for 2004).
    void statNota(const QString& text) {
        exec(QStringLiteral("DELETE FROM notades WHERE anno = 2004 AND quadro = 0"));
        exec(QStringLiteral("INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (2004, 0, 1, ?)"), {text});
    }
    static QStringList store(const QuadEditor& e) {
        QStringList out;
        for (int i = 1; i <= e.n_righe; ++i) {
            QStringList f{e.rg[size_t(i)].des_riga.trimmed()};
            for (const Currency& c : e.rg[size_t(i)].imp) f << QString::number(c.toDouble());
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    static QStringList bilancio() { return balanceRows(*g_cnDitt, g_Annc.toInt()); }
    QStringList asked;
    MsgAnswer riporto = AnsNo;
    bool siATutto = false; // every question answered Yes
};
INSTANTIATE_TEST_SUITE_P(Archivi, QuadLogicTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST(QuadHelpers, CodeTextsDatesAndPercentages) {
    EXPECT_EQ(f_tipologia(QStringLiteral("3")), QStringLiteral("Riserva di utili     "));
    EXPECT_EQ(f_tipologia(QStringLiteral("5")), QString());
    EXPECT_EQ(f_tipologia(QString()), QString());
    EXPECT_EQ(f_possibilita(QStringLiteral("13")), QString());
    EXPECT_EQ(f_utilizzo(QStringLiteral("13")), QStringLiteral("Diversi"));
    EXPECT_EQ(f_utilizzo(QStringLiteral("2")), QStringLiteral("Per copertura perdite  "));
    EXPECT_EQ(f_utilizzo(QString()), QString());
    EXPECT_EQ(d_ymd(QStringLiteral("31/12/2005")), QStringLiteral("20051231"));
    EXPECT_EQ(d_ymd(QStringLiteral("   ")), QString());
    QString t = QStringLiteral(" 20051231 ");
    EXPECT_EQ(d_dmy(t), QStringLiteral("31/12/2005"));
    EXPECT_EQ(t, QStringLiteral("20051231"));
    QString z = QStringLiteral("0");
    EXPECT_EQ(d_dmy(z), QString());
    EXPECT_EQ(z, QString());
    EXPECT_EQ(f_calcola_percentuale(Currency(), Currency::fromUnits(5)), Currency());
    EXPECT_EQ(f_calcola_percentuale(Currency::fromUnits(200), Currency::fromUnits(-50)), Currency::fromUnits(-25));
}

// One table of each layout: the plan, an edit, the totals, the save and the same rows read
// again by a new editor.
TEST_P(QuadLogicTest, ATableOfEachLayoutOpensEditsSavesAndReloads) {
    FER_QUAD_COMPANY("001", "2004");
    // The table, its layout and column count, and the amount cell edited (grid line, column).
    struct Case {
        int quadro, prospetto, sub, layout, cols, line, col;
    } cases[] = {{2, 1, 0, 1, 5, 1, 1},    {3, 1, 0, 2, 4, 6, 3},   {5, 1, 0, 3, 4, 2, 3},
                 {6, 1, 0, 4, 6, 4, 2},    {6, 2, 1, 5, 3, 1, 2},   {14, 9, 1, 6, 4, 4, 3},
                 {15, 9, 1, 7, 4, 3, 2},   {15, 11, -1, 8, 3, 2, 2}, {15, 12, -1, 9, 5, 3, 2},
                 {16, 1, 1, 10, 4, 3, 2},  {19, 1, 1, 11, 4, 7, 2}, {12, 1, 0, 4, 6, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quadro " << c.quadro << " prospetto " << c.prospetto);
        QuadEditor e(qint16(c.quadro));
        e.apri();
        ASSERT_TRUE(vaiA(e, c.prospetto, c.sub));
        e.totali();
        PianoQuad pl = e.piano();
        EXPECT_EQ(pl.layout, c.layout);
        EXPECT_EQ(pl.colonne, c.cols);
        // Every editable cell carries its row index and column code; totals never edit.
        int editabili = 0;
        for (const auto& line : pl.righe)
            for (const CellaQuad& x : line) {
                if (x.tipo == u"t") {
                    EXPECT_FALSE(x.edit);
                }
                if (!x.edit) continue;
                ++editabili;
                EXPECT_NE(x.tcol, -1);
                EXPECT_FALSE(x.grigio);
            }
        EXPECT_GT(editabili, 0);
        // An amount gets 3 more.
        const int er = c.line, ec = c.col;
        ASSERT_NE(pl.cella(er, ec), nullptr);
        const CellaQuad cell = *pl.cella(er, ec);
        ASSERT_TRUE(cell.edit);
        ASSERT_EQ(cell.tipo, QStringLiteral("i"));
        const Currency before = e.rg[size_t(cell.trig)].imp[size_t(cell.tcol - 1)];
        bool svuota = false;
        EXPECT_EQ(e.commit(er, ec, QString::number(before.toUnits(Rounding::HalfEven) + 3), svuota), QString());
        EXPECT_TRUE(e.modificato());
        EXPECT_EQ(e.rg[size_t(cell.trig)].imp[size_t(cell.tcol - 1)], before + Currency::fromUnits(3));
        // 3 units more stay within the checks of every table here: the save goes through.
        ASSERT_EQ(e.totali(), QString());
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        EXPECT_FALSE(e.modificato());
        QuadEditor again(qint16(c.quadro));
        again.apri();
        ASSERT_TRUE(vaiA(again, c.prospetto, c.sub));
        EXPECT_EQ(store(again), store(e));
        EXPECT_EQ(again.rg[size_t(cell.trig)].imp[size_t(cell.tcol - 1)], before + Currency::fromUnits(3));
    }
    EXPECT_EQ(prompts->unexpected(), 0);
}

// The sample's cooperative keeps its balance in the abbreviated form: Attivo B I is one item,
// item 1, with its fund as sub-item 1. Table 3.1 describes B I, and its cost and fund go back
// into the item when the user agrees.
TEST_P(QuadLogicTest, SavingFixedAssetsWritesTheBalanceBackWhenAgreed) {
    FER_QUAD_COMPANY("002", "2004");
    g_fAbb = QStringLiteral("A");
    const QString count = QStringLiteral("SELECT COUNT(*) FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' "
                                         "AND sotto_titolo = 1 AND progressivo > 0 AND sub_progressivo = 0");
    auto importo = [&](int sub) {
        return scalar(QStringLiteral("SELECT importo1 FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' "
                                     "AND sotto_titolo = 1 AND progressivo = 1 AND sub_progressivo = ?"),
                      {sub});
    };
    ASSERT_EQ(scalar(count), QStringLiteral("1"));
    ASSERT_EQ(importo(1), QStringLiteral("-1240"));
    // With two items of the group nothing is asked.
    exec(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
                        "descrizione, importo1) SELECT 2004, MAX(codice) + 1, 1, 'B', 1, 2, 0, 'altre', 0 FROM bilcee "
                        "WHERE anno = 2004"));
    {
        QuadEditor two(3);
        two.apri();
        ASSERT_EQ(two.rg[1].voce, QStringLiteral("1 B 1 0 0"));
        two.segnaModifica();
        QString msg;
        ASSERT_EQ(two.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        EXPECT_EQ(asked.count(QStringLiteral("Si desidera il riporto sul Bilancio CEE?")), 0);
    }
    exec(QStringLiteral("DELETE FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'B' AND sotto_titolo = 1 "
                        "AND progressivo > 1"));
    ASSERT_EQ(scalar(count), QStringLiteral("1"));
    statNota(QStringLiteral("-SSSSSSSSSSS-SSS--S-SSSSSSSSSSSSSSSSSSSS"));
    QuadEditor e(3);
    e.apri();
    ASSERT_EQ(e.prospetto(), 1);
    e.piano();
    // Acquisitions (row 6) and the closing balance (row 14) grow by 1000, the year's
    // amortisation (row 8) by 300 and the closing balance falls by as much.
    bool sv = false;
    auto cella = [&](int row) { return e.rg[size_t(row)].imp[0]; };
    const Currency r6 = cella(6), r8 = cella(8), r14 = cella(14);
    e.commit(6, 3, QString::number(r6.toUnits(Rounding::HalfEven) + 1000), sv);
    e.commit(8, 3, QString::number(r8.toUnits(Rounding::HalfEven) + 300), sv);
    e.rg[14].imp[0] = r14 + Currency::fromUnits(700);
    riporto = AnsYes;
    const QStringList prima = bilancio();
    QString msg;
    ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    EXPECT_EQ(asked.count(QStringLiteral("Si desidera il riporto sul Bilancio CEE?")), 1);
    const Currency costo = cella(1) + cella(6) - cella(11), fondo = cella(3) + cella(8) - cella(10);
    EXPECT_EQ(importo(0), QString::number(costo.toUnits(Rounding::HalfEven)));
    EXPECT_EQ(importo(1), QString::number(-fondo.toUnits(Rounding::HalfEven)));
    EXPECT_EQ(costo - fondo, cella(14));
    // Nothing else of the balance changes.
    QStringList dopo = bilancio();
    EXPECT_EQ(dopo.size(), prima.size());
    for (int i = 0; i < prima.size() && i < dopo.size(); ++i)
        if (!prima[i].startsWith(QStringLiteral("1 B 1 1 "))) EXPECT_EQ(dopo[i], prima[i]);
    // Asked once per window: a second save writes back without asking.
    e.registra(msg);
    EXPECT_EQ(asked.count(QStringLiteral("Si desidera il riporto sul Bilancio CEE?")), 1);
    // The section's letter in the notes state.
    EXPECT_EQ(scalar(QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2004 AND quadro = 0")).mid(2, 1),
              QStringLiteral("O"));
}

// Table 3.1 describes the first group or item of Attivo B that has balance rows (its rows
// keep its key), and its totals go back only into B I's item 1 with its fund, the one item
// of B I: on the sample's recent year, whose B I holds item 4 alone, and on the same year
// changed so that B I holds item 1 alone without a fund, or item 1 at zero with no asset in
// the register (table 3.1 is then Attivo B II), the table is saved with "Sì" to every question
// of the save, no question of a write-back is asked and the balance is left as it was.
TEST_P(QuadLogicTest, TableOneOfTheFixedAssetsGoesBackOnlyToTheItemItDescribes) {
    FER_QUAD_COMPANY("001", "2025");
    const QString bI = QStringLiteral("anno = 2025 AND sezione = 1 AND titolo = 'B' AND sotto_titolo = 1");
    struct Caso {
        const char* come;
        QStringList cambia; // the statements that make the case from the one before
        const char* voce;   // the group or item table 3.1 describes
    } casi[] = {
        {"B I holds item 4 alone, as the sample has it", {}, "1 B 1 0 0"},
        {"B I holds item 1 alone, without its fund",
         {QStringLiteral("UPDATE bilcee SET progressivo = 1, prog_label = '1' WHERE ") + bI +
          QStringLiteral(" AND progressivo = 4")},
         "1 B 1 0 0"},
        {"B I holds item 1 at zero and the register no intangible asset",
         {QStringLiteral("UPDATE bilcee SET importo1 = 0, importo2 = 0, importo3 = 0, importo4 = 0 WHERE ") + bI,
          // The assets on B I: their own item, or the software category's.
          QStringLiteral("DELETE FROM cespiti WHERE cespite IN (SELECT codice FROM beniamm WHERE codcee1 = 1 OR "
                         "codcom = 20)"),
          QStringLiteral("DELETE FROM beniamm WHERE codcee1 = 1 OR codcom = 20")},
         "1 B 2 0 0"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.come);
        for (const QString& sql : c.cambia) exec(sql);
        ASSERT_TRUE(ElabQuad(3));
        QuadEditor e(3);
        e.apri();
        ASSERT_EQ(e.prospetto(), 1);
        ASSERT_EQ(e.rg[1].voce, QString::fromLatin1(c.voce));
        const QStringList prima = bilancio();
        e.segnaModifica();
        asked.clear();
        siATutto = true;
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        siATutto = false;
        EXPECT_EQ(asked, QStringList());
        EXPECT_EQ(bilancio(), prima);
    }
}

// Tables 6.1 and 12.1 describe Attivo C II and Passivo D, which the cooperative's abbreviated
// balance holds as one row each: saved with "Sì", their totals within and beyond the next
// year go into that row and nowhere else; with a second row in the group nothing is asked.
TEST_P(QuadLogicTest, ReceivablesAndPayablesGoBackIntoTheOneRowOfTheirGroup) {
    FER_QUAD_COMPANY("002", "2004");
    g_fAbb = QStringLiteral("A");
    riporto = AnsYes;
    const struct {
        qint16 quadro;
        const char* gruppo; // the group's rows
        const char* riga;   // the one row, as bilancio() shows its key
        const char* altra;  // a second row of the group
    } casi[] = {
        {6, "sezione = 1 AND titolo = 'C' AND sotto_titolo = 2", "1 C 2 0 0 ", "1, 'C', 2, 1"},
        {12, "sezione = 2 AND titolo = 'D'", "2 D 0 0 0 ", "2, 'D', 0, 4"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.quadro);
        const QString gruppo = QStringLiteral("FROM bilcee WHERE anno = 2004 AND ") + QString::fromLatin1(c.gruppo);
        ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) ") + gruppo), QStringLiteral("1"));
        auto salva = [&] {
            QuadEditor e(c.quadro);
            e.apri();
            EXPECT_EQ(e.prospetto(), 1);
            e.segnaModifica();
            asked.clear();
            QString msg;
            EXPECT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
            return std::array<Currency, 3>{e.tot_var[0], e.tot_var[1] + e.tot_var[2], e.arr_imp6};
        };
        // A second row in the group: nothing asked, nothing written.
        exec(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                            "sub_progressivo, descrizione, importo1) SELECT 2004, MAX(codice) + 1, %1, 0, 'altri', 0 "
                            "FROM bilcee WHERE anno = 2004")
                 .arg(QString::fromLatin1(c.altra)));
        QStringList prima = bilancio();
        salva();
        EXPECT_EQ(asked, QStringList());
        EXPECT_EQ(bilancio(), prima);
        exec(QStringLiteral("DELETE ") + gruppo + QStringLiteral(" AND progressivo > 0"));
        // The one row: asked, and its two amounts written.
        prima = bilancio();
        const auto [entro, oltre, arr] = salva();
        EXPECT_EQ(asked, QStringList{QStringLiteral("Si desidera il riporto sul Bilancio CEE?")});
        const QStringList dopo = bilancio();
        ASSERT_EQ(dopo.size(), prima.size());
        for (int i = 0; i < prima.size(); ++i) {
            if (!prima[i].startsWith(QLatin1String(c.riga))) {
                EXPECT_EQ(dopo[i], prima[i]);
                continue;
            }
            // The row keeps the group's total (the table's rounding with the larger amount).
            const QStringList f = dopo[i].split(u' '), g = prima[i].split(u' ');
            auto amount = [](const QString& t) { return Currency::fromUnits(qint64(t.toDouble())); };
            const Currency i1 = amount(f[5]), i2 = amount(f[6]);
            EXPECT_EQ(i1 + i2, amount(g[5]) + amount(g[6])) << dopo[i].toStdString();
            EXPECT_EQ(i1 + i2, entro + oltre + arr) << dopo[i].toStdString();
            EXPECT_TRUE(i1 == entro || i2 == oltre) << dopo[i].toStdString();
            EXPECT_EQ(f.mid(7), g.mid(7)); // last year's amounts as they were
        }
    }
}

// The balance group read for a write-back is read again in the save: changed by another
// station between the question and the save (a second item in B I, the fund gone), nothing is
// stored, neither the table nor the balance, and the user is told.
TEST_P(QuadLogicTest, AWriteBackWhoseGroupChangedMeanwhileStoresNothing) {
    FER_QUAD_COMPANY("002", "2004");
    g_fAbb = QStringLiteral("A");
    std::unique_ptr<db::Connection> altra = m_archives->openCompanyAgain();
    const QString bI = QStringLiteral("anno = 2004 AND sezione = 1 AND titolo = 'B' AND sotto_titolo = 1");
    const QStringList intanto[] = {
        {QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
                        "descrizione, importo1) SELECT 2004, MAX(codice) + 1, 1, 'B', 1, 2, 0, 'altre', 0 FROM bilcee "
                        "WHERE anno = 2004"),
         QStringLiteral("DELETE FROM bilcee WHERE ") + bI + QStringLiteral(" AND progressivo = 2")},
        {QStringLiteral("UPDATE bilcee SET sub_progressivo = 2 WHERE ") + bI +
             QStringLiteral(" AND progressivo = 1 AND sub_progressivo = 1"),
         QStringLiteral("UPDATE bilcee SET sub_progressivo = 1 WHERE ") + bI +
             QStringLiteral(" AND progressivo = 1 AND sub_progressivo = 2")},
    };
    for (const QStringList& cambio : intanto) {
        SCOPED_TRACE(cambio[0].toStdString());
        QuadEditor e(3);
        e.apri();
        ASSERT_EQ(e.rg[1].voce, QStringLiteral("1 B 1 0 0"));
        e.piano();
        bool sv = false;
        e.commit(6, 3, QString::number(e.rg[6].imp[0].toUnits(Rounding::HalfEven) + 1000), sv);
        e.rg[14].imp[0] += Currency::fromUnits(1000);
        const QStringList tabella = rows(3, 1), prima = bilancio();
        const auto risposta = prompts->onAsk;
        prompts->onAsk = [&](const PromptRequest& r) {
            if (r.text == u"Si desidera il riporto sul Bilancio CEE?") altra->execute(cambio[0]);
            return risposta(r);
        };
        riporto = AnsYes;
        QString msg;
        EXPECT_EQ(e.registra(msg), QuadEditor::Esito::Modificato);
        EXPECT_EQ(msg, StoredChangedText());
        prompts->onAsk = risposta;
        EXPECT_EQ(rows(3, 1), tabella);
        // The balance as the other station left it: the write-back wrote nothing.
        QStringList atteso = bilancio();
        altra->execute(cambio[1]);
        EXPECT_EQ(bilancio(), prima);
        EXPECT_NE(atteso, prima);
    }
}

TEST_P(QuadLogicTest, ReceivablesWrittenBackKeepTheBalanceTotalWithTheRounding) {
    FER_QUAD_COMPANY("001", "2004");
    const QString item = QStringLiteral("FROM bilcee WHERE anno = 2004 AND sezione = 1 AND titolo = 'C' AND sotto_titolo = 2");
    // A group of one item: the row of C II itself, which the balance holds for every level
    // above the items, taken away.
    exec(QStringLiteral("DELETE ") + item + QStringLiteral(" AND progressivo <> 1"));
    ASSERT_EQ(scalar(QStringLiteral("SELECT COUNT(*) ") + item), QStringLiteral("1"));
    const qint64 totale = scalar(QStringLiteral("SELECT importo1 + importo2 ") + item).toLongLong();
    riporto = AnsYes;
    // (due within the year, beyond it) typed on the detail row → the two amounts written:
    // the table's rounding goes with the larger one.
    struct Caso {
        qint64 entro, oltre, importo1, importo2;
    };
    const qint64 r = 1; // the sample's table is one unit short of the balance
    for (const Caso& c : {Caso{totale - r - 100000, 100000, totale - 100000, 100000},
                          Caso{100000, totale - r - 100000, 100000, totale - 100000}}) {
        SCOPED_TRACE(c.entro);
        QuadEditor e(6);
        e.apri();
        ASSERT_EQ(e.prospetto(), 1);
        int k = 0;
        for (int i = 1; i <= e.n_righe && !k; ++i)
            if (e.rg[size_t(i)].des_riga.trimmed() == u"verso clienti") k = i;
        ASSERT_GT(k, 0);
        e.rg[size_t(k)].imp[3] = Currency::fromUnits(c.entro);
        e.rg[size_t(k)].imp[4] = Currency::fromUnits(c.oltre);
        EXPECT_EQ(e.totali(), QString());
        ASSERT_EQ(e.arr_imp6, Currency::fromUnits(r));
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT importo1 ") + item).toLongLong(), c.importo1);
        EXPECT_EQ(scalar(QStringLiteral("SELECT importo2 ") + item).toLongLong(), c.importo2);
    }
}

// The securities' movements typed in table 7.1 follow their balance item by its key through a
// new computation: after the row's description was edited in the tables editor and saved,
// after the item's description changed in the balance, and when the item has no amount in
// either year (bought and sold within the year); when the item has left the balance, the user
// is told which movements were dropped.
TEST_P(QuadLogicTest, TypedSecuritiesMovementsFollowTheirItem) {
    FER_QUAD_COMPANY("001", "2004");
    const QString precedenti = QStringLiteral("Lettura saldi Nota Integrativa Precedenti?");
    const QString voce = QStringLiteral("anno = 2004 AND sezione = 1 AND titolo = 'C' AND sotto_titolo = 3 AND "
                                        "progressivo = 6");
    auto compute = [&] {
        asked.clear();
        prompts->clear();
        EXPECT_TRUE(ElabQuad(7));
    };
    compute();
    ASSERT_EQ(rows(7, 1), QStringList{"0|1|altri titoli|85000|90000|5000|85000|5000|0|90000"});
    EXPECT_EQ(scalar(QStringLiteral("SELECT voce FROM notaimp WHERE anno = 2004 AND quadro = 7 AND riga = 1")),
              QStringLiteral("1 C 3 6 0"));

    // The description edited in the tables editor and saved.
    {
        QuadEditor e(7);
        e.apri();
        ASSERT_TRUE(vaiA(e, 1, 0));
        e.totali();
        e.piano();
        bool svuota = false;
        EXPECT_EQ(e.commit(e.rg[1].riga_grid, 1, QStringLiteral("altri titoli quotati"), svuota), QString());
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    }
    ASSERT_EQ(rows(7, 1), QStringList{"0|1|altri titoli quotati|85000|90000|5000|85000|5000|0|90000"});
    compute();
    EXPECT_EQ(rows(7, 1), QStringList{"0|1|altri titoli|85000|90000|5000|85000|5000|0|90000"});
    EXPECT_EQ(asked, QStringList{precedenti});

    // The item's description changed in the balance.
    exec(QStringLiteral("UPDATE bilcee SET descrizione = 'titoli di Stato' WHERE ") + voce);
    compute();
    EXPECT_EQ(rows(7, 1), QStringList{"0|1|titoli di Stato|85000|90000|5000|85000|5000|0|90000"});
    EXPECT_EQ(asked, QStringList{precedenti});

    // No amount in either year: bought for 5000 and sold within the year.
    exec(QStringLiteral("UPDATE bilcee SET importo1 = 0, importo2 = 0, importo3 = 0, importo4 = 0 WHERE ") + voce);
    exec(QStringLiteral("UPDATE notaimp SET imp5 = 5000, imp6 = 5000 WHERE anno = 2004 AND quadro = 7 AND riga = 1"));
    compute();
    EXPECT_EQ(rows(7, 1), QStringList{"0|1|titoli di Stato|0|0|0|0|5000|5000|0"});
    EXPECT_EQ(asked, QStringList{precedenti});

    // The item gone from the balance: its movements are dropped, and said.
    exec(QStringLiteral("DELETE FROM bilcee WHERE ") + voce);
    compute();
    EXPECT_TRUE(rows(7, 1).isEmpty()) << rows(7, 1).join(u'\n').toStdString();
    EXPECT_EQ(asked, (QStringList{precedenti, QStringLiteral("ATTENZIONE!!! Movimenti dell'esercizio non riportati nel "
                                                             "prospetto:\r\ntitoli di Stato (la voce non è più nel "
                                                             "bilancio): incrementi 5.000, decrementi 5.000")}));
    ASSERT_EQ(prompts->requests().size(), 2);
    EXPECT_EQ(prompts->requests()[1].title, QStringLiteral("Calcolo Prospetti Nota Integrativa (7)."));
    EXPECT_EQ(prompts->requests()[1].icon, MsgIcon::Information);
}

// The movements typed in an item's sub-table of 14.8 in the tables editor stay with the item
// through a new computation after the item's description changed in the balance. The
// sub-table of an item without amount in either year, which the computation keeps where the
// user typed in it, is checked and saved by the editor against its own item (its title and
// balances), not the item of its number among those with amounts.
TEST_P(QuadLogicTest, TypedEquityMovementsFollowTheirItem) {
    FER_QUAD_COMPANY("001", "2004");
    const QString straordinaria =
        QStringLiteral("anno = 2004 AND sezione = 2 AND titolo = 'A' AND sotto_titolo = 7 "
                       "AND progressivo = 1");
    auto amount = [](QuadEditor& e, int riga, const QString& text) {
        const PianoQuad pl = e.piano();
        for (int line = 0; line < pl.righe.size(); ++line)
            for (int col = 0; col < pl.righe[line].size(); ++col) {
                const CellaQuad& x = pl.righe[line][col];
                if (x.edit && x.trig == riga && x.tcol == 1) {
                    bool svuota = false;
                    EXPECT_EQ(e.commit(line + 1, col, text, svuota), QString());
                    return;
                }
            }
        ADD_FAILURE() << "no amount cell in row " << riga;
    };
    ASSERT_TRUE(ElabQuad(14));
    // Of the year's 57.655 added to the reserve, 7.655 typed as another change.
    {
        QuadEditor e(14);
        e.apri();
        ASSERT_TRUE(vaiA(e, 8, 4));
        ASSERT_EQ(e.desSubProspetto().trimmed(), QStringLiteral("riserva straordinaria o facoltativa"));
        amount(e, 11, QStringLiteral("50000"));
        amount(e, 12, QStringLiteral("7655"));
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT COUNT(DISTINCT voce) FROM notaimp WHERE anno = 2004 AND quadro = 14 AND "
                  "prospetto = 8 AND sub_prospetto = 4")),
              QStringLiteral("1"));
    exec(QStringLiteral("UPDATE bilcee SET descrizione = 'Riserva straordinaria' WHERE ") + straordinaria);
    asked.clear();
    ASSERT_TRUE(ElabQuad(14));
    EXPECT_EQ(asked, QStringList());
    const QStringList riserva = rows(14, 8, 4);
    EXPECT_TRUE(riserva.contains(QStringLiteral("4|11|Altre destinazioni|50000|0|0|0|0|0|0")))
        << riserva.join(u'\n').toStdString();
    EXPECT_TRUE(riserva.contains(QStringLiteral("4|12|Altre variazioni|7655|0|0|0|0|0|0")))
        << riserva.join(u'\n').toStdString();
    EXPECT_TRUE(
        titles(14).contains(QStringLiteral("8/4:VARIAZIONI DEL PATRIMONIO NETTO/Riserva straordinaria")));

    // The contributions paid back last year: no amount at either year's end.
    exec(QStringLiteral(
        "UPDATE bilcee SET importo1 = 0, importo2 = 0, importo3 = 0, importo4 = 0 WHERE anno = 2004 "
        "AND sezione = 2 AND titolo = 'A' AND sotto_titolo = 7 AND progressivo = 2"));
    exec(QStringLiteral(
        "UPDATE notaimp SET imp1 = -50000 WHERE anno = 2004 AND quadro = 14 AND prospetto = 8 AND "
        "sub_prospetto = 5 AND riga = 6"));
    asked.clear();
    ASSERT_TRUE(ElabQuad(14));
    EXPECT_EQ(asked, QStringList());
    {
        QuadEditor e(14);
        e.apri();
        ASSERT_TRUE(vaiA(e, 8, 5));
        EXPECT_EQ(e.totali(), QString());
        EXPECT_EQ(e.desSubProspetto().trimmed(), QStringLiteral("versamenti in conto capitale"));
        e.segnaModifica();
        QString msg;
        ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    }
    EXPECT_TRUE(titles(14).contains(
        QStringLiteral("8/5:VARIAZIONI DEL PATRIMONIO NETTO/versamenti in conto capitale")))
        << titles(14).join(u'\n').toStdString();
    EXPECT_TRUE(rows(14, 8, 5).contains(QStringLiteral("5|6|Altre variazioni|-50000|0|0|0|0|0|0")));
}

TEST_P(QuadLogicTest, RowsInsertedAndDeletedInAVariableRowTable) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor e(12);
    e.apri();
    ASSERT_EQ(e.prospetto(), 1);
    e.totali();
    PianoQuad pl = e.piano();
    const int n = e.n_righe;
    ASSERT_GE(n, 2);
    const int first = e.rg[1].riga_grid, second = e.rg[2].riga_grid;
    EXPECT_EQ(first, 4); // summary, caption and headings come first
    // Not on the summary line, not before the block.
    EXPECT_FALSE(e.puoInserire(1));
    EXPECT_TRUE(e.puoInserire(second));
    const QStringList old2 = {e.rg[2].des_riga};
    ASSERT_TRUE(e.inserisci(second));
    EXPECT_EQ(e.n_righe, n + 1);
    EXPECT_TRUE(e.rg[2].des_riga.trimmed().isEmpty());
    EXPECT_EQ(e.rg[3].des_riga, old2[0]);
    // The line after the block (rounding) appends.
    pl = e.piano();
    const int after = e.rg[size_t(e.n_righe)].riga_grid + 1;
    ASSERT_TRUE(e.inserisci(after));
    EXPECT_EQ(e.n_righe, n + 2);
    pl = e.piano();
    // The empty new row goes without asking; a row with text is not empty.
    EXPECT_TRUE(e.rigaVuota(e.rg[2].riga_grid));
    EXPECT_FALSE(e.rigaVuota(e.rg[3].riga_grid));
    ASSERT_TRUE(e.cancella(e.rg[2].riga_grid));
    EXPECT_EQ(e.rg[2].des_riga, old2[0]);
    EXPECT_EQ(e.n_righe, n + 1);
    // Detail rows with amounts only in the columns of the detail are stored.
    e.piano();
    bool sv = false;
    const int last = e.rg[size_t(e.n_righe)].riga_grid;
    e.commit(last, 2, QStringLiteral("0"), sv);
    e.commit(last, 1, QString(), sv);
    // The row limit: 151 grid rows, the title row counted.
    for (int guard = 0; guard < 200; ++guard) {
        e.piano();
        if (!e.inserisci(e.rg[2].riga_grid)) break;
    }
    const PianoQuad full = e.piano();
    EXPECT_EQ(full.maxRows, 151);
    EXPECT_EQ(full.righe.size() + 1, 151);
}

TEST_P(QuadLogicTest, DetailRowsWithAmountsOnlyInTheirColumnsAreStored) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor e(12);
    e.apri();
    ASSERT_EQ(e.totali(), QString());
    // A detail row without a description, its amount taken from the first row's detail.
    const int n = e.n_righe;
    e.rg[size_t(n + 1)].imp[3] = Currency::fromUnits(3);
    e.rg[1].imp[3] -= Currency::fromUnits(3);
    e.n_righe = n + 1;
    ASSERT_EQ(e.totali(), QString());
    QString msg;
    ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    QStringList stored = rows(12, 1);
    stored.removeIf([](const QString& r) { return r.startsWith(QStringLiteral("0|151|")); }); // the rounding row
    ASSERT_EQ(stored.size(), n + 1);
    EXPECT_TRUE(stored.last().startsWith(QStringLiteral("0|%1||0|0|0|3|0|0|3").arg(n + 1))) << stored.last().toStdString();
    EXPECT_EQ(e.n_righe, n + 1);
}

TEST_P(QuadLogicTest, ARefusedStatementLeavesTheStoredTableAndTheWindowsRows) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor e(10);
    e.apri();
    const QStringList stored = rows(10, 1);
    ASSERT_FALSE(stored.isEmpty());
    // Balance the table so that it may be saved.
    e.rg[5].imp[0] = e.rg[1].imp[0] + e.rg[2].imp[0] - e.rg[3].imp[0];
    e.rg[2].des_riga = QStringLiteral("Accantonamento modificato");
    ASSERT_EQ(e.totali(), QString());
    if (GetParam() == Backend::SQLite) {
        exec(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON notaimp WHEN NEW.riga = 3 "
                            "BEGIN SELECT RAISE(ABORT, 'riga rifiutata'); END"));
    } else {
        exec(QStringLiteral("CREATE FUNCTION rifiuta() RETURNS trigger AS $$ BEGIN IF NEW.riga = 3 THEN "
                            "RAISE EXCEPTION 'riga rifiutata'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON notaimp FOR EACH ROW EXECUTE FUNCTION rifiuta()"));
    }
    const QStringList mine = store(e);
    QString msg;
    EXPECT_THROW(e.registra(msg), AppError);
    EXPECT_EQ(rows(10, 1), stored);
    EXPECT_EQ(store(e), mine);
}

TEST_P(QuadLogicTest, ADefinedYearIsLocked) {
    FER_QUAD_COMPANY("001", "2004");
    // The year's own record says defined, whatever the run-time flag holds.
    statNota(QStringLiteral("-SSSSSSSSSSS-SSS--S-SSSSSSSSSSSSSSSSSSSS").leftJustified(61, QLatin1Char(' ')) +
             QStringLiteral("S"));
    g_fDefn = QStringLiteral("N");
    QuadEditor e(5);
    e.apri();
    EXPECT_TRUE(e.bloccato());
    const QStringList stored = rows(5, 1);
    QString msg;
    EXPECT_EQ(e.registra(msg), QuadEditor::Esito::Bloccato);
    EXPECT_FALSE(msg.isEmpty());
    EXPECT_EQ(rows(5, 1), stored);
}

TEST_P(QuadLogicTest, HandFilledTablesOfSections6_12_14_16_19) {
    FER_QUAD_COMPANY("001", "2004");
    auto titles = [](const QuadEditor& e) {
        QStringList out;
        for (const VoceLista& v : e.lista())
            out << QStringLiteral("%1/%2:%3/%4").arg(v.prospetto).arg(v.sub_prospetto).arg(v.des_prospetto, v.des_subprospetto);
        return out;
    };
    QuadEditor q6(6);
    q6.apri();
    const QStringList t6 = titles(q6);
    ASSERT_EQ(t6.size(), 3);
    EXPECT_EQ(t6[1], QStringLiteral("2/1:CREDITI PER AREA GEOGRAFICA/"));
    EXPECT_EQ(t6[2], QStringLiteral("3/1:CREDITI PER PRONTI CONTRO TERMINE/"));
    QuadEditor q12(12);
    q12.apri();
    EXPECT_EQ(titles(q12).value(1), QStringLiteral("2/1:DEBITI PER AREA GEOGRAFICA/"));
    // An empty 6.2 holds one blank row in use.
    ASSERT_TRUE(vaiA(q6, 2, 1));
    EXPECT_EQ(q6.n_righe, 1);

    // Equity items without a description still get their hand-filled sub-tables.
    exec(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = 14 AND prospetto IN (8, 9)"));
    exec(QStringLiteral("UPDATE bilcee SET descrizione = NULL WHERE anno = 2004 AND sezione = 2 AND titolo = 'A'"));
    QuadEditor q14(14);
    q14.apri();
    const QString items = scalar(QStringLiteral(
        "SELECT COUNT(*) FROM bilcee WHERE anno = 2004 AND sezione = 2 AND titolo = 'A' AND progressivo <> 90 "
        "AND (importo1 <> 0 OR importo3 <> 0)"));
    int n8 = 0, n9 = 0;
    for (const VoceLista& v : q14.lista()) {
        if (v.prospetto == 8) ++n8;
        if (v.prospetto == 9) ++n9;
    }
    ASSERT_NE(items, QStringLiteral("0"));
    EXPECT_EQ(QString::number(n8), items);
    EXPECT_EQ(QString::number(n9), items);

    // The empty sub-tables of sections 16 and 19 take the numbers no stored sub-table holds.
    for (int q : {16, 19}) {
        exec(QStringLiteral("INSERT INTO notaimp (anno, quadro, prospetto, sub_prospetto, des_subprospetto, riga, "
                            "des_riga, imp1) VALUES (2004, ?, 1, 5, '', 1, 'Finanziamento Soci', 7000)"),
             {q});
        QuadEditor e{qint16(q)};
        e.apri();
        ASSERT_EQ(e.lista().size(), 20);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(e.lista()[i].sub_prospetto, i + 1);
        EXPECT_FALSE(e.rielaboraAbilitato());
    }
}

TEST_P(QuadLogicTest, ChecksAndTheirMessages) {
    FER_QUAD_COMPANY("001", "2004");
    // Inventories: the rounding lands in row 6; 5 passes, 6 does not.
    QuadEditor q5(5);
    q5.apri();
    const Currency base = q5.rg[1].imp[0] + q5.rg[2].imp[0] - q5.rg[3].imp[0] - q5.rg[4].imp[0] + q5.rg[5].imp[0];
    q5.rg[7].imp[0] = base + Currency::fromUnits(5);
    EXPECT_EQ(q5.totali(), QString());
    EXPECT_EQ(q5.rg[6].imp[0], Currency::fromUnits(5));
    q5.rg[7].imp[0] = base - Currency::fromUnits(6);
    EXPECT_EQ(q5.totali(), QStringLiteral("Arrotondamento Euro > 5. Verificare quadratura con BILANCIO"));
    QString msg;
    EXPECT_EQ(q5.registra(msg), QuadEditor::Esito::Controllo);

    // Receivables by area: the total may reach the balance, not pass it.
    QuadEditor q6(6);
    q6.apri();
    ASSERT_TRUE(vaiA(q6, 2, 1));
    const Currency crediti = Currency::fromUnits(
        scalar(QStringLiteral("SELECT SUM(importo1+importo2) FROM bilcee WHERE anno = 2004 AND sezione = 1 AND "
                              "titolo = 'C' AND sotto_titolo = 2"))
            .toLongLong());
    q6.rg[1].imp[0] = crediti;
    EXPECT_EQ(q6.totali(), QString());
    q6.rg[1].imp[0] = crediti + Currency::fromUnits(1);
    EXPECT_EQ(q6.totali(), QStringLiteral("Totale Crediti > Dati di Bilancio."));
    // Saving 6.2 writes nothing back and asks nothing.
    q6.rg[1].imp[0] = crediti;
    q6.rg[1].des_riga = QStringLiteral("Italia");
    ASSERT_EQ(q6.registra(msg), QuadEditor::Esito::Registrato);
    EXPECT_EQ(asked.count(QStringLiteral("Si desidera il riporto sul Bilancio CEE?")), 0);
    EXPECT_EQ(rows(6, 2, 1).size(), 1);
}

TEST_P(QuadLogicTest, EquityCodesAreCheckedOnCommit) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor e(14);
    e.apri();
    ASSERT_TRUE(vaiA(e, 8, 1));
    e.piano();
    bool svuota = false;
    const Currency prima = e.rg[2].imp[0];
    const QString m = e.commit(2, 2, QStringLiteral("5"), svuota);
    EXPECT_TRUE(m.startsWith(QStringLiteral("Valore errato. Indicare la tipologia conto: \r")));
    EXPECT_TRUE(svuota);
    EXPECT_EQ(e.rg[2].imp[0], prima);
    EXPECT_EQ(e.commit(2, 2, QStringLiteral("3"), svuota), QString());
    EXPECT_EQ(e.rg[2].imp[0], Currency::fromUnits(3));
    EXPECT_EQ(e.piano().cella(2, 3)->testo, QStringLiteral("Riserva di utili     "));
    // The dividend per share keeps its decimals.
    EXPECT_EQ(e.commit(4, 2, QStringLiteral("0,15"), svuota), QString());
    EXPECT_EQ(e.rg[4].imp[1], Currency::fromTicks(1500));

    ASSERT_TRUE(vaiA(e, 9, 1));
    e.piano();
    EXPECT_EQ(e.commit(3, 2, QStringLiteral("1, 3"), svuota), QString());
    EXPECT_EQ(e.rg[3].imp[0], Currency::fromUnits(13));
    EXPECT_EQ(e.piano().cella(3, 3)->testo, QStringLiteral("Diversi"));
    EXPECT_TRUE(e.commit(3, 2, QStringLiteral("1;3"), svuota).startsWith(QStringLiteral("Valore errato.")));
    EXPECT_EQ(e.rg[3].imp[0], Currency::fromUnits(13));
}

TEST_P(QuadLogicTest, ClearingLeavesTheStoredRowsUntilTheSave) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor e(16);
    e.apri();
    e.piano();
    const QStringList stored = rows(16, 1, 1);
    ASSERT_FALSE(stored.isEmpty());
    e.azzera();
    EXPECT_TRUE(e.modificato());
    EXPECT_EQ(rows(16, 1, 1), stored);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(e.rg[size_t(i)].imp[0].isZero());
    EXPECT_TRUE(e.desSubProspetto().isEmpty());
}

TEST_P(QuadLogicTest, DueDatesAndContractsBuildTheSubTableDescription) {
    FER_QUAD_COMPANY("001", "2004");
    QuadEditor q16(16);
    q16.apri();
    q16.piano();
    bool sv = false;
    q16.commit(1, 2, QStringLiteral("31/12/2005"), sv);
    EXPECT_EQ(q16.desSubProspetto(), QStringLiteral("20051231"));
    // A flag cell "S" marks the loan as subordinated.
    const int line = q16.rg[1].riga_grid;
    q16.commit(line, 3, QStringLiteral("S"), sv);
    EXPECT_EQ(q16.rg[1].imp[1], Currency::fromUnits(1));

    QuadEditor q19(19);
    q19.apri();
    q19.piano();
    q19.commit(1, 2, QStringLiteral("1234567890123456789012345"), sv);
    q19.commit(2, 2, QStringLiteral("Autocarro"), sv);
    EXPECT_EQ(q19.desSubProspetto(), QStringLiteral("12345678901234567890Autocarro"));
    // Saved with an empty contract number, the contract comes back empty and the asset whole.
    q19.commit(1, 2, QString(), sv);
    QString msg;
    ASSERT_EQ(q19.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    QuadEditor again(19);
    again.apri();
    ASSERT_TRUE(vaiA(again, 1, q19.subProspetto()));
    const PianoQuad pl = again.piano();
    EXPECT_EQ(pl.cella(1, 2)->testo, QString());
    EXPECT_EQ(pl.cella(2, 2)->testo, QStringLiteral("Autocarro"));
}

TEST_P(QuadLogicTest, PayablesByAreaMayReachTheDocumentsTotal) {
    FER_QUAD_COMPANY("001", "2025");
    // The payables (1471161.90, 30682.67 and 85861.54 among them) stand in the balance
    // document and in table 12.1 as 1.825.003, the sum of their whole lines.
    QuadEditor q(12);
    q.apri();
    ASSERT_TRUE(vaiA(q, 2, 1));
    q.rg[1].imp[0] = Currency::fromUnits(1825003);
    EXPECT_EQ(q.totali(), QString());
    q.rg[1].imp[0] = Currency::fromUnits(1825004);
    EXPECT_EQ(q.totali(), QStringLiteral("Totale Debiti > Dati di Bilancio."));
}

// A description typed longer than its column is cut by characters: a character of two code
// units at the fortieth place is kept whole, stored and read again as typed.
TEST_P(QuadLogicTest, ADescriptionIsCutToItsColumnByCharacters) {
    FER_QUAD_COMPANY("001", "2004");
    const QString face = QString::fromUcs4(U"\U0001F600");
    const QString forty = QString(39, u'x') + face;
    QuadEditor e(12);
    e.apri();
    ASSERT_EQ(e.prospetto(), 1);
    e.totali();
    e.piano();
    bool sv = false;
    ASSERT_EQ(e.commit(e.rg[2].riga_grid, 1, forty + QStringLiteral("oltre"), sv), QString());
    QString msg;
    ASSERT_EQ(e.registra(msg), QuadEditor::Esito::Registrato) << msg.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT des_riga FROM notaimp WHERE anno = 2004 AND quadro = 12 AND prospetto = 1 "
                                    "AND riga = 2")),
              forty);
    QuadEditor again(12);
    again.apri();
    EXPECT_EQ(again.rg[2].des_riga, forty);
}

} // namespace
} // namespace fer::test
