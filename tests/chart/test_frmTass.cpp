// The taxonomy picker on a small tree of elements, in both engines: the tree built from the
// rows, the preselection, and the three ways out (Seleziona or a double click, Annulla,
// the window's close box).
#include "chart/frmTass.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "support/TestDb.h"

#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace fer::test {
namespace {

class TassPicker : public ::testing::TestWithParam<Backend> {
protected:
    bool open() {
        m_archives = std::make_unique<Archives>(GetParam());
        if (!m_archives->ready()) return false;
        struct Row {
            int id;
            const char* date;
            const char* letters; // tipo_tassonomia, tipo_bilancio, tipo_conto
            const char* name;
            int parent;
        } rows[] = {
            {10, "2009-02-16", "POO", "ContiOrdine", 0},
            {11, "2009-02-16", "POO", "ContiOrdineRischi", 10},
            {12, "2009-02-16", "POO", "ContiOrdineRischiFideiussioni", 11},
            {13, "2009-02-16", "POO", " ContiOrdineAltri ", 10},
            {14, "2009-02-16", "POO", "Orfano", 99},          // parent not in the tree
            {15, "2009-02-16", "COO", "TotaleContiOrdine", 0}, // tree of totals: not shown
            {16, "2009-02-16", "PAO", "ContiOrdineAbbreviato", 0},
            {17, "2011-01-04", "POO", "ContiOrdine", 0},
            {20, "2009-02-16", "POO", "AltriConti", 0},
            {21, "2009-02-16", "POO", "AltriContiUno", 20},
        };
        for (const Row& r : rows)
            m_archives->comune().execute(
                QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione, "
                               "ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, 0, ?, 1)"),
                {r.id, QDate::fromString(QString::fromLatin1(r.date), Qt::ISODate), QString(QLatin1Char(r.letters[0])),
                 QString(QLatin1Char(r.letters[1])), QString(QLatin1Char(r.letters[2])), QString::fromLatin1(r.name), r.parent});
        g_cnComu = std::move(m_archives->comunePtr());
        return true;
    }
    void TearDown() override { g_cnComu.reset(); }

    // A picker of the ordinary memorandum elements of 2009-02-16, shown modally; `act` runs
    // once it is on screen and must end it.
    void run(frmTass& f, const QString& key, std::function<void(frmTass&)> act) {
        f.x_dTas = QDate(2009, 2, 16);
        f.x_Tipo_Bilancio = QStringLiteral("O");
        f.x_Tipo_Conto = QStringLiteral("O");
        f.x_key = key;
        QTimer::singleShot(0, &f, [&f, act] { act(f); });
        f.exec();
    }
    static QPushButton* button(frmTass& f, const char* name) { return f.findChild<QPushButton*>(QLatin1String(name)); }
    static QTreeWidgetItem* node(frmTass& f, const QString& text) {
        const auto found = f.tvwTass()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    ScriptedPrompts prompts;
    std::unique_ptr<Archives> m_archives;
};

#define PICKER_OR_SKIP()                                                                        \
    if (!open()) {                                                                              \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_archives->skipReason().toStdString();  \
        GTEST_SKIP() << m_archives->skipReason().toStdString();                                 \
    }

INSTANTIATE_TEST_SUITE_P(Archivi, TassPicker, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(TassPicker, TreeOfTheReleaseFormAndKind) {
    PICKER_OR_SKIP();
    frmTass f;
    run(f, QString(), [](frmTass& w) {
        QTreeWidget* t = w.tvwTass();
        QStringList tops;
        for (int i = 0; i < t->topLevelItemCount(); ++i) tops << t->topLevelItem(i)->text(0);
        // Only the reported elements of the release, form and kind asked; names trimmed; a
        // row whose parent is missing stands at the top.
        EXPECT_EQ(tops, (QStringList{QStringLiteral("ContiOrdine"), QStringLiteral("Orfano"), QStringLiteral("AltriConti")}));
        QTreeWidgetItem* top = t->topLevelItem(0);
        EXPECT_TRUE(top->isExpanded());
        ASSERT_EQ(top->childCount(), 2);
        EXPECT_EQ(top->child(1)->text(0), QStringLiteral("ContiOrdineAltri"));
        EXPECT_FALSE(top->child(0)->isExpanded()); // deeper levels stay collapsed
        EXPECT_TRUE(t->topLevelItem(2)->isExpanded());
        EXPECT_EQ(t->currentItem(), nullptr);
        // Seleziona with nothing chosen leaves the dialog open, without a message.
        button(w, "cmdConf")->click();
        EXPECT_TRUE(w.isVisible());
        button(w, "cmdAnnu")->click();
    });
    EXPECT_FALSE(f.Ok);
    EXPECT_TRUE(f.x_key.isEmpty());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(TassPicker, PreselectionAndChoice) {
    PICKER_OR_SKIP();
    struct Case {
        const char* key;
        const char* selected; // the node current after loading, "" for none
    } cases[] = {
        {"tass12", "ContiOrdineRischiFideiussioni"},
        {"tass17", ""}, // an element of another release
        {"tass16", ""}, // another form
        {"tass", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        frmTass f;
        run(f, QString::fromLatin1(c.key), [&](frmTass& w) {
            QTreeWidgetItem* cur = w.tvwTass()->currentItem();
            EXPECT_EQ(cur ? cur->text(0) : QString(), QString::fromLatin1(c.selected));
            if (cur) {
                EXPECT_TRUE(cur->parent()->isExpanded());
            }
            w.tvwTass()->setCurrentItem(node(w, QStringLiteral("AltriContiUno")));
            button(w, "cmdConf")->click();
        });
        EXPECT_TRUE(f.Ok);
        EXPECT_EQ(f.x_key, QStringLiteral("tass21"));
        EXPECT_EQ(f.x_descrizione, QStringLiteral("AltriContiUno"));
    }
    // A double click chooses as Seleziona does.
    frmTass f;
    run(f, QString(), [](frmTass& w) {
        QTreeWidgetItem* n = node(w, QStringLiteral("ContiOrdineAltri"));
        w.tvwTass()->setCurrentItem(n);
        Q_EMIT w.tvwTass()->itemDoubleClicked(n, 0);
    });
    EXPECT_TRUE(f.Ok);
    EXPECT_EQ(f.x_key, QStringLiteral("tass13"));
}

TEST_P(TassPicker, AnnullaAndCloseBoxChooseNothing) {
    PICKER_OR_SKIP();
    frmTass a;
    run(a, QStringLiteral("tass12"), [](frmTass& w) { button(w, "cmdAnnu")->click(); });
    EXPECT_FALSE(a.Ok);
    EXPECT_TRUE(a.x_key.isEmpty());
    EXPECT_TRUE(a.x_descrizione.isEmpty());
    frmTass b;
    run(b, QStringLiteral("tass12"), [](frmTass& w) { w.close(); });
    EXPECT_FALSE(b.Ok);
    EXPECT_FALSE(b.isVisible());
}

} // namespace
} // namespace fer::test
