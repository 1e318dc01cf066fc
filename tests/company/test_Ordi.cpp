// The memorandum accounts editor on the sample (chart of accounts 1) in both engines: the
// road from the main window through the taxonomy update, the load, the cell commit, the
// save and its round trip, the taxonomy panel and the closing prompt.
#include "CompanyFixture.h"

#include "chart/frmOrdi.h"
#include "chart/frmTass.h"
#include "chart/spComTas.h"
#include "common/WaitWindow.h"
#include "common/grdComm.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/NameBox.h"
#include "platform/controls/edtCampo.h"
#include "shell/RegisterChart.h"
#include "support/InView.h"

#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

namespace fer::test {
namespace {

class OrdiTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        QFile::copy(QDir(QString::fromLocal8Bit(m_oldHome)).filePath(tassFileName()), QDir(home()).filePath(tassFileName()));
        RegisterChart();
        setWaitWindowFactory({});
    }
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmOrdi);
        ShellRoutines::setCariDefa(nullptr);
        ShellRoutines::setCariSalv(nullptr);
        CompanyTest::TearDown();
    }
    void openYear() {
        CreateMainForm();
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("001"), QStringLiteral("2025")));
        SeleDitt();
        ASSERT_EQ(g_nPdc, QStringLiteral("1"));
        MainForm()->show();
        prompts.clear();
    }
    // The taxonomy is brought to release 2011-01-04 first, as the menu does.
    void updateTaxonomy() {
        prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsOK, std::nullopt}; };
        ASSERT_TRUE(spComTas::AggiTass());
        prompts.onAsk = nullptr;
        prompts.clear();
    }
    frmOrdi* openWindow() {
        MainForm()->item(QStringLiteral("mnuArchOrdi"))->trigger();
        auto* w = MainForm()->findChild<frmOrdi*>(QStringLiteral("frmOrdi"));
        if (w) QCoreApplication::processEvents();
        return w;
    }
    static QStringList column(frmOrdi* w, int col) {
        QStringList out;
        for (int r = w->clsOrdi()->FixedRows(); r < w->clsOrdi()->Rows(); ++r) out << w->clsOrdi()->TextMatrix(r, col);
        return out;
    }
    static void clickIn(QWidget* w, const char* name) { w->findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
    // Types a code into the account cell of a row, as the user does, and leaves it.
    static void typeCode(frmOrdi* w, int row, const QString& code) {
        grdComm* g = w->clsOrdi();
        g->setRow(row);
        g->setCol(frmOrdi::ColCont);
        auto* ed = w->findChild<controls::edtCampo*>(QStringLiteral("txtGrid(0)"));
        int key = 32;
        g->GridEdit(ed, key);
        ed->setText(code);
        Q_EMIT ed->textEdited(code);
        w->AggiBCEE();
    }
    QStringList stored(const QString& numero = QStringLiteral("1")) {
        QStringList out;
        db::Recordset rs = comune().openRecordset(
            QStringLiteral("SELECT ordcee.riga, ordcee.conto, ordtas.id_tasson, ordtas.operazione FROM ordcee LEFT JOIN ordtas "
                           "ON ordtas.num_pdc = ordcee.numero AND ordtas.conto = ordcee.conto WHERE ordcee.numero = ? "
                           "ORDER BY ordcee.riga, ordcee.conto"),
            {numero});
        for (; !rs.eof(); rs.moveNext())
            out << QStringLiteral("%1 %2 %3 %4").arg(rs.value(0).toInt()).arg(rs.value(1).toString(),
                                                                             isNullValue(rs.value(2)) ? QStringLiteral("-") : rs.value(2).toString(),
                                                                             rs.value(3).toString());
        return out;
    }
    // The id of a memorandum element of release 2011-01-04 (the update carries the sample's
    // links there, and the window offers that release), by name.
    QString element(const char* name) {
        return comune().openRecordset(QStringLiteral("SELECT id FROM tasson WHERE data_rilascio = ? AND tipo_tassonomia = 'P' "
                                                     "AND tipo_bilancio = 'O' AND tipo_conto = 'O' AND descrizione = ?"),
                                      {tassRelease2011(), QString::fromLatin1(name)})
            .value(0).toString();
    }
    int orphans() {
        return comune().openRecordset(QStringLiteral("SELECT COUNT(*) FROM ordtas WHERE NOT EXISTS (SELECT * FROM ordcee "
                                                     "WHERE ordcee.numero = ordtas.num_pdc AND ordcee.conto = ordtas.conto)"))
            .value(0).toInt();
    }
};

