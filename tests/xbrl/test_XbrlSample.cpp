// The instance of the sample companies on the shipped taxonomy (tasson.agg and its default
// links pdctas.def, release 2011-01-04; release 2009-02-16 of the sample common database),
// opened through the company choice as a user opens them; every instance validated. The
// first instance a new user makes, through the release update and the export window; the
// element names of the shipped release and of the instance against those that published
// instances use.
#include "XbrlFixture.h"

#include "chart/spComTas.h"
#include "generator/Sample.h"
#include "platform/os/ProgramFolder.h"
#include "shell/spComDit.h"
#include "xbrl/Register.h"
#include "xbrl/frmBilX.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPushButton>

namespace fer::test {
namespace {

// The local names of tests/xbrl/published-element-names.txt, comments left out.
QStringList publishedNames() {
    QFile f(QStringLiteral(FER_XBRL_SCHEMAS "/../published-element-names.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << f.fileName().toStdString();
    QStringList out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#'))) out << name;
    }
    return out;
}


class XbrlSample : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : {tassFileName(), defaultLinksFileName()})
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmBilX);
        XbrlCase::TearDown();
    }
    // The sample archives with the shipped release and its default links (or, not `shipped`,
    // as they come, with release 2009-02-16 alone), and the year open.
    bool openSample(const QString& code, const QString& year, bool shipped = true) {
        if (!useSample(GetParam())) return false;
        if (shipped) LoadShippedTaxonomy(*g_cnComu);
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        prompts.clear();
        return g_Annc == year;
    }
    // Runs the export; returns the instance read back (empty when not written).
    XbrlInstance export_(XbrlExport& r) {
        r.txtData = QStringLiteral("31/12/") + g_Annc;
        const XbrlExport::Outcome o = r.CreaXBRL();
        if (o != XbrlExport::Outcome::Written) return {};
        return parseXbrl(readFile(XbrlExport::instancePath()));
    }
    // "Genera Istanza" as a new user runs it: the update accepted, the release chosen,
    // "&Crea"; the instance written, read back.
    XbrlInstance firstRun(const QString& release = QStringLiteral("2011-01-04")) {
        RegisterXbrl();
        ShellRoutines::setAggiTass([] { return spComTas::AggiTass(); });
        // OK to the update's question and to every message.
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.buttons != MsgButtons::OKOnly && r.buttons != MsgButtons::OKCancel) return std::nullopt;
            return PromptReply{AnsOK, std::nullopt};
        };
        CreateMainForm()->item(QStringLiteral("mnuBilaXBRLCrea"))->trigger();
        auto* w = CreateMainForm()->findChild<frmBilX*>(QStringLiteral("frmBilX"));
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        auto* releases = w->findChild<QComboBox*>(QStringLiteral("cmbFlds(0)"));
        releases->setCurrentIndex(releases->findText(release));
        w->findChild<QPushButton*>(QStringLiteral("cmdCrea"))->click();
        prompts.onAsk = nullptr;
        return parseXbrl(readFile(XbrlExport::instancePath()));
    }
    // The update found a counterpart for every link, the memorandum accounts' included, and
    // the export every item and account linked: no warning from either.
    void expectNoWarning() {
        EXPECT_EQ(prompts.texts(),
                  (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                               QStringLiteral("Elaborazione terminata."),
                               QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                                   XbrlExport::instancePath()}));
        EXPECT_EQ(warnings(), QStringList());
        EXPECT_EQ(prompts.unexpected(), 0);
    }
    void expectValid(XbrlExport& r, const XbrlInstance& inst) {
        EXPECT_EQ(validateXbrl(XbrlExport::instancePath(), *g_cnComu, r.dTass), QString());
        EXPECT_EQ(xbrlRuleViolations(inst, durationElements(r)), QStringList());
        EXPECT_EQ(totalViolations(r, inst, directLeaves(r)), QStringList());
        // The calculation trees of the release's file, and assets equal to liabilities.
        const QString form = g_fAbb == QLatin1String("O") ? QStringLiteral("O") : g_Forma;
        const QString file = taxonomyFile(r.dTass);
        EXPECT_EQ(calculationViolations(inst, file, r.dTass, form), QStringList());
        const QStringList roots = balanceSheetRoots(file, r.dTass, form);
        ASSERT_EQ(roots.size(), 2) << roots.join(u' ').toStdString();
        for (const QString& ctx : {QStringLiteral("i_31-12-") + g_Annc, QStringLiteral("i_31-12-%1").arg(g_Annc.toInt() - 1)}) {
            EXPECT_FALSE(inst.value(roots[0], ctx).isEmpty()) << ctx.toStdString();
            EXPECT_EQ(inst.value(roots[0], ctx), inst.value(roots[1], ctx)) << ctx.toStdString();
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlSample, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// Facts expected by name and context.
struct Fact {
    const char* name;
    const char* context;
    const char* value;
};
void expectFacts(const XbrlInstance& inst, std::initializer_list<Fact> facts) {
    for (const Fact& f : facts)
        EXPECT_EQ(inst.value(QString::fromLatin1(f.name), QString::fromLatin1(f.context)), QString::fromUtf8(f.value))
            << f.name << " " << f.context;
}

TEST_P(XbrlSample, OrdinaryYear) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025")));
    XbrlExport r = run();
    const XbrlInstance inst = export_(r);
    ASSERT_FALSE(inst.facts.isEmpty()) << prompts.texts().join(u'|').toStdString();
    expectFacts(inst, {
        {"DatiAnagraficiDenominazione", "i_31-12-2025", "TESSITURA BRIANZA S.P.A."},
        {"DatiAnagraficiSede", "i_31-12-2025", "VIA DELL'ARTIGIANATO 8 LISSONE (MB)"},
        {"DatiAnagraficiPartitaIva", "i_31-12-2025", "02345670968"},
        {"DatiAnagraficiSocietaLiquidazione", "i_31-12-2025", "false"},
        // A B II 1 and its fund; B II 4 (two accounts).
        {"ImmobilizzazioniMaterialiTerreniFabbricati", "i_31-12-2025", "132700"},
        {"ImmobilizzazioniMaterialiTerreniFabbricati", "i_31-12-2024", "160000"},
        {"TotaleImmobilizzazioniMateriali", "i_31-12-2025", "442150"},
        // 1255249.71 + 66500 + 1250.40 in whole units.
        {"DisponibilitaLiquideDepositiBancariPostali", "i_31-12-2025", "1323000"},
        {"PatrimonioNettoCapitale", "i_31-12-2025", "600000"},
        // The year's result (P A IX 90) keeps its sign.
        {"PatrimonioNettoUtilePerditaEsercizio", "i_31-12-2025", "340250"},
        {"PatrimonioNettoUtilePerditaEsercizio", "i_31-12-2024", "268900"},
        // Costs (B) read as negative amounts are written positive; B 11 (a credit) negative.
        {"CostiProduzioneMateriePrimeSussidiarieConsumoMerci", "d_31-12-2025", "3992530"},
        {"CostiProduzioneVariazioniRimanenzeMateriePrimeSussidiarieConsumoMerci", "d_31-12-2025", "-12500"},
        {"CostiProduzioneVariazioniRimanenzeMateriePrimeSussidiarieConsumoMerci", "d_31-12-2024", "-11500"},
        {"ValoreProduzioneRicaviVenditePrestazioni", "d_31-12-2025", "6718000"},
        {"DifferenzaValoreCostiProduzione", "d_31-12-2025", "540850"},
        // C 17 negated (on its "Altri", the total follows); E 22 c kept as read, E 22 a negated.
        {"ProventiOneriFinanziariInteressiAltriOneriFinanziariAltri", "d_31-12-2025", "35700"},
        {"ProventiOneriFinanziariInteressiAltriOneriFinanziariTotaleInteressiAltriOneriFinanziari", "d_31-12-2025", "35700"},
        {"ImposteRedditoEsercizioCorrentiDifferiteAnticipateImposteAnticipate", "d_31-12-2025", "3000"},
        {"ImposteRedditoEsercizioCorrentiDifferiteAnticipateImposteCorrenti", "d_31-12-2025", "191300"},
        // The result before taxes: A - B 540850, C 15000 + 3900 + 10400 - 35700 - 1700,
        // D - 1000, E 4700 - 5300; the taxes 191300 + 2600 - 3000; the result equals P A IX 90.
        {"RisultatoPrimaImposte", "d_31-12-2025", "531150"},
        {"ImposteRedditoEsercizioCorrentiDifferiteAnticipateTotaleImposteRedditoEsercizioCorrentiDifferiteAnticipate",
         "d_31-12-2025", "190900"},
        {"UtilePerditaEsercizio", "d_31-12-2025", "340250"},
        // Receivables and payables by maturity; each item's element is the sum of its two.
        // A C II 1, four accounts, all due within the next year.
        {"CreditiVersoClientiEsigibiliEntroEsercizioSuccessivo", "i_31-12-2025", "2000392"},
        {"CreditiVersoClientiEsigibiliEntroEsercizioSuccessivo", "i_31-12-2024", "1900484"},
        {"CreditiVersoClientiTotaleCreditiVersoClienti", "i_31-12-2025", "2000392"},
        // A B III 2 d, all beyond.
        {"ImmobilizzazioniFinanziarieCreditiVersoAltriEsigibiliOltreEsercizioSuccessivo", "i_31-12-2025", "12500"},
        {"ImmobilizzazioniFinanziarieCreditiVersoAltriTotaleCreditiVersoAltri", "i_31-12-2025", "12500"},
        {"ImmobilizzazioniFinanziarieCreditiTotaleCrediti", "i_31-12-2025", "12500"},
        // P D 4: 107500 of which 55000 beyond (2024: 160000, 107500 beyond).
        {"DebitiDebitiVersoBancheEsigibiliEntroEsercizioSuccessivo", "i_31-12-2025", "52500"},
        {"DebitiDebitiVersoBancheEsigibiliOltreEsercizioSuccessivo", "i_31-12-2025", "55000"},
        {"DebitiDebitiVersoBancheEsigibiliEntroEsercizioSuccessivo", "i_31-12-2024", "52500"},
        {"DebitiDebitiVersoBancheEsigibiliOltreEsercizioSuccessivo", "i_31-12-2024", "107500"},
        {"DebitiDebitiVersoBancheTotaleDebitiVersoBanche", "i_31-12-2025", "107500"},
        {"DebitiDebitiVersoSociFinanziamentiEsigibiliOltreEsercizioSuccessivo", "i_31-12-2025", "80000"},
        {"TotaleDebiti", "i_31-12-2025", "1825003"},
        {"TotaleDebiti", "i_31-12-2024", "1807638"},
    });
    // A split item's own element receives nothing directly: no half is missing.
    EXPECT_EQ(inst.count(QStringLiteral("CreditiVersoClientiEsigibiliOltreEsercizioSuccessivo")), 0);
    // A zero item writes nothing (A B II 3 nets to 0).
    EXPECT_EQ(inst.count(QStringLiteral("ImmobilizzazioniMaterialiAttrezzatureIndustrialiCommerciali")), 0);
    // The memorandum links name elements of release 2009-02-16 (the release is loaded here
    // without the update, which would carry them): they stand for the elements of the same
    // names.
    EXPECT_EQ(warnings(), QStringList());
    expectFacts(inst, {
                          {"ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato",
                           "i_31-12-2025", "25000"},
                          {"ContiOrdineRischiAssuntiImpresaFideiussioni", "i_31-12-2025", "150000"},
                          {"TotaleContiOrdine", "i_31-12-2025", "175000"},
                      });
    const QString trace = QString::fromUtf8(readFile(XbrlExport::tracePath()));
    EXPECT_TRUE(trace.contains(
        QStringLiteral("\r\nImmobilizzazioniMaterialiTerreniFabbricati| 132700 | 160000 \r\n")));
    EXPECT_TRUE(trace.contains(QStringLiteral(
        "\r\nCostiProduzioneVariazioniRimanenzeMateriePrimeSussidiarieConsumoMerci|-12500 |-11500 \r\n")));
    // Every line of the trace ends with CR LF.
    EXPECT_TRUE(trace.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(trace.count(u'\n'), trace.count(QStringLiteral("\r\n")));
    expectValid(r, inst);
}

// Release 2009-02-16 on a year before 2011: the memorandum accounts' links hold.
TEST_P(XbrlSample, MemorandumAccountsOnTheirRelease) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2004")));
    XbrlExport r = run(QDate(2009, 2, 16));
    const XbrlInstance inst = export_(r);
    ASSERT_FALSE(inst.facts.isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(inst.value(QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"),
                         QStringLiteral("i_31-12-2004")),
              QStringLiteral("25000"));
    EXPECT_EQ(inst.count(QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato")), 1);
    EXPECT_EQ(inst.count(QStringLiteral("DatiAnagraficiSocietaLiquidazione")), 0);
    EXPECT_TRUE(QString::fromUtf8(readFile(XbrlExport::instancePath())).contains(QStringLiteral("itcc-ci-ese-2009-02-16.xsd")));
    EXPECT_EQ(warnings(), QStringList());
    expectValid(r, inst);
}

// The abridged company, compact form, figures from the reclassification archive.
TEST_P(XbrlSample, AbridgedYear) {
    ASSERT_TRUE(openSample(QStringLiteral("002"), QStringLiteral("2004")));
    ASSERT_EQ(g_fAbb, QStringLiteral("A"));
    ASSERT_EQ(g_Forma, QStringLiteral("C"));
    ASSERT_EQ(g_fRic, QStringLiteral("W"));
    XbrlExport r = run();
    r.sOrdi = QStringLiteral("N");
    const XbrlInstance inst = export_(r);
    ASSERT_FALSE(inst.facts.isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(XbrlExport::instancePath())).contains(QStringLiteral("itcc-ci-abbsemp-2011-01-04.xsd")));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiNumeroIscrizioneAlboCooperative"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("A112233"));
    EXPECT_EQ(inst.value(QStringLiteral("DatiAnagraficiCapitaleSociale"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("51646"));
    // The archive's accounts: revenue a credit, costs debits, taxes E 22 a of two accounts.
    expectFacts(inst, {
        {"ValoreProduzioneRicaviVenditePrestazioni", "d_31-12-2004", "447300"},
        {"ValoreProduzioneRicaviVenditePrestazioni", "d_31-12-2003", "431800"},
        {"CostiProduzioneMateriePrimeSussidiarieConsumoMerci", "d_31-12-2004", "148900"},
        {"CostiProduzioneAmmortamentiSvalutazioniAmmortamentoImmobilizzazioniImmaterialiMaterialiAltreSvalutazioniImmobilizzazioni",
         "d_31-12-2004", "21980"},
        {"CostiProduzioneVariazioniRimanenzeMateriePrimeSussidiarieConsumoMerci", "d_31-12-2004", "-1200"},
        {"ImposteRedditoEsercizioCorrentiDifferiteAnticipateImposteCorrenti", "d_31-12-2004", "18800"},
        // The compact balance sheet: A C II (80% of one account, the rest on A D, and a
        // second account), P D (four accounts, one with 42000 due beyond the next year).
        {"CreditiEsigibiliEntroEsercizioSuccessivo", "i_31-12-2004", "24420"},
        {"TotaleCrediti", "i_31-12-2004", "24420"},
        {"DebitiEsigibiliEntroEsercizioSuccessivo", "i_31-12-2004", "52888"},
        {"DebitiEsigibiliOltreEsercizioSuccessivo", "i_31-12-2004", "42000"},
        {"TotaleDebiti", "i_31-12-2004", "94888"},
        {"DebitiEsigibiliEntroEsercizioSuccessivo", "i_31-12-2003", "51318"},
        {"DebitiEsigibiliOltreEsercizioSuccessivo", "i_31-12-2003", "56000"},
        {"DisponibilitaLiquide", "i_31-12-2004", "195616"},
    });
    // The default links of the abridged chart's balance sheet name the compact form's elements.
    EXPECT_EQ(warnings(), QStringList());
    expectValid(r, inst);

    // The same year in the abridged form: the balance sheet as well.
    g_Forma = QStringLiteral("A");
    prompts.clear();
    XbrlExport a = run();
    a.sOrdi = QStringLiteral("N");
    const XbrlInstance ia = export_(a);
    EXPECT_TRUE(QString::fromUtf8(readFile(XbrlExport::instancePath())).contains(QStringLiteral("itcc-ci-abb-2011-01-04.xsd")));
    expectFacts(ia, {
        // A C IV: 193045.69 + 2570 (the other chart's row left out).
        {"DisponibilitaLiquide", "i_31-12-2004", "195616"},
        {"Rimanenze", "i_31-12-2004", "16300"},
        // B II 1: the gross value 185000 + 22400, the depreciation funds of B II 1 a made
        // positive (129500 + 20160), the net value their difference.
        {"ImmobilizzazioniMaterialiValoreLordo", "i_31-12-2004", "207400"},
        {"ImmobilizzazioniMaterialiAmmortamenti", "i_31-12-2004", "149660"},
        {"TotaleImmobilizzazioniMateriali", "i_31-12-2004", "57740"},
        {"PatrimonioNettoCapitale", "i_31-12-2004", "51646"},
        {"PatrimonioNettoRiservaLegale", "i_31-12-2004", "6827"},
        {"TrattamentoFineRapportoLavoroSubordinato", "i_31-12-2004", "68200"},
        {"TrattamentoFineRapportoLavoroSubordinato", "i_31-12-2003", "58900"},
        {"DebitiEsigibiliOltreEsercizioSuccessivo", "i_31-12-2004", "42000"},
        {"TotaleDebiti", "i_31-12-2004", "94888"},
    });
    // Each element once (no double fact), though the abridged form reads the compact tree
    // beside its own.
    EXPECT_EQ(warnings(), QStringList());
    expectValid(a, ia);
}

// The first instance of each sample company from the archives as they come.
TEST_P(XbrlSample, TheOrdinaryYearWarnsNothing) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025"), false));
    EXPECT_FALSE(firstRun().facts.isEmpty());
    expectNoWarning();
}

TEST_P(XbrlSample, TheAbridgedYearWarnsNothing) {
    ASSERT_TRUE(openSample(QStringLiteral("002"), QStringLiteral("2004"), false));
    const XbrlInstance compact = firstRun();
    expectNoWarning();
    // The compact form's receivables and payables within the next year, as listed.
    EXPECT_EQ(compact.value(QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("24420"));
    EXPECT_EQ(compact.value(QStringLiteral("DebitiEsigibiliEntroEsercizioSuccessivo"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("52888"));
}

// A year before 2011 filed on the earlier release after the update, which carried the
// memorandum links to the elements of 2011-01-04: they still reach their elements.
TEST_P(XbrlSample, TheEarlierReleaseAfterTheUpdate) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2004"), false));
    const XbrlInstance inst = firstRun(QStringLiteral("2009-02-16"));
    expectNoWarning();
    const QString ctx = QStringLiteral("i_31-12-2004");
    EXPECT_EQ(
        inst.value(QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"),
                   ctx),
        QStringLiteral("25000"));
    EXPECT_EQ(inst.value(QStringLiteral("TotaleContiOrdine"), ctx),
              QStringLiteral("25000")); // no surety before 2023
    EXPECT_TRUE(QString::fromUtf8(readFile(XbrlExport::instancePath()))
                    .contains(QStringLiteral("itcc-ci-ese-2009-02-16.xsd")));
    XbrlExport r = run(QDate(2009, 2, 16));
    r.XbrlTass();
    expectValid(r, inst);
}

// Every year of the sample with links (the reformed chart's years, and the large company's),
// on both releases (the earlier one for the years before 2011) and, for the abridged
// company, in both its forms: the instance is valid and follows every calculation tree of
// its release, in both years' contexts, and every total it reports is made of the parts of
// its tree. 2003, the year before 2004, carries receivables from shareholders not yet
// called: the total of that item is its two parts, the one already called (none) and the one
// still to be called.
TEST_P(XbrlSample, EveryYearFollowsTheTreesOfBothReleases) {
    struct Year {
        const char* company;
        const char* year;
        const char* forms; // the forms of the instance: the chart's own, or C and A
    };
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2004")));
    std::vector<Year> years{
        {"001", "2004", "O"}, {"001", "2024", "O"}, {"001", "2025", "O"}, {"002", "2004", "CA"}};
    // The large company of `ferlano_sample --conti 5000`, added to local archives.
    if (GetParam() == Backend::SQLite) {
        sample::addLargeToLocalArchives(g_PthLoca, sample::LargeCompany{});
        years.push_back({"900", "2025", "O"});
    }
    for (const Year& y : years) {
        ModalDriver driver;
        driver.then(chooseIn(QString::fromLatin1(y.company), QString::fromLatin1(y.year)));
        SeleDitt();
        ASSERT_EQ(g_Annc, QString::fromLatin1(y.year));
        const QString chartForm = g_Forma;
        for (const QDate& release : {QDate(2009, 2, 16), QDate(2011, 1, 4)}) {
            if (release.year() < 2011 && g_Annc.toInt() >= 2011) continue; // the export refuses it
            for (const char* form = y.forms; *form; ++form) {
                SCOPED_TRACE(std::string(y.company) + "/" + y.year + " " +
                             release.toString(Qt::ISODate).toStdString() + " " + *form);
                prompts.clear();
                g_Forma = *form == 'O' ? chartForm : QString(QLatin1Char(*form));
                XbrlExport r = run(release);
                if (*form != 'O') r.sOrdi = QStringLiteral("N"); // as the abridged company files it
                const XbrlInstance inst = export_(r);
                ASSERT_FALSE(inst.facts.isEmpty()) << prompts.texts().join(u'|').toStdString();
                EXPECT_EQ(warnings(), QStringList());
                expectValid(r, inst);
                EXPECT_EQ(calculationViolations(inst, taxonomyFile(r.dTass), r.dTass,
                                                g_fAbb == QLatin1String("O") ? QStringLiteral("O") : g_Forma,
                                                true),
                          QStringList());
                if (QLatin1String(y.company) == QLatin1String("001") &&
                    QLatin1String(y.year) == QLatin1String("2004")) {
                    expectFacts(
                        inst,
                        {{"TotaleCreditiVersoSociVersamentiAncoraDovuti", "i_31-12-2003", "40000"},
                         {"CreditiVersoSociVersamentiAncoraDovutiParteDaRichiamare", "i_31-12-2003", "40000"},
                         {"CreditiVersoSociVersamentiAncoraDovutiParteGiaRichiamata", "i_31-12-2003", ""}});
                }
            }
        }
    }
}

// An archive that stored the release from the earlier tasson.agg and loaded the earlier
// default links (the links of that release alone), without the part of the receivables from
// shareholders still to be called: the guard adds the elements, the default load of the
// shipped links is accepted, and the instance of 001/2004 follows the calculation trees of
// the release.
TEST_P(XbrlSample, AnArchiveOfTheEarlierReleaseFileFollowsTheTreesAfterTheDefaultLoad) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2004")));
    g_cnComu->execute(QStringLiteral("DELETE FROM tasson WHERE id IN (20826, 20827)"));
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE data_rilascio <> ?"), {QDate(2011, 1, 4)});
    g_cnComu->execute(QStringLiteral("UPDATE pdctas SET id_tasson = 20004 WHERE id_tasson = 20826"));
    ASSERT_TRUE(spComTas::AggiTass());
    prompts.answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    prompts.clear();
    XbrlExport r = run();
    const XbrlInstance inst = export_(r);
    ASSERT_FALSE(inst.facts.isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(warnings(), QStringList());
    expectValid(r, inst);
    EXPECT_EQ(calculationViolations(inst, taxonomyFile(r.dTass), r.dTass, QStringLiteral("O"), true), QStringList());
    expectFacts(inst, {{"TotaleCreditiVersoSociVersamentiAncoraDovuti", "i_31-12-2003", "40000"},
                       {"CreditiVersoSociVersamentiAncoraDovutiParteDaRichiamare", "i_31-12-2003", "40000"}});
}

// The pre-reform year has no links to either release: no instance of the company data
// alone, and the user is told why.
TEST_P(XbrlSample, AYearWithoutLinksWritesNoInstance) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2003"), false));
    firstRun(QStringLiteral("2009-02-16"));
    EXPECT_EQ(
        prompts.texts(),
        (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                     QStringLiteral("Elaborazione terminata."),
                     QStringLiteral(
                         "Nessuna voce del Bilancio CEE dell'esercizio 2003 è collegata alla Tassonomia "
                         "versione 2009-02-16: l'istanza XBRL non è stata creata.\r\n"
                         "Il Piano dei Conti CEE dell'esercizio è quello anteriore alla riforma del 2004.\r\n"
                         "Le voci si collegano alla Tassonomia in Archivi > P.d.C. CEE Pre-Riforma > "
                         "Non Abbreviato.")}));
    EXPECT_FALSE(QFile::exists(XbrlExport::instancePath()));
    EXPECT_FALSE(QFile::exists(XbrlExport::tracePath()));
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The memorandum accounts of 001 as an accountant posts them: the goods of others held and
// the sureties given, each on its element, with the totals above them.
TEST_P(XbrlSample, TheMemorandumAccountsReachTheirElements) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025"), false));
    const XbrlInstance inst = firstRun();
    const QString ctx = QStringLiteral("i_31-12-2025");
    EXPECT_EQ(inst.value(QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"), ctx),
              QStringLiteral("25000"));
    EXPECT_EQ(inst.value(QStringLiteral("ContiOrdineRischiAssuntiImpresaFideiussioni"), ctx), QStringLiteral("150000"));
    EXPECT_EQ(inst.value(QStringLiteral("TotaleContiOrdine"), ctx), QStringLiteral("175000"));
}

// Every concept of the published list that the shipped release reports is named as listed
// (the company data are named by the export itself).
TEST(XbrlNames, TheShippedReleaseNamesThePublishedConcepts) {
    QSet<QString> reported;
    for (const TassElement& e : LeggTassFile(os::programFile(tassFileName())))
        if (e.tipo_tassonomia == QLatin1String("P")) reported.insert(e.descrizione);
    int checked = 0;
    for (const QString& name : publishedNames()) {
        if (name.startsWith(QLatin1String("DatiAnagrafici"))) continue;
        ++checked;
        EXPECT_TRUE(reported.contains(name)) << name.toStdString();
    }
    EXPECT_EQ(checked, 71);
}

// The instance of 001/2025 carries every listed concept for which the sample has an amount,
// under the listed name, and the company data under theirs.
TEST_P(XbrlSample, TheInstanceUsesThePublishedNames) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025"), false));
    const XbrlInstance inst = firstRun();
    QSet<QString> written;
    for (const XbrlFact& f : inst.facts) written.insert(f.name);
    // Concepts for which 001 has no amount in 2025 or 2024 (no receivable from group
    // companies, no bonds, no other lenders, no unpaid capital, no other provisions, no
    // capitalised work, no work in progress on order; the shareholders' loan all beyond the
    // next year) and the abridged form's totals by maturity.
    const QSet<QString> without{
        QStringLiteral("CostiProduzioneAltriAccantonamenti"),
        QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("CreditiVersoControllantiEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("CreditiVersoImpreseCollegateEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("CreditiVersoImpreseControllateEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("DebitiDebitiVersoAltriFinanziatoriEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("DebitiDebitiVersoSociFinanziamentiEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("DebitiEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("DebitiObbligazioniConvertibiliEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("DebitiObbligazioniEsigibiliEntroEsercizioSuccessivo"),
        QStringLiteral("TotaleCreditiVersoSociVersamentiAncoraDovuti"),
        QStringLiteral("ValoreProduzioneIncrementiImmobilizzazioniLavoriInterni"),
        QStringLiteral("ValoreProduzioneVariazioniLavoriCorsoOrdinazione"),
    };
    for (const QString& name : publishedNames())
        EXPECT_EQ(written.contains(name), !without.contains(name)) << name.toStdString();
}

} // namespace
} // namespace fer::test
