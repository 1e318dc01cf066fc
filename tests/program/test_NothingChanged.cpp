// The editing windows whose changes wait for "Con&ferma" and are asked about on closing,
// reached through their menu items as a user does, on the sample company 002's year 2004.
// Conti d'Ordine and the reclassification grids: a cell opened by a double click and left as
// it was (closed with it open, Enter, Esc, a click on another cell), or a double click where
// nothing can be typed, changes nothing: "Con&ferma" stays off and "E&sci" closes the window
// without a question; a real change still asks. The notes workbench records a status left in
// its cell again, also the one it held, and asks; the source choice asks on "&Esci" whatever
// was chosen.
#include "../reclass/RiclWindowFixture.h"

#include "app/Program.h"
#include "chart/frmOrdi.h"
#include "notes_docs/frmNota.h"
#include "reclass/frmRicB.h"
#include "reclass/frmRicC.h"
#include "reclass/frmRicF.h"
#include "reclass/frmRicP.h"

#include <QMdiArea>
#include <QRadioButton>

namespace fer::test {
namespace {

class NothingChanged : public RiclWindowTest {
protected:
    void SetUp() override {
        RiclWindowTest::SetUp();
        RegisterProgram();
    }

public:
    // The window `name` open among the main window's children, or none.
    QWidget* child(const QString& name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QMdiSubWindow* s : main()->mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName() == name && s->isVisible()) return s->widget();
        return nullptr;
    }
    // Where a cell of a grid is, for the mouse.
    static QPoint at(controls::FlexGrid* g, int row, int col) {
        g->ShowCell(row, col);
        return g->cellRect(row, col).center() - g->viewport()->pos();
    }
    // The main window active and the grid focused, as the user's click leaves them.
    void focusOn(QWidget* grid) {
        if (QApplication::activeWindow() != main()) activate();
        grid->setFocus();
        QCoreApplication::processEvents();
    }
    void doubleClick(controls::FlexGrid* g, int row, int col) {
        focusOn(g);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at(g, row, col));
        QCoreApplication::processEvents();
    }
};

// One editing window: how it opens (its grid then holds rows to edit), a cell that can be
// typed into and one without an editor, its cell editor, a real change, its question.
struct EditWindow {
    const char* name;
    std::function<QWidget*(NothingChanged&)> open;
    std::function<QPoint(QWidget*)> cell;  // (row, column) of a cell that can be typed into
    std::function<QPoint(QWidget*)> plain; // a cell where nothing can be typed
    const char* editor;
    std::function<void(NothingChanged&, QWidget*, QPoint)> change;
    const char* question;
};

// Picks the entry of a chooser that starts with `prefix`, as a pick from its list does.
void choose(controls::TDBCombo* c, const char* prefix) {
    if (auto* m = qobject_cast<UnboundListModel*>(c->model())) m->fetchAll();
    for (int r = 0; r < c->model()->rowCount(); ++r) {
        const QString e = c->model()->index(r, 0).data().toString();
        if (e.startsWith(QLatin1String(prefix))) {
            c->setText_(e);
            Q_EMIT c->ItemChange();
            QCoreApplication::processEvents();
            return;
        }
    }
    ADD_FAILURE() << "no entry " << prefix;
}

template <class W>
std::function<QWidget*(NothingChanged&)> opens(const char* menu, std::function<void(W*)> ready = {}) {
    return [menu, ready](NothingChanged& t) -> QWidget* {
        QAction* a = MainForm()->item(QString::fromLatin1(menu));
        a->setEnabled(true);
        a->trigger();
        QCoreApplication::processEvents();
        const QList<W*> found = MainForm()->template findChildren<W*>();
        W* w = found.isEmpty() ? nullptr : found.last();
        if (w && ready) ready(w);
        return w;
    };
}