INSTANTIATE_TEST_SUITE_P(Archivi, OrdiTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(OrdiTest, FromTheMenuThroughTheUpdateToASavedAccount) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    prompts.answer(AnsOK).answer(AnsOK).answer(AnsOK).answer(AnsOK);
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(prompts.texts().first(), QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Elaborazione terminata."));
    EXPECT_EQ(prompts.unexpected(), 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Conti d'Ordine"));
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuArchOrdi"))->isEnabled());
    // The sample's accounts with the links the update carried to the new release.
    EXPECT_EQ(column(w, frmOrdi::ColNume), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(column(w, frmOrdi::ColCont), (QStringList{QStringLiteral("900100001"), QStringLiteral("900200001")}));
    EXPECT_EQ(column(w, frmOrdi::ColDesc).first(), QStringLiteral("Beni di terzi in deposito"));
    EXPECT_EQ(column(w, frmOrdi::ColDeTa),
              (QStringList{QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"),
                           QStringLiteral("ContiOrdineRischiAssuntiImpresaFideiussioni")}));
    EXPECT_EQ(column(w, frmOrdi::ColIdTa).first(),
              element("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"));
    EXPECT_EQ(w->findChild<controls::NameBox*>(QStringLiteral("txtFlds(5)"))->name(),
              column(w, frmOrdi::ColDeTa).first());
    EXPECT_TRUE(w->findChild<QRadioButton*>(QStringLiteral("optFlds(0)"))->isChecked());
    EXPECT_TRUE(w->mode().isEmpty());
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("cmdConf"))->isEnabled());

    // A new account at the end, saved, is there after reopening.
    grdComm* g = w->clsOrdi();
    g->AddNewRw();
    Q_EMIT g->RowAppended();
    typeCode(w, g->Rows() - 1, QStringLiteral("900100002"));
    EXPECT_EQ(w->mode(), QStringLiteral("M"));
    EXPECT_EQ(column(w, frmOrdi::ColDesc).last(), QStringLiteral("Depositanti beni"));
    clickIn(w, "cmdConf");
    EXPECT_TRUE(w->mode().isEmpty());
    clickIn(w, "cmdEsci");
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchOrdi"))->isEnabled());
    EXPECT_EQ(FormAperCount(), 0);

    prompts.clear();
    w = openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(prompts.requests().isEmpty()); // the release is stored: no question
    EXPECT_EQ(column(w, frmOrdi::ColCont).last(), QStringLiteral("900100002"));
    EXPECT_EQ(stored().last(), QStringLiteral("3 900100002 0 "));
}

TEST_P(OrdiTest, CellCommitRefusesAnUnknownAccount) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    // A sub-group code, which is no account of the chart: the window does not show it.
    const QString fideiussioni = element("ContiOrdineRischiAssuntiImpresaFideiussioni");
    comune().execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (3, '1', '900200000')"));
    comune().execute(QStringLiteral("INSERT INTO ordtas VALUES ('1', '900200000', ?, '+')"), {fideiussioni.toInt()});
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    prompts.answer(AnsOK);
    typeCode(w, 1, QStringLiteral("9999'9"));
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Codice conto errato!")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Conti d'Ordine"));
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Information);
    // The row is emptied, link included; a blank code empties it without a message.
    for (int c = frmOrdi::ColCont; c <= frmOrdi::ColDeTa; ++c) EXPECT_TRUE(w->clsOrdi()->TextMatrix(1, c).isEmpty()) << c;
    typeCode(w, 2, QString());
    EXPECT_EQ(prompts.requests().size(), 1);
    EXPECT_TRUE(w->clsOrdi()->TextMatrix(2, frmOrdi::ColIdTa).isEmpty());
    // The save deletes both stored rows and their links; the row not shown stays.
    clickIn(w, "cmdConf");
    EXPECT_EQ(stored(), QStringList{QStringLiteral("3 900200000 %1 +").arg(fideiussioni)});
    EXPECT_EQ(orphans(), 0);
}

