// A search criterion finds a text as the user reads it, whether the archive stores its
// apostrophe as typed (the shipped chart and notes titles, the sample) or as the backtick
// that the programs of the accounting suite write for it: "Ce&rca" of the record forms on
// the sample's CEE chart and notes titles, both engines, part of them stored with backticks.
#include "ArchiveFixture.h"

#include "chart/frmDeNi.h"
#include "chart/frmPCEE.h"
#include "types/Texts.h"

#include <QRegularExpression>
#include <QtTest/QTest>

namespace fer::test {
namespace {

const QString kIngegno =
    QStringLiteral("diritti di brevetto industriale e diritti di utilizzazione delle opere dell'ingegno");

class SearchAsShownTest : public ArchiveTest {
protected:
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmPCEE);
        ArchiveTest::TearDown();
    }
    // The sample's archives, with the texts of some titles and items stored as the
    // accounting suite stores them: every apostrophe a backtick.
    bool startSample() {
        if (!start(true)) return false;
        g_cnComu->execute(QStringLiteral("UPDATE desni SET descrizione = REPLACE(descrizione, ?, ?) WHERE quadro = 3"),
                          {QStringLiteral("'"), QStringLiteral("`")});
        g_cnComu->execute(QStringLiteral("UPDATE pdccee SET descrizione = REPLACE(descrizione, ?, ?) "
                                         "WHERE anno = 9999 AND abbreviato = 'O' AND sezione = 2"),
                          {QStringLiteral("'"), QStringLiteral("`")});
        // The current taxonomy release is there: the chart's menu items open it at once.
        g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, "
                                         "tipo_conto, descrizione, ordine, id_padre, operazione) "
                                         "VALUES (990001, ?, 'P', 'O', 'P', 'Attivo', 0, 0, 1)"),
                          {QDate(2011, 1, 4)});
        return true;
    }
    // The stored texts of a selection as the user reads them.
    QStringList shown(const QString& sql) {
        QStringList out;
        for (db::Recordset rs = g_cnComu->openRecordset(sql); !rs.eof(); rs.moveNext())
            out << shownText(rs.value(0).toString()).trimmed();
        return out;
    }
    // "Ce&rca", the criterion into the description box (typed, or put as the user reads it
    // when the box's capitals would change it), "Con&ferma": the records found.
    int search(QWidget* w, RecordForm& f, int descriptionBox, const QString& criterion, bool typed) {
        prompts.clear();
        prompts.answer(AnsOK);
        press(w, "cmdCerc");
        controls::edtCampo* b = box(w, descriptionBox);
        if (typed) {
            b->setFocus();
            QTest::keyClicks(b, criterion);
            EXPECT_EQ(b->Text(), criterion);
        } else {
            b->setText(criterion);
        }
        press(w, "cmdConf");
        return f.mode().isEmpty() ? f.recordCount() : -1;
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, SearchAsShownTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         backendName);

TEST_P(SearchAsShownTest, ACriterionFindsTheTextStoredWithAnApostropheOrABacktick) {
    if (!startSample()) GTEST_SKIP() << skipReason().toStdString();
    const QStringList titles = shown(QStringLiteral("SELECT descrizione FROM desni"));
    const QStringList items =
        shown(QStringLiteral("SELECT descrizione FROM pdccee WHERE anno = 9999 AND abbreviato = 'O'"));
    const QString acquisizioni = QStringLiteral("Acquisizioni dell'esercizio");
    const QString ratei = QStringLiteral("Ratei e risconti, con separata indicazione dell'aggio sui prestiti");
    // What the archives hold, both ways.
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM desni WHERE descrizione LIKE '%`%'")), 5);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM desni WHERE descrizione LIKE '%''%'")), 5);
    ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' AND "
                                   "descrizione LIKE '%`%'")),
              0);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' AND "
                                   "descrizione = ?"),
                    {kIngegno}),
              1);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' AND "
                                   "descrizione = ?"),
                    {QString(ratei).replace(u'\'', u'`')}),
              1);
    for (const QString& stored : {acquisizioni, QString(acquisizioni).replace(u'\'', u'`')})
        ASSERT_GT(count(QStringLiteral("SELECT COUNT(*) FROM desni WHERE descrizione = ?"), {stored}), 0);

    auto* deni = openFrom<frmDeNi>("mnuArchDeNI");
    ASSERT_NE(deni, nullptr);
    auto* pcee = openFrom<frmPCEE>("mnuArchPCEEPostNAbb");
    ASSERT_NE(pcee, nullptr);
    const struct {
        const char* name;
        QWidget* window;
        RecordForm& form;
        int box;
        QString criterion;
        bool typed;
        int found;
    } cases[] = {
        {"titles, an apostrophe anywhere", deni, deni->form(), 3, QStringLiteral("*'*"), true,
         int(titles.filter(QStringLiteral("'")).size())},
        {"titles, a backtick typed anywhere", deni, deni->form(), 3, QStringLiteral("*`*"), true,
         int(titles.filter(QStringLiteral("'")).size())},
        {"titles, a whole title stored both ways", deni, deni->form(), 3, acquisizioni, false,
         int(titles.count(acquisizioni))},
        {"titles, with a wildcard after the apostrophe", deni, deni->form(), 3, QStringLiteral("Acquisizioni dell'*"),
         false, int(titles.filter(QRegularExpression(QStringLiteral("^Acquisizioni dell'"))).size())},
        {"chart, an apostrophe anywhere", pcee, pcee->form(), 4, QStringLiteral("*'*"), true,
         int(items.filter(QStringLiteral("'")).size())},
        {"chart, a whole description stored with its apostrophe", pcee, pcee->form(), 4, kIngegno, false, 1},
        {"chart, a whole description stored with a backtick", pcee, pcee->form(), 4, ratei, false,
         int(items.count(ratei))},
        {"chart, stored with a backtick, criteria up to its apostrophe", pcee, pcee->form(), 4,
         QStringLiteral("riserva per differenza da arrotondamento all'*"), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.found, 0);
        EXPECT_EQ(search(c.window, c.form, c.box, c.criterion, c.typed), c.found);
        EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
        // The record found shows the apostrophe the user typed.
        if (!c.criterion.contains(u'*')) {
            EXPECT_EQ(box(c.window, c.box)->Text().trimmed(), shownText(c.criterion));
        }
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

} // namespace
} // namespace fer::test