// An amount typed into a cell of a reclassification grid and confirmed.
void typeAmount(NothingChanged& t, QWidget* w, QPoint cell) {
    auto* g = static_cast<frmRiclGrid*>(w);
    t.focusOn(g->GRDNota);
    g->clsGrid->setRow(cell.x());
    g->clsGrid->setCol(cell.y());
    QTest::keyClicks(g->GRDNota, QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

const EditWindow kWindows[] = {
    {"Conti d'Ordine", opens<frmOrdi>("mnuArchOrdi"), [](QWidget*) { return QPoint(1, frmOrdi::ColCont); },
     [](QWidget*) { return QPoint(1, frmOrdi::ColDesc); }, "txtGrid(0)",
     [](NothingChanged& t, QWidget* w, QPoint) {
         auto* g = w->findChild<controls::FlexGrid*>(QStringLiteral("grdOrdi"));
         t.focusOn(g);
         static_cast<frmOrdi*>(w)->clsOrdi()->setRow(1);
         QTest::keyClick(g, Qt::Key_Delete); // a stored account removed
     },
     "Confermi le modifiche?"},
    {"Riclassificazione Bilancio", opens<frmRicB>("mnuRiclBila"),
     [](QWidget*) { return QPoint(frmRicB::Fixed, frmRicB::ColImp1Att); },
     [](QWidget*) { return QPoint(frmRicB::Fixed, frmRicB::ColConto); }, "txtNota(0)",
     typeAmount, "Confermi le Modifiche?"},
    {"Riclassificazione Conto CEE",
     opens<frmRicC>("mnuRiclBCEE", [](frmRicC* w) { choose(w->TDBPCEE, "A - C II   "); }),
     [](QWidget*) { return QPoint(frmRicC::Fixed, frmRicC::ColImp1Att); },
     [](QWidget*) { return QPoint(frmRicC::Fixed, frmRicC::ColConto); }, "txtNota(0)", typeAmount,
     "Confermi le Modifiche?"},
    {"Riclassificazione Prospetto",
     opens<frmRicP>("mnuRiclProsPadr",
                    [](frmRicP* w) {
                        choose(w->TDBQuad, "06");
                        choose(w->TDBPros, "01");
                    }),
     [](QWidget*) { return QPoint(frmRicP::Fixed, frmRicP::ColSaldoi); },
     [](QWidget*) { return QPoint(frmRicP::Fixed, frmRicP::ColN); }, "txtNota(0)", typeAmount,
     "Confermi le Modifiche?"},
    {"Riclassificazione Prospetto Derivato",
     opens<frmRicF>("mnuRiclProsFigl",
                    [](frmRicF* w) {
                        choose(w->TDBQuad, "06");
                        choose(w->TDBProP, "01");
                        choose(w->TDBProF, "02");
                    }),
     [](QWidget*) { return QPoint(frmRicF::Fixed + 1, frmRicF::ColSaldoi); },
     [](QWidget*) { return QPoint(frmRicF::Fixed + 1, frmRicF::ColRiga); }, "txtNota(0)",
     typeAmount, "Confermi le Modifiche?"},
};

// What the user does on the window and its cell; `typing`: the cell's editor is still open.
struct Gesture {
    const char* name;
    std::function<void(NothingChanged&, controls::FlexGrid*, QWidget* editor, QPoint cell, QPoint plain)> act;
    bool typing;
};

const Gesture kGestures[] = {
    {"a double click, then Esci with the cell open",
     [](NothingChanged& t, controls::FlexGrid* g, QWidget*, QPoint c, QPoint) { t.doubleClick(g, c.x(), c.y()); },
     true},
    {"a double click, Enter",
     [](NothingChanged& t, controls::FlexGrid* g, QWidget* ed, QPoint c, QPoint) {
         t.doubleClick(g, c.x(), c.y());
         QTest::keyClick(ed, Qt::Key_Return);
     },
     false},
    {"a double click, Esc",
     [](NothingChanged& t, controls::FlexGrid* g, QWidget* ed, QPoint c, QPoint) {
         t.doubleClick(g, c.x(), c.y());
         QTest::keyClick(ed, Qt::Key_Escape);
     },
     false},
    {"a double click, a click on another cell",
     [](NothingChanged& t, controls::FlexGrid* g, QWidget*, QPoint c, QPoint plain) {
         t.doubleClick(g, c.x(), c.y());
         QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, NothingChanged::at(g, plain.x(), plain.y()));
         QCoreApplication::processEvents();
     },
     false},
    {"a double click on a cell without an editor",
     [](NothingChanged& t, controls::FlexGrid* g, QWidget*, QPoint, QPoint plain) {
         t.doubleClick(g, plain.x(), plain.y());
     },
     false},
};

TEST_F(NothingChanged, ACellLeftAsItWasClosesWithoutAQuestion) {
    FER_USE_SAMPLE(Backend::SQLite);
    open002();
    // The taxonomy release is current: "Conti d'Ordine" opens at once.
    g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                     "descrizione, ordine, id_padre, operazione) "
                                     "VALUES (990001, ?, 'P', 'O', 'P', 'Attivo', 0, 0, 1)"),
                      {QDate(2011, 1, 4)});
    for (const EditWindow& win : kWindows) {
        for (const Gesture& g : kGestures) {
            SCOPED_TRACE(std::string(win.name) + ": " + g.name);
            prompts.clear();
            QWidget* w = win.open(*this);
            ASSERT_NE(w, nullptr);
            const QString name = w->objectName();
            auto* grid = w->findChild<controls::FlexGrid*>(name == QLatin1String("frmOrdi") ? QStringLiteral("grdOrdi")
                                                                                            : QStringLiteral("GRDNota"));
            auto* editor = w->findChild<QWidget*>(QString::fromLatin1(win.editor));
            ASSERT_NE(grid, nullptr);
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(grid->isEnabled());
            const QPoint cell = win.cell(w);
            ASSERT_GE(cell.x(), 1);
            const QString before = grid->TextMatrix(cell.x(), cell.y());
            auto* conf = w->findChild<QPushButton*>(QStringLiteral("cmdConf"));
            const QPoint plain = win.plain(w);
            ASSERT_GE(plain.x(), 1);
            g.act(*this, grid, editor, cell, plain);
            if (g.typing) {
                EXPECT_TRUE(editor->isVisible());
            } else {
                EXPECT_FALSE(editor->isVisible());
                EXPECT_FALSE(conf->isEnabled());
            }
            EXPECT_EQ(grid->TextMatrix(cell.x(), cell.y()), before);
            w->findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
            EXPECT_EQ(child(name), nullptr) << "the window closed";
            EXPECT_EQ(prompts.texts(), QStringList());
        }
        // A real change asks; No closes the window.
        SCOPED_TRACE(std::string(win.name) + ": a real change");
        prompts.clear();
        prompts.answer(AnsNo);
        QWidget* w = win.open(*this);
        ASSERT_NE(w, nullptr);
        const QString name = w->objectName();
        win.change(*this, w, win.cell(w));
        EXPECT_TRUE(w->findChild<QPushButton*>(QStringLiteral("cmdConf"))->isEnabled());
        w->findChild<QPushButton*>(QStringLiteral("cmdEsci"))->click();
        EXPECT_EQ(prompts.texts(), QStringList{QString::fromUtf8(win.question)});
        EXPECT_EQ(child(name), nullptr) << "the window closed";
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// The year's stored notes statuses and source.
QString storedStatuses() {
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = 2004 AND quadro = 0"));
    return rs.eof() ? QString() : rs.value(0).toString();
}

// The columns of the notes workbench's statuses: tables, comment.
constexpr int kPros = 3, kComm = 4;

// The notes workbench's section whose table status reads `status` (its comment status letting
// it be typed), as (row, column), or (-1, -1).
QPoint sectionWith(frmNota* w, const char* status) {
    for (int r = 1; r < w->GRDNota->Rows(); ++r) {
        const QString pros = w->GRDNota->TextMatrix(r, kPros);
        const QString comm = w->GRDNota->TextMatrix(r, kComm);
        if (pros == QLatin1String(status) &&
            (pros == QLatin1String("NO") || pros.startsWith(u'-') ||
             (comm != QLatin1String("OK") && comm != QLatin1String("WORD"))))
            return QPoint(r, kPros);
    }
    return QPoint(-1, -1);
}

// The notes workbench, "Nota Integrativa > Edita Prospetti/Commenti": a status left in its
// cell is recorded again, also the one the cell held, and waits for "Con&ferma", so that
// closing asks; a status typed and refused gives the cell's status back, recorded the same
// way. Esc, or a double click on a table status "--", records nothing.
TEST_F(NothingChanged, TheNotesWorkbenchRecordsEveryStatusLeftInItsCell) {
    FER_USE_SAMPLE(Backend::SQLite);
    open002();
    const QString stored = storedStatuses();
    ASSERT_FALSE(stored.isEmpty());
    const auto open = opens<frmNota>("mnuNotaEdit");
    const QString question = QStringLiteral("Confermi le Modifiche?");
    // Whether each gesture leaves the status recorded (its editor closed by Enter, a click
    // elsewhere or the closing of the window) and closing asks: Cancel, then No.
    const bool records[] = {true, true, false, true, false};
    static_assert(std::size(records) == std::size(kGestures));
    for (size_t i = 0; i < std::size(kGestures); ++i) {
        const Gesture& g = kGestures[i];
        SCOPED_TRACE(g.name);
        prompts.clear();
        if (records[i]) prompts.answer(AnsCancel).answer(AnsNo);
        auto* w = static_cast<frmNota*>(open(*this));
        ASSERT_NE(w, nullptr);
        const QPoint si = sectionWith(w, "SI"), plain = sectionWith(w, "--");
        ASSERT_GE(si.x(), 1);
        ASSERT_GE(plain.x(), 1);
        g.act(*this, w->GRDNota, w->txtNota0, si, plain);
        if (!g.typing) {
            EXPECT_FALSE(w->txtNota0->isVisible());
            EXPECT_EQ(w->cmdConf->isEnabled(), records[i]);
            ASSERT_EQ(w->Oper, records[i] ? QStringLiteral("M") : QString());
        }
        EXPECT_EQ(w->GRDNota->TextMatrix(si.x(), si.y()), QStringLiteral("SI"));
        w->cmdEsci->click();
        if (records[i]) {
            ASSERT_EQ(child(QStringLiteral("frmNota")), w) << "Cancel keeps the window";
            EXPECT_FALSE(w->txtNota0->isVisible());
            EXPECT_EQ(w->GRDNota->TextMatrix(si.x(), si.y()), QStringLiteral("SI"));
            w->cmdEsci->click();
        }
        EXPECT_EQ(child(QStringLiteral("frmNota")), nullptr) << "the window closed";
        EXPECT_EQ(prompts.texts(), records[i] ? (QStringList{question, question}) : QStringList());
        ASSERT_EQ(prompts.pending(), 0);
    }

    EXPECT_EQ(storedStatuses(), stored);

    // A section without tables marked "NO" and confirmed; then "X" typed over its "NO" and
    // the cell left: "NO" is given back and recorded.
    prompts.clear();
    auto* w = static_cast<frmNota*>(open(*this));
    ASSERT_NE(w, nullptr);
    const QPoint no = sectionWith(w, "SI");
    g_cnDitt->execute(QStringLiteral("DELETE FROM notaimp WHERE anno = 2004 AND quadro = ?"), {no.x()});
    const auto typeOver = [&](const char* text) {
        focusOn(w->GRDNota);
        w->clsGrid->setRow(no.x());
        w->clsGrid->setCol(no.y());
        QTest::keyClicks(w->GRDNota, QString::fromLatin1(text));
        ASSERT_TRUE(w->txtNota0->isVisible());
        w->clsGrid->setCol(kComm); // leaving the cell
        EXPECT_FALSE(w->txtNota0->isVisible());
    };
    typeOver("n");
    EXPECT_EQ(w->GRDNota->TextMatrix(no.x(), no.y()), QStringLiteral("NO"));
    w->cmdConf->click();
    EXPECT_TRUE(w->Oper.isEmpty());
    const QString confirmed = storedStatuses();
    EXPECT_EQ(confirmed.mid(no.x() - 1, 1), QStringLiteral("N"));
    typeOver("x");
    EXPECT_EQ(w->GRDNota->TextMatrix(no.x(), no.y()), QStringLiteral("NO"));
    ASSERT_EQ(w->Oper, QStringLiteral("M"));
    EXPECT_TRUE(w->cmdConf->isEnabled());
    EXPECT_TRUE(w->cmdAnnu->isEnabled());
    // Yes stores the statuses, as they were.
    prompts.answer(AnsYes);
    w->cmdEsci->click();
    EXPECT_EQ(child(QStringLiteral("frmNota")), nullptr) << "the window closed";
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], question);
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Nota integrativa."));
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Question);
    EXPECT_EQ(storedStatuses(), confirmed);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// "File > Tipo Riclassificazione" (an item the program keeps hidden, shown here): "&Esci"