TEST_P(OrdiTest, SaveRoundTrip) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    // Links the window does not show: another chart's, and an element of another kind
    // (17, of the balance sheet) on the group code.
    comune().execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (1, '2', '010100001')"));
    const QString fideiussioni = element("ContiOrdineRischiAssuntiImpresaFideiussioni");
    const QString deposito = element("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato");
    comune().execute(QStringLiteral("INSERT INTO ordtas VALUES ('2', '010100001', ?, '-')"), {fideiussioni.toInt()});
    comune().execute(QStringLiteral("INSERT INTO ordtas VALUES ('1', '900000000', 17, '-')"));
    // Beside the sample's two accounts, a sub-group code the window does not show and a group
    // code; the sample's sureties last.
    comune().execute(QStringLiteral("UPDATE ordcee SET riga = 5 WHERE numero = '1' AND conto = '900200001'"));
    comune().execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (2, '1', '900200000')"));
    comune().execute(QStringLiteral("INSERT INTO ordcee (riga, numero, conto) VALUES (3, '1', '900000000')"));
    comune().execute(QStringLiteral("INSERT INTO ordtas VALUES ('1', '900200000', ?, '+')"), {fideiussioni.toInt()});
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    grdComm* g = w->clsOrdi();
    ASSERT_EQ(column(w, frmOrdi::ColCont),
              (QStringList{QStringLiteral("900100001"), QStringLiteral("900000000"), QStringLiteral("900200001")}));
    EXPECT_TRUE(g->TextMatrix(2, frmOrdi::ColIdTa).isEmpty());
    // A row inserted before the second, the first's code changed (its link goes with it),
    // the last removed with the Delete key.
    auto* grid = w->findChild<controls::FlexGrid*>(QStringLiteral("grdOrdi"));
    g->setRow(2);
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(g->Rows(), 5);
    EXPECT_EQ(column(w, frmOrdi::ColNume),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
    typeCode(w, 2, QStringLiteral("900200002"));
    typeCode(w, 1, QStringLiteral("900100002"));
    g->setRow(4);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(g->Rows(), 4);
    clickIn(w, "cmdConf");
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1 900100002 %1 +").arg(deposito), QStringLiteral("2 900200000 %1 +").arg(fideiussioni),
                                     QStringLiteral("2 900200002 0 "), QStringLiteral("3 900000000 17 -")}));
    EXPECT_EQ(stored(QStringLiteral("2")), QStringList{QStringLiteral("1 010100001 %1 -").arg(fideiussioni)});
    EXPECT_EQ(orphans(), 0);

    // Clearing a link stores no element and no sign; an element chosen in the picker is
    // stored with the sign chosen.
    g->setRow(1);
    clickIn(w, "cmdTass(1)");
    g->setRow(2);
    ModalDriver driver;
    driver.then([](QDialog* d) {
        auto* t = d->findChild<QTreeWidget*>(QStringLiteral("tvwTass"));
        EXPECT_EQ(t->currentItem(), nullptr); // nothing chosen before in this window
        t->setCurrentItem(
            t->findItems(QStringLiteral("ContiOrdineRischiAssuntiImpresaAvalli"), Qt::MatchExactly | Qt::MatchRecursive).first());
        click(d, QStringLiteral("cmdConf"));
    });
    clickIn(w, "cmdTass(0)");
    EXPECT_EQ(w->findChild<controls::NameBox*>(QStringLiteral("txtFlds(5)"))->name(),
              QStringLiteral("ContiOrdineRischiAssuntiImpresaAvalli"));
    clickIn(w, "optFlds(1)");
    clickIn(w, "cmdConf");
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("1 900100002 0 "), QStringLiteral("2 900200000 %1 +").arg(fideiussioni),
                                     QStringLiteral("2 900200002 %1 -").arg(element("ContiOrdineRischiAssuntiImpresaAvalli")),
                                     QStringLiteral("3 900000000 17 -")}));
}

TEST_P(OrdiTest, AnnullaAndTheClosingPrompt) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    const QStringList before = stored();
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w->findChild<controls::FlexGrid*>(QStringLiteral("grdOrdi")), Qt::Key_Delete);
    EXPECT_EQ(w->mode(), QStringLiteral("M"));
    clickIn(w, "cmdAnnu");
    EXPECT_TRUE(w->mode().isEmpty());
    EXPECT_EQ(w->clsOrdi()->Rows(), 3);

    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    clickIn(w, "cmdTass(1)"); // a change
    prompts.answer(AnsCancel);
    clickIn(w, "cmdEsci");
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Confermi le modifiche?")});
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("VARIAZIONE DEI DATI"));
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNoCancel);
    prompts.answer(AnsNo);
    clickIn(w, "cmdEsci");
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(FormAperCount(), 0);

    // Closing in the empty mode asks nothing.
    prompts.clear();
    w = openWindow();
    ASSERT_NE(w, nullptr);
    clickIn(w, "cmdEsci");
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(FormAperCount(), 0);
}

