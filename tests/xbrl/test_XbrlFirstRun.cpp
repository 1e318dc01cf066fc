// The first instance a new user makes of each sample company: "Genera Istanza" from the
// menu on the sample archives as they come (release 2009-02-16 and its links), through the
// release update and the export window; and the element names of the shipped release and
// of the instance against the names that published instances use.
#include "XbrlFixture.h"

#include "chart/spComTas.h"
#include "platform/os/ProgramFolder.h"
#include "shell/spComDit.h"
#include "xbrl/Register.h"
#include "xbrl/frmBilX.h"

#include <QAction>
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

class XbrlFirstRun : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : {tassFileName(), defaultLinksFileName()})
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
        RegisterXbrl();
        ShellRoutines::setAggiTass([] { return spComTas::AggiTass(); });
    }
    void TearDown() override {
        WindowFactories::remove(QStringLiteral("frmBilX"));
        XbrlCase::TearDown();
    }
    // The sample as it comes and the year chosen as a user chooses it.
    bool openSample(const QString& code, const QString& year) {
        if (!useSample(GetParam())) return false;
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(code, year));
        SeleDitt();
        prompts.clear();
        return g_Annc == year;
    }
    // "Genera Istanza", the update accepted, "&Crea": the instance written, read back.
    XbrlInstance firstRun() {
        // OK to the update's question and to every message.
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.buttons != MsgButtons::OKOnly && r.buttons != MsgButtons::OKCancel) return std::nullopt;
            return PromptReply{AnsOK, std::nullopt};
        };
        CreateMainForm()->item(QStringLiteral("mnuBilaXBRLCrea"))->trigger();
        auto* w = CreateMainForm()->findChild<frmBilX*>(QStringLiteral("frmBilX"));
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        w->findChild<QPushButton*>(QStringLiteral("cmdCrea"))->click();
        prompts.onAsk = nullptr;
        return parseXbrl(readFile(XbrlExport::instancePath()));
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlFirstRun, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// The update finds a counterpart for every link, the memorandum accounts' included, and the
// export finds every item and account linked: no warning from either.
void expectNoWarning(const ScriptedPrompts& prompts, const QStringList& warnings) {
    EXPECT_EQ(prompts.texts(),
              (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                           QStringLiteral("Elaborazione terminata."),
                           QStringLiteral("Il documento è stato creato e salvato\r\ncon il nome: \r\n") +
                               XbrlExport::instancePath()}));
    EXPECT_EQ(warnings, QStringList());
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_P(XbrlFirstRun, TheOrdinaryYearWarnsNothing) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025")));
    EXPECT_FALSE(firstRun().facts.isEmpty());
    expectNoWarning(prompts, warnings());
}

TEST_P(XbrlFirstRun, TheAbridgedYearWarnsNothing) {
    ASSERT_TRUE(openSample(QStringLiteral("002"), QStringLiteral("2004")));
    const XbrlInstance compact = firstRun();
    expectNoWarning(prompts, warnings());
    // The compact form's receivables and payables within the next year, as listed.
    EXPECT_EQ(compact.value(QStringLiteral("CreditiEsigibiliEntroEsercizioSuccessivo"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("24420"));
    EXPECT_EQ(compact.value(QStringLiteral("DebitiEsigibiliEntroEsercizioSuccessivo"), QStringLiteral("i_31-12-2004")),
              QStringLiteral("52888"));
}

// The memorandum accounts of 001 as an accountant posts them: the goods of others held and
// the sureties given, each on its element, with the totals above them.
TEST_P(XbrlFirstRun, TheMemorandumAccountsReachTheirElements) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025")));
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
TEST_P(XbrlFirstRun, TheInstanceUsesThePublishedNames) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025")));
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