// asks whatever was chosen, also with the source it opened with; Cancel stays, Yes takes the
// choice, No leaves the source as it was. The source is stored with the year's statuses.
TEST_F(NothingChanged, TheSourceChoiceAsksOnEsciWhateverWasChosen) {
    FER_USE_SAMPLE(Backend::SQLite);
    open002();
    main()->item(QStringLiteral("mnuFilefRic"))->setVisible(true);
    const QString question = QStringLiteral("Confermi le Modifiche?");
    const struct {
        const char* name;
        const char* choose; // the option clicked, or none
        QList<MsgAnswer> answers;
        const char* source;
    } cases[] = {
        {"nothing chosen, Cancel, Yes", nullptr, {AnsCancel, AnsYes}, "W"},
        {"nothing chosen, No", nullptr, {AnsNo}, "W"},
        {"Windows chosen again, No", "optfRic(0)", {AnsNo}, "W"},
        {"Unix chosen, No", "optfRic(1)", {AnsNo}, "W"},
        {"Unix chosen, Yes", "optfRic(1)", {AnsYes}, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        for (MsgAnswer a : c.answers) prompts.answer(a);
        ModalDriver driver;
        driver.then([&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Ferlano: Imposta Riclassificazione."));
            EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("optfRic(0)"))->isChecked());
            auto* conf = d->findChild<QPushButton*>(QStringLiteral("cmdConf"));
            EXPECT_TRUE(conf->isEnabled());
            if (c.choose) d->findChild<QRadioButton*>(QString::fromLatin1(c.choose))->click();
            for (qsizetype i = 0; i < c.answers.size() && d->isVisible(); ++i)
                click(d, QStringLiteral("cmdEsci"));
            if (d->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                d->reject();
            }
        });
        main()->item(QStringLiteral("mnuFilefRic"))->trigger();
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmfRic")});
        ASSERT_EQ(prompts.texts(), QStringList(c.answers.size(), question));
        for (const PromptRequest& r : prompts.requests()) {
            EXPECT_EQ(r.title, QStringLiteral("Ferlano: Nota integrativa."));
            EXPECT_EQ(r.buttons, MsgButtons::YesNoCancel);
            EXPECT_EQ(r.icon, MsgIcon::Question);
        }
        ASSERT_EQ(prompts.pending(), 0);
        EXPECT_EQ(g_fRic, QString::fromLatin1(c.source));
        EXPECT_EQ(storedStatuses().mid(59, 1), QString::fromLatin1(c.source));
        if (g_fRic != QLatin1String("W")) break; // the rest is asked with Windows given
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

} // namespace
} // namespace fer::test