// Another station saves the chart's links after the window read them: the window's save,
// from Conferma or from the closing prompt, writes nothing, says so and shows what is stored.
TEST_P(OrdiTest, ASaveAfterAnotherStationsSaveWritesNothingAndSaysSo) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    const QString avalli = element("ContiOrdineRischiAssuntiImpresaAvalli");
    std::unique_ptr<db::Connection> other = m_archives->openCommonAgain();
    struct Case {
        const char* name;
        bool closing; // the save of the closing prompt (else Conferma)
    } cases[] = {{"Conferma", false}, {"closing prompt", true}};
    QPointer<frmOrdi> w = openWindow();
    ASSERT_NE(w, nullptr);
    QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        other->execute(QStringLiteral("UPDATE ordtas SET id_tasson = ?, operazione = ? WHERE num_pdc = '1' AND conto = '900200001'"),
                       {avalli.toInt(), c.closing ? QStringLiteral("+") : QStringLiteral("-")});
        const QStringList theirs = stored();
        w->clsOrdi()->setRow(1);
        clickIn(w, "cmdTass(1)"); // the first account's link cleared
        prompts.clear();
        if (c.closing) {
            prompts.answer(AnsYes).answer(AnsOK);
            clickIn(w, "cmdEsci");
            QCoreApplication::processEvents();
            ASSERT_TRUE(sub && sub->isVisible()); // the window stays, with what is stored
        } else {
            prompts.answer(AnsOK);
            clickIn(w, "cmdConf");
        }
        ASSERT_EQ(prompts.texts().filter(QStringLiteral("I dati sono stati modificati")), QStringList{StoredChangedText()});
        EXPECT_EQ(prompts.requests().last().title, QStringLiteral("Conti d'Ordine"));
        EXPECT_EQ(stored(), theirs);
        EXPECT_EQ(column(w, frmOrdi::ColIdTa).last(), avalli);
        EXPECT_EQ(column(w, frmOrdi::ColOper).last(), c.closing ? QStringLiteral("+") : QStringLiteral("-"));
        EXPECT_FALSE(column(w, frmOrdi::ColIdTa).first().isEmpty());
        EXPECT_TRUE(w->mode().isEmpty());
    }
    // Saved again on what it shows now, the change is stored.
    w->clsOrdi()->setRow(1);
    clickIn(w, "cmdTass(1)");
    clickIn(w, "cmdConf");
    EXPECT_TRUE(stored().first().startsWith(QStringLiteral("1 900100001 0")));
    EXPECT_EQ(stored().last(), QStringLiteral("2 900200001 %1 +").arg(avalli));
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

TEST_P(OrdiTest, AChartWithoutMemorandumAccounts) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    g_nPdc = QStringLiteral("2");
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(column(w, frmOrdi::ColNume), QStringList{QStringLiteral("1")});
    EXPECT_EQ(column(w, frmOrdi::ColCont), QStringList{QString()});
    w->WritOrdi();
    EXPECT_TRUE(stored(QStringLiteral("2")).isEmpty());
    EXPECT_EQ(w->clsOrdi()->Rows(), 2);
}

TEST_P(OrdiTest, LinkLoadsFromTheMenu) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy(); // also writes both link files
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE sezione = 3"));
    prompts.answer(AnsNo).answer(AnsOK);
    MainForm()->item(QStringLiteral("mnuArchTass_Def"))->trigger();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    EXPECT_EQ(comune().openRecordset(QStringLiteral("SELECT COUNT(*) FROM pdctas")).value(0).toInt(), 222 + 222);
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE sezione = 3"));
    prompts.clear();
    prompts.answer(AnsOK);
    MainForm()->item(QStringLiteral("mnuArchTass_Sav"))->trigger();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Elaborazione terminata.")});
    EXPECT_EQ(comune().openRecordset(QStringLiteral("SELECT COUNT(*) FROM pdctas")).value(0).toInt(), 222 + 222);
    EXPECT_EQ(prompts.unexpected(), 0);
}

