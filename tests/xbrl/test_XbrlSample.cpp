// The instance of the sample companies on the shipped taxonomy (tasson.agg and its default
// links pdctas.def, release 2011-01-04; release 2009-02-16 of the sample common database),
// opened through the company choice as a user opens them; every instance validated.
#include "XbrlFixture.h"

#include "chart/spComTas.h"
#include "platform/os/ProgramFolder.h"
#include "shell/spComDit.h"

namespace fer::test {
namespace {

class XbrlSample : public XbrlCase {
protected:
    void SetUp() override {
        XbrlCase::SetUp();
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : {tassFileName(), defaultLinksFileName()})
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
    // The sample archives with the shipped release and its default links, and the year open.
    bool openSample(const QString& code, const QString& year) {
        if (!useSample(GetParam())) return false;
        db::Connection& cn = *g_cnComu;
        for (const TassElement& e : LeggTassFile(os::programFile(tassFileName())))
            cn.execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                      "descrizione, ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione, e.ordine,
                        e.id_padre, e.operazione});
        for (const TassLink& l : LeggLinkFile(os::programFile(defaultLinksFileName()))) InseLink(cn, l);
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
    void expectValid(XbrlExport& r, const XbrlInstance& inst) {
        EXPECT_EQ(validateXbrl(XbrlExport::instancePath(), *g_cnComu, r.dTass), QString());
        EXPECT_EQ(xbrlRuleViolations(inst, durationElements(r)), QStringList());
        EXPECT_EQ(totalViolations(r, inst), QStringList());
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, XbrlSample, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(XbrlSample, OrdinaryYear) {
    ASSERT_TRUE(openSample(QStringLiteral("001"), QStringLiteral("2025")));
    XbrlExport r = run();
    r.sOrdi = QStringLiteral("N");
    const XbrlInstance inst = export_(r);
    for (const PromptRequest& q : prompts.requests()) std::cerr << q.text.toStdString() << "\n";
    for (const XbrlFact& f : inst.facts) std::cerr << f.name.toStdString() << " " << f.context.toStdString() << " " << f.value.toStdString() << "\n";
    expectValid(r, inst);
}

} // namespace
} // namespace fer::test
