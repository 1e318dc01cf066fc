// The reclassified year 2004 of company 002 edited as a user edits it: each of the five
// windows opened through its menu item changes a split and saves it, the next load shows it,
// and the balance document and the XBRL instance of the year read the rows as saved.
#include "RiclWindowFixture.h"
#include "../xbrl/XbrlCheck.h"

#include "chart/spComTas.h"
#include "documents/spBilD.h"
#include "navbar/ctlVarco.h"
#include "platform/doc/Document.h"
#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "reclass/frmRicF.h"
#include "reclass/frmRicP.h"
#include "reclass/frmRicl.h"
#include "types/Product.h"
#include "xbrl/spBilX.h"

namespace fer::test {
namespace {

class RiclYearTest : public RiclWindowTest {
protected:
    void SetUp() override {
        RiclWindowTest::SetUp();
        // The document templates and the taxonomy files of the build's program folder.
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : build.entryList({QStringLiteral("*.dotx"), tassFileName(), defaultLinksFileName()}, QDir::Files))
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
    // The grid row of an account's row on a notes row (-1 when none).
    static int rowOf(frmRiclAccounts* w, const char* conto, int riga) {
        for (int r = w->clsGrid->FixedRows(); r <= w->nRicl; ++r)
            if (w->aRicl[r].conto == QLatin1String(conto) && w->aRicl[r].riga == riga) return r;
        return -1;
    }
    // Opens a window through its menu item, lets `choose` pick what it shows, types each
    // (column, text) into the row `find` gives and saves; then opens it again the same way.
    // The cells edited as the second load shows them, joined by "|" (empty on a failure).
    template <class W>
    QString splitAndReload(const char* menu, const std::function<void(W*)>& choose, const std::function<int(W*)>& find,
                           const QList<QPair<int, const char*>>& typed) {
        QStringList shown;
        for (int pass = 0; pass < 2; ++pass) {
            W* w = openWindow<W>(menu);
            if (!w) return QString();
            if (choose) choose(w);
            const int r = find(w);
            if (r < w->clsGrid->FixedRows()) {
                ADD_FAILURE() << menu << ": no row";
                return QString();
            }
            for (const auto& [col, text] : typed) {
                if (pass == 0) edit(w, r, col, QString::fromLatin1(text));
                else shown << cell(w, r, col);
            }
            if (pass == 0) {
                w->cmdConf->click();
                EXPECT_TRUE(w->Oper.isEmpty()) << menu << " " << prompts.texts().join(u'/').toStdString();
            }
            closeWindow(w);
        }
        return shown.join(u'|');
    }
    // Every check message and the question on a derived table out of balance go on.
    void goOnAtChecks() {
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text.startsWith(QStringLiteral("Attenzione!"))) return PromptReply{AnsOK, {}};
            if (r.text.startsWith(QStringLiteral("ATTENZIONE!"))) return PromptReply{AnsYes, {}};
            return std::nullopt;
        };
    }
    void pickTable(frmRicP* w) {
        pick(w->TDBQuad, QStringLiteral("12"));
        pick(w->TDBPros, QStringLiteral("01"));
    }
    void pickTable(frmRicF* w) {
        pick(w->TDBQuad, QStringLiteral("06"));
        pick(w->TDBProP, QStringLiteral("01"));
        pick(w->TDBProF, QStringLiteral("02"));
    }
    // The record editor through its menu item, the warning answered, on the rows of an account.
    frmRicl* openRicl(const char* conto) {
        prompts.answer(AnsYes);
        auto* w = openWindow<frmRicl>("mnuArchRicl");
        if (!w) return nullptr;
        QCoreApplication::processEvents();
        w->form().cmdCerc()->click();
        w->txtFlds(0)->setText(QString::fromLatin1(conto));
        w->form().cmdConf()->click();
        return w;
    }
    // The amount of a record editor's box.
    static Currency box(frmRicl* w, int k) {
        Currency c;
        EXPECT_TRUE(Currency::parse(w->txtFlds(k)->Text().remove(u'.').replace(u',', u'.').trimmed(), c))
            << w->txtFlds(k)->Text().toStdString();
        return c;
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, RiclYearTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(RiclYearTest, EachWindowsSplitReachesTheBalanceAndTheInstance) {
    FER_USE_SAMPLE(GetParam());
    LoadShippedTaxonomy(*g_cnComu);
    open002();
    goOnAtChecks();
    using B = frmRicB;
    using C = frmRicC;
    using P = frmRicP;
    using F = frmRicF;

    // Accounts: 1.000 of the receivable on notes row 1 falls due beyond the next year.
    EXPECT_EQ(splitAndReload<B>("mnuRiclBila", nullptr, [](B* w) { return rowOf(w, "050100001", 1); },
                                {{B::ColImp1Att, "12419"}, {B::ColImp2Att, "1000"}}),
              QStringLiteral("12.419|1.000"));
    // CEE item A C II: 500 of the other receivable.
    EXPECT_EQ(splitAndReload<C>("mnuRiclBCEE", [](C* w) { pick(w->TDBPCEE, QStringLiteral("A - C II   ")); },
                                [](C* w) { return rowOf(w, "060100001", 1); },
                                {{C::ColImp1Att, "2450"}, {C::ColImp2Att, "500"}}),
              QStringLiteral("2.450|500"));
    // Principal table 12/1 (debts): 2.000 of a payable due beyond the next year.
    EXPECT_EQ(splitAndReload<P>("mnuRiclProsPadr", [this](P* w) { pickTable(w); },
                                [](P* w) { return rowOf(w, "140100001", 4); },
                                {{P::ColImp1, "-30758"}, {P::ColImp2, "-2000"}}),
              QStringLiteral("-30.758|-2.000"));
    // Derived table 6/2 of 6/1: an amount on its row 2.
    EXPECT_EQ(splitAndReload<F>("mnuRiclProsFigl", [this](F* w) { pickTable(w); },
                                [](F* w) { return w->nProF > F::Fixed ? F::Fixed + 1 : -1; }, {{F::ColSaldoi, "1000"}}),
              QStringLiteral("1.000"));
    // The record editor: 1.000 of another payable due beyond the next year.
    {
        frmRicl* w = openRicl("150100001");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->form().recordCount(), 1);
        w->txtFlds(4)->setText(QStringLiteral("-1580"));
        w->txtFlds(5)->setText(QStringLiteral("-1000"));
        w->form().cmdConf()->click();
        EXPECT_TRUE(w->form().mode().isEmpty()) << prompts.texts().join(u'/').toStdString();
        closeWindow(w);
        frmRicl* again = openRicl("150100001");
        ASSERT_EQ(again->form().recordCount(), 1);
        EXPECT_EQ(box(again, 4), Currency::fromUnits(-1580));
        EXPECT_EQ(box(again, 5), Currency::fromUnits(-1000));
        closeWindow(again);
    }
    prompts.onAsk = nullptr;
    prompts.clear();

    // The balance document: the receivables and the payables with their new maturities.
    BilDOptions o;
    o.fNota = false;
    o.dBila = QDate(2004, 12, 31);
    BilaTotals totals;
    ASSERT_EQ(CreaDocs(o, {}, totals), BilDEnd::Done) << prompts.texts().join(u'\n').toStdString();
    const doc::Document d = doc::Document::open(QDir(g_PthEser).filePath(QStringLiteral("Bilancio.docx")), true);
    QStringList rows;
    for (int t = 0; t < d.tableCount(); ++t)
        for (int r = 0; r < d.rowCount(t); ++r) {
            QStringList row;
            for (int c = 0; c < d.cellCount(t, r); ++c) row << d.cellText({t, r, c}).simplified();
            rows << row.join(u'|');
        }
    // The figures of the first row whose caption starts with a text, this year's before last
    // year's (the row's last two cells: a row with parts within and beyond the next year has
    // its labels' cell between the caption and the figures).
    auto figures = [&rows](const char* caption) {
        for (const QString& r : rows)
            if (r.startsWith(QString::fromLatin1(caption))) return r.section(u'|', -2);
        return QString();
    };
    EXPECT_EQ(figures("II - CREDITI"), QStringLiteral("22.920 1.500|23.326 0")) << rows.join(u'\n').toStdString();
    EXPECT_EQ(figures("D) DEBITI"), QStringLiteral("49.888 45.000|51.318 56.000"));
    EXPECT_EQ(figures("di cui esigibili oltre"), QStringLiteral("1.500|0"));
    EXPECT_EQ(figures("TOTALE ATTIVO"), QStringLiteral("306.034|295.703"));

    // The XBRL instance of the year.
    XbrlExport x;
    x.txtData = QStringLiteral("31/12/2004");
    x.dBila = QDate(2004, 12, 31);
    x.sOrdi = QStringLiteral("N");
    x.caption = msgTitle(QStringLiteral("Crea File XBRL Bilancio CEE."));
    ASSERT_EQ(x.CreaXBRL(), XbrlExport::Outcome::Written) << prompts.texts().join(u'\n').toStdString();
    const XbrlInstance inst = parseXbrl(readFile(XbrlExport::instancePath()));
    const struct {
        const char* name;
        const char* value;
    } facts[] = {
        {"CreditiEsigibiliEntroEsercizioSuccessivo", "22920"}, {"CreditiEsigibiliOltreEsercizioSuccessivo", "1500"},
        {"TotaleCrediti", "24420"},                            {"DebitiEsigibiliEntroEsercizioSuccessivo", "49888"},
        {"DebitiEsigibiliOltreEsercizioSuccessivo", "45000"},  {"TotaleDebiti", "94888"},
    };
    for (const auto& f : facts)
        EXPECT_EQ(inst.value(QString::fromLatin1(f.name), QStringLiteral("i_31-12-2004")), QString::fromLatin1(f.value))
            << f.name;
}

} // namespace
} // namespace fer::test