// The element's name takes the width of the window: whole on one line in a wide window; in a
// narrow one it wraps between the words it is made of, never inside one.
TEST_P(OrdiTest, TheElementNameTakesTheWindowsWidthAndWrapsBetweenWords) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    MainForm()->resize(1600, 1000);
    frmOrdi* w = openWindow();
    ASSERT_TRUE(w);
    auto* box = w->findChild<controls::NameBox*>(QStringLiteral("txtFlds(5)"));
    ASSERT_NE(box, nullptr);
    const QString name =
        QStringLiteral("ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato");
    ASSERT_EQ(box->name(), name);
    // The lines of the box as they are laid out, without the break marks.
    auto lines = [box] {
        QCoreApplication::processEvents();
        const QTextBlock block = box->document()->firstBlock();
        QStringList out;
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            out << block.text().mid(line.textStart(), line.textLength()).remove(QChar(0x200B));
        }
        return out;
    };
    EXPECT_EQ(lines(), QStringList{name});
    EXPECT_GT(box->width(), MainForm()->width() / 2);

    qobject_cast<QMdiSubWindow*>(w->parentWidget())->resize(600, 600);
    const QStringList narrow = lines();
    ASSERT_GT(narrow.size(), 1);
    EXPECT_EQ(narrow.join(QString()), name);
    for (const QString& line : narrow)
        EXPECT_TRUE(line.at(0).isUpper()) << line.toStdString();
    // Copied, the name is the name.
    box->selectAll();
    box->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), name);
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

// Every arrangement of "&Finestra", in a main window of 700 px or as wide as the screen,
// leaves "Conti d'Ordine" usable among two other windows: its size kept (its buttons whole
// in its window, "&Esci" off the options), or the client area scrolls to what it cannot show.
TEST_P(OrdiTest, EveryArrangementOfTheWindowsLeavesThemUsable) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    frmMain* m = MainForm();
    m->resize(700, 700);
    frmOrdi* w = openWindow();
    ASSERT_NE(w, nullptr);
    m->item(QStringLiteral("mnuArchDeNI"))->trigger();
    m->item(QStringLiteral("mnuArchStamPCEEPostNAbb"))->trigger();
    QMdiArea* mdi = m->mdiArea();
    ASSERT_EQ(mdi->subWindowList().size(), 3);
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    const struct {
        const char* item; // nothing: as the window opened
        int width, height;
    } cases[] = {{nullptr, 700, 700},
                 {"mnuWindowCascade", 700, 700},
                 {"mnuWindowTileVertical", 700, 700},
                 {"mnuWindowTileHorizontal", 700, 700},
                 {"mnuWindowCascade", 1366, 740},
                 {"mnuWindowTileVertical", 1366, 740},
                 {"mnuWindowTileHorizontal", 1366, 740}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item ? c.item : "opened") + " " + std::to_string(c.width));
        m->resize(c.width, c.height);
        QCoreApplication::processEvents();
        if (c.item) m->item(QString::fromLatin1(c.item))->trigger();
        QCoreApplication::processEvents();
        for (const char* name : {"cmdConf", "cmdAnnu", "cmdEsci", "optFlds(0)", "optFlds(1)", "grdOrdi"}) {
            auto* x = w->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(x, nullptr) << name;
            EXPECT_TRUE(wholeIn(x, sub)) << name << " outside its window";
            EXPECT_TRUE(inReach(mdi, x)) << name << " out of reach";
        }
        for (const char* opt : {"optFlds(0)", "optFlds(1)"})
            EXPECT_FALSE(rectIn(w->findChild<QWidget*>(QStringLiteral("cmdEsci")), w)
                             .intersects(rectIn(w->findChild<QWidget*>(QString::fromLatin1(opt)), w)))
                << "Esci over " << opt;
        for (QMdiSubWindow* s : mdi->subWindowList())
            EXPECT_GE(s->height(), s->minimumSizeHint().height()) << s->windowTitle().toStdString();
    }
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsNo, std::nullopt}; };
    mdi->closeAllSubWindows();
}

} // namespace
} // namespace fer::test

namespace fer::test {
namespace {

// Every arrangement of "&Finestra" after the client area was scrolled: the windows start from
// the area's top left corner, and a scroll bar shows only where they go past the area,
// reaching no further than they do; so after a window, and the last one, closed.
TEST_P(OrdiTest, ArrangementsAfterAScrollStartFromTheCornerOfTheArea) {
    FER_USE_SAMPLE(GetParam());
    openYear();
    updateTaxonomy();
    frmMain* m = MainForm();
    m->resize(1366, 740);
    ASSERT_NE(openWindow(), nullptr);
    m->item(QStringLiteral("mnuArchDeNI"))->trigger();
    m->item(QStringLiteral("mnuArchStamPCEEPostNAbb"))->trigger();
    QMdiArea* mdi = m->mdiArea();
    ASSERT_EQ(mdi->subWindowList().size(), 3);
    QScrollBar* h = mdi->horizontalScrollBar();
    QScrollBar* v = mdi->verticalScrollBar();
    // Both scroll bars dragged to their far end, as far as they go.
    auto scrollToEnd = [&] {
        h->triggerAction(QAbstractSlider::SliderToMaximum);
        v->triggerAction(QAbstractSlider::SliderToMaximum);
        QCoreApplication::processEvents();
    };
    auto expectOnlyWhatOverflows = [&] {
        QRect windows;
        for (QMdiSubWindow* s : mdi->subWindowList()) windows |= s->geometry();
        const QSize view = mdi->viewport()->size();
        EXPECT_EQ(windows.topLeft(), QPoint(0, 0));
        EXPECT_EQ(QPoint(h->minimum(), v->minimum()), QPoint(0, 0));
        EXPECT_EQ(QPoint(h->value(), v->value()), QPoint(0, 0));
        EXPECT_EQ(h->maximum(), std::max(0, windows.right() + 1 - view.width()));
        EXPECT_EQ(v->maximum(), std::max(0, windows.bottom() + 1 - view.height()));
        EXPECT_EQ(h->isVisible(), h->maximum() > 0);
        EXPECT_EQ(v->isVisible(), v->maximum() > 0);
    };
    const struct {
        const char* item;
        int width, height;
    } steps[] = {{"mnuWindowTileVertical", 1366, 740},   {"mnuWindowTileHorizontal", 1366, 740},
                 {"mnuWindowTileVertical", 700, 700},    {"mnuWindowTileHorizontal", 700, 700},
                 {"mnuWindowCascade", 700, 700},         {"mnuWindowTileVertical", 700, 700},
                 {"mnuWindowCascade", 1366, 740},        {"mnuWindowTileVertical", 1366, 740}};
    bool scrolled = false;
    for (const auto& c : steps) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.width));
        m->resize(c.width, c.height);
        QCoreApplication::processEvents();
        const QPoint before(h->value(), v->value());
        scrolled = scrolled || !before.isNull();
        m->item(QString::fromLatin1(c.item))->trigger();
        QCoreApplication::processEvents();
        expectOnlyWhatOverflows();
        for (QMdiSubWindow* s : mdi->subWindowList())
            EXPECT_TRUE(reachOf(mdi).contains(s->geometry())) << s->windowTitle().toStdString();
        scrollToEnd();
    }
    EXPECT_TRUE(scrolled) << "no arrangement followed a scroll";
    prompts.onAsk = [](const PromptRequest&) -> std::optional<PromptReply> { return PromptReply{AnsNo, std::nullopt}; };
    // A window closed after a scroll: the others stay where they are, and the scroll bars
    // reach them and no further.
    {
        ASSERT_GT(h->value() + v->value(), 0);
        QList<QMdiSubWindow*> left = mdi->subWindowList();
        left.takeFirst()->close();
        QList<QPoint> places;
        for (QMdiSubWindow* s : left) places << s->pos();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ASSERT_EQ(mdi->subWindowList(), left);
        QRect windows;
        for (int i = 0; i < left.size(); ++i) {
            EXPECT_EQ(left[i]->pos(), places[i]) << left[i]->windowTitle().toStdString();
            windows |= left[i]->geometry();
        }
        const QSize view = mdi->viewport()->size();
        EXPECT_EQ(QPoint(h->value(), v->value()), QPoint(0, 0));
        EXPECT_EQ(QPoint(h->minimum(), v->minimum()), QPoint(std::min(0, windows.left()), std::min(0, windows.top())));
        EXPECT_EQ(h->maximum(), std::max(0, windows.right() + 1 - view.width()));
        EXPECT_EQ(v->maximum(), std::max(0, windows.bottom() + 1 - view.height()));
    }
    // The last window closed after a scroll: no scroll bar is left.
    m->resize(700, 700);
    QCoreApplication::processEvents();
    scrollToEnd();
    ASSERT_GT(h->value() + v->value(), 0);
    mdi->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(mdi->subWindowList().isEmpty());
    EXPECT_EQ(QPoint(h->maximum(), v->maximum()), QPoint(0, 0));
    EXPECT_FALSE(h->isVisible());
    EXPECT_FALSE(v->isVisible());
}

} // namespace
} // namespace fer::test
