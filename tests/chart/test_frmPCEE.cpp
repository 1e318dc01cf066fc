// The CEE chart archive with its taxonomy link panel, on both engines, opened from the
// four menu items of the main window: captions, display, the key checks of a new item,
// its number, the change, the delete and its refusals, and the link of each release.
#include "ArchiveFixture.h"

#include "chart/frmPCEE.h"
#include "chart/frmTass.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace fer::test {
namespace {

// A table of arguments and expected texts, run without a window or database. The year picks the
// wording (2003 gives Pre-Riforma, 9999 Post-Riforma) and "A" adds Abbreviato. With form "2" the
// caption leaves the reform out while the menu item still carries Pre or Post, so two print
// variants can share a caption and only the item name tells them apart.
TEST(PCEEVariants, CaptionsAndMenuItems) {
    struct Case {
        const char* form;
        int anno;
        const char *fAbb, *caption, *item;
    } cases[] = {
        {"1", 2003, "O", "Ferlano: Piano dei Conti CEE Pre-Riforma.", "mnuArchPCEEPreNAbb"},
        {"1", 2003, "A", "Ferlano: Piano dei Conti CEE Pre-Riforma Abbreviato.", "mnuArchPCEEPreAbbr"},
        {"1", 9999, "O", "Ferlano: Piano dei Conti CEE Post-Riforma.", "mnuArchPCEEPostNAbb"},
        {"1", 9999, "A", "Ferlano: Piano dei Conti CEE Post-Riforma Abbreviato.", "mnuArchPCEEPostAbbr"},
        {"2", 9999, "A", "Ferlano: Stampa Piano dei Conti CEE Abbreviato.", "mnuArchStamPCEEPostAbbr"},
        {"2", 2003, "O", "Ferlano: Stampa Piano dei Conti CEE.", "mnuArchStamPCEEPreNAbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(PCEECaption(QString::fromLatin1(c.form), c.anno, QString::fromLatin1(c.fAbb)), QString::fromUtf8(c.caption));
        EXPECT_EQ(PCEEMenuItem(QString::fromLatin1(c.form), c.anno, QString::fromLatin1(c.fAbb)), QString::fromLatin1(c.item));
    }
}

// The section gives the kind: "3" is E, while "1", "2" and an empty section are P. The form then
// depends on all three values: an "O" variant stays O, an "A" variant gives S only for forma "C"
// with kind P, and the remaining "A" rows give A. So "A", "C", "1" ends in S but "A", "C", "3" in
// A.
TEST(PCEEVariants, ArgumentsOfThePicker) {
    struct Case {
        const char *fAbb, *forma, *section, *kind, *form;
    } cases[] = {
        {"O", "C", "1", "P", "O"}, {"O", "O", "3", "E", "O"}, {"A", "C", "1", "P", "S"}, {"A", "C", "2", "P", "S"},
        {"A", "C", "3", "E", "A"}, {"A", "A", "1", "P", "A"}, {"A", "", "", "P", "A"},
    };
    for (const Case& c : cases) {
        // The first operand has to be a std::string, since two char pointers can't be added. The
        // trace of the fifth row reads "AC3".
        SCOPED_TRACE(std::string(c.fAbb) + c.forma + c.section);
        // The kind is worked out first because PickerForm takes it as an argument; a wrong kind
        // would therefore show up in both checks.
        const QString kind = PickerKind(QString::fromLatin1(c.section));
        EXPECT_EQ(kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(PickerForm(QString::fromLatin1(c.fAbb), QString::fromLatin1(c.forma), kind), QString::fromLatin1(c.form));
    }
}

// The key as the window says it and the chart's print lists it: from the texts typed down to
// a level, or from a stored key.
TEST(PCEEVariants, TheKeyAsText) {
    // The section number comes out as a letter: 1 is A, 2 is P, 3 is E, and 0 gives no letter at
    // all. Texts are trimmed and blank ones leave no gap, so a blank titolo with " 10 " under
    // section 3 reads "E 10".
    EXPECT_EQ(PCEEKeyText(2, QStringLiteral("B"), QStringLiteral("IX")), QStringLiteral("P B IX"));
    EXPECT_EQ(PCEEKeyText(1, QStringLiteral("C")), QStringLiteral("A C"));
    EXPECT_EQ(PCEEKeyText(3, QStringLiteral(" "), QString(), QStringLiteral(" 10 ")), QStringLiteral("E 10"));
    EXPECT_EQ(PCEEKeyText(0, QStringLiteral("B"), QStringLiteral("IIII")), QStringLiteral("B IIII")) << "as typed";
    // From a stored key the numbers are turned back into what the user types: sotto_titolo 3
    // becomes III and sub_progressivo 4 becomes d.
    CeeKey k;
    k.sezione = 1;
    k.titolo = QStringLiteral("B");
    k.sotto_titolo = 3;
    k.progressivo = 2;
    k.prog_label = QStringLiteral("2");
    k.sub_progressivo = 4;
    EXPECT_EQ(PCEEKeyText(k), QStringLiteral("A B III 2 d"));
    // A zero level or an empty label adds nothing to the text. progressivo is still 2 here, yet
    // the key ends at the titolo.
    k.sub_progressivo = 0;
    k.prog_label.clear();
    k.sotto_titolo = 0;
    EXPECT_EQ(PCEEKeyText(k), QStringLiteral("A B"));
}

class PCEETest : public ArchiveTest {
protected:
    // Returns false when the archives can't be started, and the tests then skip instead of
    // failing. Element 900 "Attivo" of release 2011-01-04 is the one the seeded links of that
    // release point to.
    bool startChart() {
        if (!start()) return false;
        // the current taxonomy release is there: the guard lets the commands go on
        tasson(900, "2011-01-04", "P", "O", "P", "Attivo", 0);
        return true;
    }
    // The window's factory is taken out first and the base fixture's own teardown runs last, the
    // reverse of the order of setting up.
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmPCEE);
        ArchiveTest::TearDown();
    }
    // Adds one taxonomy element. A parent of 0 puts it at the top of the tree; giving another
    // element's id hangs it below that one, as 902 under 900 in the link tests. The text
    // operazione of a link is another column: here it is fixed to 1.
    void tasson(int id, const char* release, const char* kind, const char* form, const char* conto, const char* name,
                int parent) {
        g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, "
                                         "tipo_conto, descrizione, ordine, id_padre, operazione) "
                                         "VALUES (?, ?, ?, ?, ?, ?, 0, ?, 1)"),
                          {id, QDate::fromString(QString::fromLatin1(release), Qt::ISODate), QString::fromLatin1(kind),
                           QString::fromLatin1(form), QString::fromLatin1(conto), QString::fromLatin1(name), parent});
    }
    // Adds one chart item directly in the table, past the window's checks. Levels not used are 0,
    // with an empty label for the progressivo. The fixed user 'seed' and sub_totale 'N' matter to
    // the tests: a save by the window is recognised by the user 'tester' in their place.
    void item(int sez, const char* tit, int sotto, int prog, const char* label, int sub, const char* desc,
              int anno = 9999, const char* fAbb = "O") {
        g_cnComu->execute(QStringLiteral("INSERT INTO pdccee (anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, "
                                         "prog_label, sub_progressivo, descrizione, sub_totale, utente) "
                                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'N', 'seed')"),
                          {anno, QString::fromLatin1(fAbb), sez, QString::fromLatin1(tit), sotto, prog,
                           QString::fromLatin1(label), sub, QString::fromUtf8(desc)});
    }
    // Ties a chart key to a taxonomy element for one release. The variant is fixed to 9999 and
    // 'O', so links can be seeded only for the post-reform ordinary chart. The row holds the
    // item's key and not its codice, which is why two items with the same key share one link.
    void link(const char* release, int sez, const char* tit, int sotto, int prog, int sub, int id, const char* op) {
        g_cnComu->execute(QStringLiteral("INSERT INTO pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
                                         "sotto_titolo, progressivo, sub_progressivo, id_tasson, operazione) "
                                         "VALUES (?, 9999, 'O', ?, ?, ?, ?, ?, ?, ?)"),
                          {QDate::fromString(QString::fromLatin1(release), Qt::ISODate), sez, QString::fromLatin1(tit),
                           sotto, prog, sub, id, QString::fromLatin1(op)});
    }
    // A small post-reform ordinary chart: Passivo B with sotto_titolo IV and its progressivi
    // 1 to 7, the first with the sub_progressivo b; Conto Economico A.
    void seedChart() {
        // The chart has 11 items: titolo B, its sotto_titolo IV, seven progressivi, one
        // sub_progressivo and titolo A of section 3. The tests count on this number and on the
        // order by key.
        item(2, "B", 0, 0, "", 0, "FONDI PER RISCHI");
        item(2, "B", 4, 0, "", 0, "ALTRI FONDI");
        // The QByteArray holding the label lives until the end of the whole call, and item()
        // copies the text into a QString, so the pointer stays valid as long as it is used.
        for (int p = 1; p <= 7; ++p) item(2, "B", 4, p, QByteArray::number(p).constData(), 0, "FONDO");
        // Inserted after progressivo 7 but shown fourth, right after its own progressivo 1: the
        // window orders by key and not by order of insertion.
        item(2, "B", 4, 1, "1", 2, "QUOTA B");
        item(3, "A", 0, 0, "", 0, "VALORE DELLA PRODUZIONE");
    }
    // A function that returns a value can't use ASSERT, so a missing window is only recorded here.
    // A test that must stop at that point asserts on the pointer again.
    frmPCEE* open(const char* menuItem = "mnuArchPCEEPostNAbb") {
        frmPCEE* w = openFrom<frmPCEE>(menuItem);
        EXPECT_NE(w, nullptr);
        return w;
    }
    static QString caption(frmPCEE* w) { return w->findChild<QLabel*>(QStringLiteral("lblBarc"))->text(); }
    // The buttons are told apart by index: 1 and 2 are checked for sections 2 and 3, 3 and 4 stand
    // for sub_totale 'S' and 'N', 5 and 6 for a link with "-" and "+". Button 0 belongs to the
    // section group too.
    static QRadioButton* opt(frmPCEE* w, int i) { return w->findChild<QRadioButton*>(QStringLiteral("optFlds(%1)").arg(i)); }
    // Counts over the whole table, all variants included, so the condition has to name anno and
    // abbreviato where the variant matters. The condition "1 = 1" counts every item.
    int stored(const QString& where, const QVariantList& bound = {}) {
        return count(QStringLiteral("SELECT COUNT(*) FROM pdccee WHERE ") + where, bound);
    }
    // Gives the element id and the sign run together, such as "900+", or "none" without a row, so
    // that one comparison covers presence, element and sign. A link stored with an empty sign
    // reads "900".
    QString linkOf(const char* release, int sez, const char* tit, int sotto, int prog, int sub) {
        db::Recordset rs = g_cnComu->openRecordset(
            QStringLiteral("SELECT id_tasson, operazione FROM pdctas WHERE data_rilascio = ? AND sezione = ? AND titolo = ? "
                           "AND sotto_titolo = ? AND progressivo = ? AND sub_progressivo = ?"),
            {QDate::fromString(QString::fromLatin1(release), Qt::ISODate), sez, QString::fromLatin1(tit), sotto, prog, sub});
        if (rs.eof()) return QStringLiteral("none");
        return rs.value(0).toString() + rs.value(1).toString();
    }
};

// Each TEST_P below runs once on SQLite and once on PostgreSQL; an engine that can't be started
// leads to a skip of its runs.
INSTANTIATE_TEST_SUITE_P(Archivi, PCEETest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(PCEETest, AVariantWithoutItems) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    item(2, "B", 0, 0, "", 0, "ALTRO VARIANTE", 2003); // another variant's item is not shown
    frmPCEE* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Piano dei Conti CEE Post-Riforma."));
    EXPECT_EQ(caption(w), QStringLiteral("Nessun record corrente"));
    // One digit for each navigation button in the order first, previous, next, last, 1 meaning
    // enabled. With no items all four are off; on the last of several the string is "1100".
    EXPECT_EQ(navStates(w->form()), "0000");
    EXPECT_FALSE(btn(w, "cmdCanc")->isEnabled());
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("cmdTass(0)"))->isEnabled());
    EXPECT_FALSE(opt(w, 6)->isEnabled());
    EXPECT_FALSE(box(w, 4)->isVisible());
    // While the window is open its own menu item is off, so the same variant can't be opened a
    // second time, and the other variants stay available. Closing the window turns the item on
    // again.
    EXPECT_FALSE(MainForm()->item(QStringLiteral("mnuArchPCEEPostNAbb"))->isEnabled());
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchPCEEPreNAbb"))->isEnabled());
    w->close();
    EXPECT_TRUE(MainForm()->item(QStringLiteral("mnuArchPCEEPostNAbb"))->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0);
}

// "Esci" closes the child window whole, frame and all, and its menu item comes back; the
// notes titles share the record form. Each child window carries the program's icon.
TEST_P(PCEETest, EsciClosesTheWholeChildWindow) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    struct Case {
        const char *menu, *button;
    } cases[] = {{"mnuArchPCEEPostNAbb", "cmdEsci(0)"}, {"mnuArchPCEEPreAbbr", "cmdEsci(0)"},
                 {"mnuArchStamPCEEPostAbbr", "cmdEsci(1)"}, {"mnuArchDeNI", "cmdEsci(0)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // Opened as a plain QWidget because the last case is a window of another type than
        // frmPCEE.
        QWidget* w = openFrom<QWidget>(c.menu);
        ASSERT_NE(w, nullptr);
        // The child window carries the program's icon.
        ASSERT_FALSE(QApplication::windowIcon().isNull());
        // windowIcon() returns a copy, so the icons are compared by cache key. Two null icons
        // would have equal keys too, which is why the program's icon is first asserted not to be
        // null.
        EXPECT_EQ(w->parentWidget()->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        press(w, c.button);
        // The pending events run before the check. It then looks at the frames in the MDI area and
        // not at the inner widget, since closing only the inner one would leave an empty frame on
        // show.
        QCoreApplication::processEvents();
        for (QMdiSubWindow* sub : MainForm()->mdiArea()->subWindowList()) EXPECT_FALSE(sub->isVisible());
        EXPECT_TRUE(MainForm()->item(QString::fromLatin1(c.menu))->isEnabled());
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// In a wide window the captions are whole and a long description reaches the right edge
// whole; the boxes never overlap their captions.
TEST_P(PCEETest, CaptionsAndDescriptionsShowWhole) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    item(1, "A", 0, 0, "", 0, "Crediti verso soci per versamenti ancora dovuti, con separata indicazione della parte gia richiamata");
    MainForm()->resize(1300, 800);
    MainForm()->show();
    frmPCEE* w = open();
    ASSERT_NE(w, nullptr);
    // The parent widget is the MDI frame. Maximizing the frame is what gives the form its width,
    // and the events must run afterwards so that the layout has its final sizes when they are
    // measured.
    w->parentWidget()->showMaximized();
    QApplication::processEvents();
    for (int i : {3, 4, 5, 6, 8}) {
        const QLabel* c = w->findChild<QLabel*>(QStringLiteral("lblLabels(%1)").arg(i));
        ASSERT_NE(c, nullptr) << i;
        // A label narrower than the advance of its text would cut the caption, in whatever font
        // the desktop uses. Measuring with the label's own font keeps the check free of fixed
        // pixel widths.
        EXPECT_GE(c->width(), c->fontMetrics().horizontalAdvance(c->text())) << c->text().toStdString();
        EXPECT_LE(c->geometry().right(), box(w, 0)->x()) << c->text().toStdString();
    }
    const QLabel* desc = w->findChild<QLabel*>(QStringLiteral("lblFlds(0)"));
    // contentsRect leaves out the label's frame and margins, so only the room in which the text is
    // really drawn counts.
    EXPECT_GE(desc->contentsRect().width(), desc->fontMetrics().horizontalAdvance(desc->text()));
    EXPECT_LE(desc->geometry().right(), desc->parentWidget()->width());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// In a main window of 686 px a description longer than its box shows from its beginning,
// on the item the window opens at and on the next one. The descriptions are longer than the
// box in any font the desktop may draw them with (each about twice the box in a narrow one).
TEST_P(PCEETest, ALongDescriptionShowsFromItsBeginning) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    item(1, "A", 0, 0, "", 0,
         "Crediti verso soci per versamenti ancora dovuti, con separata indicazione della parte gia richiamata e "
         "di quella ancora da richiamare, esposti al valore nominale");
    item(1, "B", 0, 0, "", 0,
         "Immobilizzazioni, con separata indicazione di quelle concesse in locazione finanziaria, esposte al costo "
         "di acquisto o di produzione al netto degli ammortamenti");
    // The size is set before the window opens, so that the first item is already displayed in the
    // narrow layout.
    MainForm()->resize(686, 600);
    MainForm()->show();
    frmPCEE* w = open();
    ASSERT_NE(w, nullptr);
    QApplication::processEvents();
    for (const char* titolo : {"A", "B"}) {
        SCOPED_TRACE(titolo);
        controls::edtCampo* desc = box(w, 4);
        EXPECT_EQ(box(w, 0)->Text(), QString::fromLatin1(titolo));
        // A precondition of the next check: were the text to fit into the box, its head would be
        // in view in any case and the check would prove nothing.
        ASSERT_GT(desc->fontMetrics().horizontalAdvance(desc->text()), desc->width());
        // At the box's left edge, the text's first characters: its head in view.
        EXPECT_LE(desc->cursorPositionAt(QPoint(desc->contentsRect().left() + 4, desc->height() / 2)), 1);
        // Button 2 moves to the next item, so the second round checks a text put in by navigation,
        // not by the opening of the window.
        navClick(w->form(), 2);
        QApplication::processEvents();
    }
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, ItemsAreShownWithTheirParentsDescriptions) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    EXPECT_EQ(caption(w), QStringLiteral("Record 1 di 11"));
    EXPECT_TRUE(opt(w, 1)->isChecked());
    EXPECT_EQ(box(w, 0)->Text(), QStringLiteral("B"));
    // The labels carry the descriptions of the upper levels and box 4 that of the item itself. On
    // a titolo the two texts are the same, and the label for the sotto_titolo stays hidden as
    // there is none.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblFlds(0)"))->text(), QStringLiteral("FONDI PER RISCHI"));
    EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("lblFlds(1)"))->isVisible());
    EXPECT_EQ(box(w, 4)->Text(), QStringLiteral("FONDI PER RISCHI"));
    navClick(f, 2);
    // The stored number is shown as the user types it: sotto_titolo 4 as IV here and
    // sub_progressivo 2 as b two items further on.
    EXPECT_EQ(box(w, 1)->Text(), QStringLiteral("IV"));
    navClick(f, 2); // progressivo 1, then its sub_progressivo b
    EXPECT_TRUE(w->findChild<QWidget*>(QStringLiteral("fmeFlds(1)"))->isVisible());
    EXPECT_TRUE(opt(w, 4)->isChecked());
    navClick(f, 2);
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("b"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblFlds(1)"))->text(), QStringLiteral("ALTRI FONDI"));
    EXPECT_EQ(caption(w), QStringLiteral("Record 4 di 11"));
    navClick(f, 3);
    EXPECT_EQ(caption(w), QStringLiteral("Record 11 di 11"));
    EXPECT_TRUE(opt(w, 2)->isChecked());
    EXPECT_EQ(navStates(f), "1100");
    // An empty mode means that an item is merely being looked at; "I" stands for a new item, "M"
    // for a change and "S" for printing. The key boxes are disabled while looking.
    EXPECT_EQ(f.mode(), QString());
    EXPECT_FALSE(box(w, 0)->isEnabled());
    EXPECT_EQ(prompts.requests().size(), 0);
}

TEST_P(PCEETest, ANewSottoTitoloAsTheUserEntersIt) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    press(w, "cmdInse");
    EXPECT_EQ(caption(w), QStringLiteral("Inserimento nuovo conto"));
    EXPECT_EQ(f.mode(), QStringLiteral("I"));
    EXPECT_EQ(navStates(f), "0000");
    opt(w, 1)->click(); // Passivo
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("B")));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblFlds(0)"))->text(), QStringLiteral("FONDI PER RISCHI"));
    // Answers are queued before the action that raises the question, because the action returns
    // only after its message has been answered.
    prompts.answer(AnsOK);
    // typeAndLeave returns false when the check refuses the text and the user can't leave the box.
    // XIII is refused outright, while IX is a valid number that merely isn't in the chart and so
    // leads to a question.
    EXPECT_FALSE(typeAndLeave(w, 1, QStringLiteral("XIII")));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Sotto Titolo P B XIII errato!"));
    prompts.answer(AnsYes);
    EXPECT_TRUE(typeAndLeave(w, 1, QStringLiteral("IX")));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Il Sotto Titolo 'P B IX' non è stato trovato.\r\nVuoi Inserirlo?"));
    EXPECT_EQ(prompts.requests().last().title, QStringLiteral("Ferlano: Piano dei Conti CEE Post-Riforma."));
    // Accepting the new sotto_titolo settles the level of the item: the key boxes above and below
    // are closed and the description opens.
    EXPECT_FALSE(box(w, 0)->isEnabled());
    EXPECT_FALSE(box(w, 3)->isEnabled());
    EXPECT_TRUE(box(w, 4)->isVisible());
    // an empty description is refused and what was typed stays
    prompts.answer(AnsOK);
    press(w, "cmdConf");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("La descrizione è obbligatoria!"));
    EXPECT_EQ(prompts.requests().last().title, QStringLiteral("Ferlano: Aggiornamento Conto CEE."));
    EXPECT_EQ(box(w, 1)->Text(), QStringLiteral("IX"));
    box(w, 4)->setText(QStringLiteral("NUOVO SOTTO TITOLO"));
    press(w, "cmdConf");
    // IX is stored as 9, the lower levels as 0 with an empty label, and the user is the one at
    // work and not 'seed'.
    EXPECT_EQ(stored(QStringLiteral("anno = 9999 AND abbreviato = 'O' AND sezione = 2 AND titolo = 'B' AND sotto_titolo = 9 "
                                    "AND progressivo = 0 AND prog_label = '' AND sub_progressivo = 0 AND sub_totale = 'N' "
                                    "AND utente = 'tester'")),
              1);
    // After an insert the window holds the new item alone, not the whole chart of 12, and so no
    // navigation button is on.
    EXPECT_EQ(caption(w), QStringLiteral("Record 1 di 1"));
    EXPECT_EQ(navStates(f), "0000");
    EXPECT_EQ(f.rowKey(), count(QStringLiteral("SELECT MAX(codice) FROM pdccee")));
    // the same key again
    press(w, "cmdInse");
    opt(w, 1)->click();
    // setText skips the check made on leaving a box, so the duplicate key gets as far as the save,
    // which has to refuse it by itself. The mode stays "I" and the user can go on with the entry.
    box(w, 0)->setText(QStringLiteral("B"));
    box(w, 1)->setText(QStringLiteral("IX"));
    box(w, 4)->setText(QStringLiteral("DOPPIO"));
    prompts.answer(AnsOK);
    press(w, "cmdConf");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Conto già inserito!"));
    EXPECT_EQ(f.mode(), QStringLiteral("I"));
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// An archive made when the item key had a plain index keeps opening with an item it holds
// twice: both are shown, the key typed again is refused, and deleting one of the two leaves
// the item's link to the other.
TEST_P(PCEETest, AnArchiveThatHoldsAnItemTwiceKeepsOpening) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    // The index is replaced by one that isn't unique, before any item is seeded; otherwise the
    // second item with key B IV 7 could not be stored.
    g_cnComu->execute(QStringLiteral("DROP INDEX pdccee_voce"));
    g_cnComu->execute(QStringLiteral("CREATE INDEX pdccee_voce ON pdccee (anno, abbreviato, sezione, titolo, "
                                     "sotto_titolo, progressivo, sub_progressivo)"));
    seedChart();
    item(2, "B", 4, 7, "7", 0, "FONDO BIS");
    link("2011-01-04", 2, "B", 4, 7, 0, 900, "+");
    frmPCEE* w = open();
    RecordForm& f = w->form();
    EXPECT_EQ(caption(w), QStringLiteral("Record 1 di 12"));
    // From the last item, number 12, two steps back lead to number 10, the first of the twins; the
    // next step shows number 11, the second.
    navClick(f, 3);
    navClick(f, 1);
    navClick(f, 1);
    const QString first = box(w, 4)->Text();
    navClick(f, 2);
    EXPECT_EQ(QStringList({first, box(w, 4)->Text()}).join(u'+'), QStringLiteral("FONDO+FONDO BIS"));
    EXPECT_EQ(box(w, 2)->Text(), QStringLiteral("7"));
    // the key again
    press(w, "cmdInse");
    opt(w, 1)->click();
    box(w, 0)->setText(QStringLiteral("B"));
    box(w, 1)->setText(QStringLiteral("IV"));
    box(w, 2)->setText(QStringLiteral("7"));
    box(w, 4)->setText(QStringLiteral("TERZO"));
    prompts.answer(AnsOK);
    press(w, "cmdConf");
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Conto già inserito!"));
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 4 AND progressivo = 7")), 2);
    // one of the two goes; the link stays with the other
    press(w, "cmdAnnu");
    // One step back from the end is the second twin. Its delete must spare the link, because the
    // link is found by the key that the other twin still has.
    navClick(f, 3);
    navClick(f, 1);
    prompts.answer(AnsYes);
    press(w, "cmdCanc");
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 4 AND progressivo = 7")), 1);
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 4, 7, 0), QStringLiteral("900+"));
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// The display of an item lets the user's pending clicks run: "&Nuovo" clicked while the next
// item is being shown starts the new item once it is shown, and the item typed is inserted;
// the item shown keeps its description.
TEST_P(PCEETest, NuovoClickedWhileAnItemIsShownStartsANewItem) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    // A timer of 0 ms puts the click in the event queue, where it waits until the display of the
    // next item lets events run. Having w as context drops the click if the window is gone by
    // then.
    QTimer::singleShot(0, w, [w] { btn(w, "cmdInse")->click(); });
    navClick(f, 2); // the display of the second item runs the click
    QCoreApplication::processEvents();
    EXPECT_EQ(f.mode(), QStringLiteral("I"));
    EXPECT_EQ(caption(w), QStringLiteral("Inserimento nuovo conto"));
    EXPECT_FALSE(btn(w, "cmdInse")->isEnabled());
    opt(w, 1)->click();
    EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("B")));
    prompts.answer(AnsYes);
    EXPECT_TRUE(typeAndLeave(w, 1, QStringLiteral("IX")));
    box(w, 4)->setText(QStringLiteral("NUOVO SOTTO TITOLO"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 9 AND descrizione = 'NUOVO SOTTO TITOLO'")), 1);
    // The item that was being shown must come through unchanged: neither the emptied boxes nor the
    // text typed for the new item may reach its row.
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 4 AND progressivo = 0 AND descrizione = 'ALTRI FONDI'")), 1);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, NumbersOfNewProgressiviAndSubProgressivi) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    item(2, "B", 5, 0, "", 0, "VUOTO");
    frmPCEE* w = open();
    // Enters one item the way a user does. An unknown label asks a question and so does a new
    // sub_progressivo, so an answer is queued just for those. An empty sub means the item stops at
    // the progressivo, and the empty mode at the end shows that the save went through.
    const auto enter = [&](const char* sotto, const char* label, const char* sub, bool newLabel) {
        press(w, "cmdInse");
        opt(w, 1)->click();
        EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("B")));
        EXPECT_TRUE(typeAndLeave(w, 1, QString::fromLatin1(sotto)));
        if (newLabel) prompts.answer(AnsYes);
        EXPECT_TRUE(typeAndLeave(w, 2, QString::fromLatin1(label)));
        if (*sub) {
            prompts.answer(AnsYes);
            EXPECT_TRUE(typeAndLeave(w, 3, QString::fromLatin1(sub)));
        }
        box(w, 4)->setText(QStringLiteral("NUOVO"));
        press(w, "cmdConf");
        EXPECT_EQ(w->form().mode(), QString());
    };
    enter("IV", "8", "", true); // under progressivi 1 to 7
    // The number follows the highest one under the sotto_titolo: after 1 to 7 comes 8.
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 4 AND prog_label = '8' AND progressivo = 8")), 1);
    // The label 3 exists already, so the item takes over its progressivo 3 and no question about
    // the label comes up; the letter c gives sub_progressivo 3.
    enter("IV", "3", "c", false); // under the label 3: its progressivo
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 4 AND progressivo = 3 AND sub_progressivo = 3")), 1);
    enter("V", "1", "", true); // the first under a sotto_titolo without any
    EXPECT_EQ(stored(QStringLiteral("sotto_titolo = 5 AND prog_label = '1' AND progressivo = 1")), 1);
    // an existing sub_progressivo is refused
    press(w, "cmdInse");
    opt(w, 1)->click();
    EXPECT_TRUE(typeAndLeave(w, 0, QStringLiteral("B")));
    EXPECT_TRUE(typeAndLeave(w, 1, QStringLiteral("IV")));
    EXPECT_TRUE(typeAndLeave(w, 2, QStringLiteral("1")));
    prompts.answer(AnsOK);
    EXPECT_FALSE(typeAndLeave(w, 3, QStringLiteral("b")));
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Il Sub Progressivo 'P B IV 1 b' è stato già inserito."));
    // choosing another section empties what was typed
    box(w, 3)->setText(QStringLiteral("z"));
    // The keys typed belong to the section chosen before, so they are cleared, even the z that was
    // set without leaving the box.
    opt(w, 0)->click();
    EXPECT_TRUE(box(w, 0)->Text().isEmpty());
    EXPECT_TRUE(box(w, 1)->Text().isEmpty());
    EXPECT_TRUE(box(w, 3)->Text().isEmpty());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, AChangeWritesDescriptionSubTotalAndUserOnly) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    navClick(f, 2);
    navClick(f, 2); // progressivo 1
    // The click on a button alone is enough to turn looking into changing; the description needn't
    // be touched.
    opt(w, 3)->click(); // "&Si"
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    // The description shown over the item's title takes the user's click.
    EXPECT_EQ(box(w, 4)->parentWidget()->childAt(box(w, 4)->geometry().center()), box(w, 4));
    box(w, 4)->setText(QStringLiteral("FONDO RINOMINATO"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(QStringLiteral("sezione = 2 AND titolo = 'B' AND sotto_titolo = 4 AND progressivo = 1 "
                                    "AND sub_progressivo = 0 AND descrizione = 'FONDO RINOMINATO' AND sub_totale = 'S' "
                                    "AND utente = 'tester' AND prog_label = '1'")),
              1);
    EXPECT_EQ(caption(w), QStringLiteral("Record 3 di 11"));
    // Seven items were called FONDO, so six are left when exactly one row has been renamed.
    EXPECT_EQ(stored(QStringLiteral("descrizione = 'FONDO'")), 6);
}

TEST_P(PCEETest, DeletingLeavesNoOrphans) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    // The same leaf gets a link in two releases, so that the delete can be seen to clear both and
    // not only the one shown.
    link("2011-01-04", 2, "B", 4, 1, 2, 900, "+");
    link("2009-02-16", 2, "B", 4, 1, 2, 901, "-");
    // The balance row lives in the open company's archive, on another connection than the chart,
    // so the refusal below depends on a look into both.
    g_cnDitt->execute(QStringLiteral("INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                                     "sub_progressivo) VALUES (2025, 1, 3, 'A', 0, 0, 0)"));
    frmPCEE* w = open();
    RecordForm& f = w->form();
    // a titolo with items below it
    prompts.answer(AnsYes).answer(AnsOK);
    // Two answers are used in this order: Yes to the confirmation, then OK to the refusal. The
    // check on lower levels comes after the user has confirmed.
    press(w, "cmdCanc");
    EXPECT_EQ(prompts.requests()[0].text, QStringLiteral("Sei sicuro di voler cancellare questo conto?"));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Cancellazione rilassificazione (tempcee2)."));
    EXPECT_TRUE(prompts.texts().last().startsWith(QStringLiteral("Il conto ha conti collegati ai livelli inferiori")));
    EXPECT_EQ(stored(QStringLiteral("1 = 1")), 11);
    // an item the open company's balance uses
    navClick(f, 3);
    prompts.answer(AnsYes).answer(AnsOK);
    press(w, "cmdCanc");
    EXPECT_TRUE(prompts.texts().last().startsWith(QStringLiteral("Il conto è usato dal bilancio CEE")));
    EXPECT_EQ(stored(QStringLiteral("1 = 1")), 11);
    // a leaf: the item and its links of every release go together
    navClick(f, 0);
    // Three steps from the first item pass IV and IV 1 and end on the leaf IV 1 b, item 4. Once it
    // is gone the window stays at position 4, now held by the next item, with 10 left.
    for (int i = 0; i < 3; ++i) navClick(f, 2);
    EXPECT_EQ(box(w, 3)->Text(), QStringLiteral("b"));
    EXPECT_EQ(w->elementId(), 900);
    prompts.answer(AnsYes);
    press(w, "cmdCanc");
    EXPECT_EQ(stored(QStringLiteral("sub_progressivo = 2")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdctas")), 0);
    EXPECT_EQ(caption(w), QStringLiteral("Record 4 di 10")); // the follower
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

// Another station stores the item shown, or its link, anew before the user's change or
// delete: nothing is written, the user is told and the window shows the item as stored.
TEST_P(PCEETest, AChangeOrDeleteOfAnItemStoredAnewElsewhereWritesNothing) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    tasson(902, "2011-01-04", "P", "O", "P", "FondiNuovi", 900);
    link("2011-01-04", 2, "B", 0, 0, 0, 900, "+");
    // A second connection to the same common archive plays the other station.
    std::unique_ptr<db::Connection> other = m_archives->openCommonAgain();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    // The cases build on each other: the second still expects the description FONDI ALTROVE
    // written in the first.
    struct Case {
        const char* name;
        bool last;          // the leaf at the end of the chart (else the first item)
        const char* theirs; // the other station's statement
        bool remove;        // the user deletes (else changes the description)
        const char* shown;  // the description shown afterwards
        const char* link;   // the element shown afterwards
    } cases[] = {
        {"description", false, "UPDATE pdccee SET descrizione = 'FONDI ALTROVE' WHERE titolo = 'B' AND sotto_titolo = 0", false,
         "FONDI ALTROVE", "Attivo"},
        {"link", false, "UPDATE pdctas SET id_tasson = 902 WHERE titolo = 'B' AND sotto_titolo = 0", false, "FONDI ALTROVE",
         "FondiNuovi"},
        {"delete", true, "UPDATE pdccee SET sub_totale = 'S' WHERE titolo = 'A'", true, "VALORE DELLA PRODUZIONE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item has to be on the window before the other station writes, so that the window
        // holds the old values when the user saves or deletes.
        navClick(f, c.last ? 3 : 0);
        other->execute(QString::fromLatin1(c.theirs));
        // Counted after the other station's statement and before the user's action, so any
        // difference later on comes from the user's side alone.
        const int items = stored(QStringLiteral("1 = 1"));
        prompts.clear();
        if (c.remove) {
            prompts.answer(AnsYes).answer(AnsOK);
            press(w, "cmdCanc");
        } else {
            box(w, 4)->setText(QStringLiteral("DESCRIZIONE MIA"));
            prompts.answer(AnsOK);
            press(w, "cmdConf");
        }
        // The filter leaves out the delete's confirmation and keeps the notice, which must appear
        // exactly once.
        EXPECT_EQ(prompts.texts().filter(QStringLiteral("I dati sono stati modificati")), QStringList{StoredChangedText()});
        EXPECT_EQ(stored(QStringLiteral("descrizione = 'DESCRIZIONE MIA'")), 0);
        EXPECT_EQ(stored(QStringLiteral("1 = 1")), items);
        EXPECT_EQ(box(w, 4)->Text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(box(w, 5)->Text(), QString::fromLatin1(c.link));
        EXPECT_TRUE(f.mode().isEmpty());
    }
    // The other station's element 902 is still linked, and the sign, which it didn't change, is
    // still "+".
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 0, 0, 0), QStringLiteral("902+"));
    // Changed again on what the window shows now, the change is stored with the link shown.
    navClick(f, 0);
    box(w, 4)->setText(QStringLiteral("DESCRIZIONE MIA"));
    press(w, "cmdConf");
    EXPECT_EQ(stored(QStringLiteral("descrizione = 'DESCRIZIONE MIA' AND titolo = 'B' AND sotto_titolo = 0")), 1);
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 0, 0, 0), QStringLiteral("902+"));
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, TheLinkOfEachRelease) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    tasson(901, "2009-02-16", "P", "O", "P", "FondiVecchi", 0);
    tasson(902, "2011-01-04", "P", "O", "P", "FondiNuovi", 900);
    link("2011-01-04", 2, "B", 0, 0, 0, 900, "+");
    link("2009-02-16", 2, "B", 0, 0, 0, 901, "-");
    frmPCEE* w = open();
    RecordForm& f = w->form();
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("cmbFlds(0)"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("2011-01-04"));
    EXPECT_EQ(box(w, 5)->Text(), QStringLiteral("Attivo"));
    EXPECT_TRUE(opt(w, 6)->isChecked());
    // The releases are listed from old to new: index 0 is 2009-02-16, index 1 is 2011-01-04, shown
    // at the start. Setting the index in code doesn't emit Qt's activated signal, so the handler
    // is called directly afterwards.
    combo->setCurrentIndex(0);
    w->cmbFlds_Click();
    EXPECT_EQ(box(w, 5)->Text(), QStringLiteral("FondiVecchi"));
    EXPECT_TRUE(opt(w, 5)->isChecked());
    EXPECT_EQ(f.mode(), QString()); // the choice of the release changes nothing

    // "CANCELLA" and Conferma: only the link of the chosen release goes
    w->findChild<QToolButton*>(QStringLiteral("cmdTass(1)"))->click();
    // Removing the link is so far only a change on the window; the row goes with Conferma.
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    press(w, "cmdConf");
    EXPECT_EQ(linkOf("2009-02-16", 2, "B", 0, 0, 0), QStringLiteral("none"));
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 0, 0, 0), QStringLiteral("900+"));

    // the picker opens on the item's own element; its choice is saved with the item
    combo->setCurrentIndex(1);
    w->cmbFlds_Click();
    ModalDriver driver;
    QString preselected;
    // The step is handed over before the click that opens the picker, since a modal dialog holds
    // that click until it is closed. An ASSERT in here leaves only the lambda and not the test.
    driver.then([&](QDialog* d) {
        auto* picker = qobject_cast<frmTass*>(d);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->x_Tipo_Bilancio, QStringLiteral("O"));
        EXPECT_EQ(picker->x_Tipo_Conto, QStringLiteral("P"));
        EXPECT_EQ(picker->x_dTas, QDate(2011, 1, 4));
        QTreeWidget* tree = picker->tvwTass();
        // The text is copied out while the dialog is still there, and before the selection is
        // moved to the child; the check itself follows after the picker has closed.
        preselected = tree->currentItem() ? tree->currentItem()->text(0) : QString();
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        click(picker, QStringLiteral("cmdConf"));
    });
    w->findChild<QToolButton*>(QStringLiteral("cmdTass(0)"))->click();
    EXPECT_EQ(preselected, QStringLiteral("Attivo"));
    EXPECT_EQ(box(w, 5)->Text(), QStringLiteral("FondiNuovi"));
    EXPECT_EQ(w->elementId(), 902);
    EXPECT_EQ(f.mode(), QStringLiteral("M"));
    press(w, "cmdConf");
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 0, 0, 0), QStringLiteral("902+"));

    // an item without a link saved unchanged writes no link
    navClick(f, 2);
    // Item B IV has no link, which the window gives as element 0. Saving a new description must
    // not turn that into a row with id 0.
    EXPECT_EQ(w->elementId(), 0);
    box(w, 4)->setText(QStringLiteral("ALTRI FONDI BIS"));
    press(w, "cmdConf");
    EXPECT_EQ(linkOf("2011-01-04", 2, "B", 4, 0, 0), QStringLiteral("none"));
    EXPECT_TRUE(driver.unexpected.isEmpty());
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, TheSaveDecisionOfALink) {
    // Only the plain start is used, so no taxonomy element is seeded. The write goes by the link
    // rows alone and needs none.
    if (!start()) GTEST_SKIP() << skipReason().toStdString();
    // Only section and titolo are set. The lower levels stay 0, as the lookups with 0, 0, 0 show.
    CeeKey key;
    key.sezione = 2;
    key.titolo = QStringLiteral("B");
    const QDate r2011(2011, 1, 4), r2009(2009, 2, 16);
    link("2009-02-16", 2, "B", 0, 0, 0, 901, "-"); // the other release's row, never touched
    // The steps run in order on the same row, each starting from what the last one left: nothing,
    // then "900", then "902-", then nothing again. The element id decides: with 0 no row is
    // written or kept, whatever the sign says.
    struct Step {
        const char* what;
        qint32 id;
        const char* op;
        LinkWrite done;
        const char* stored; // the 2011-01-04 row afterwards
    } steps[] = {
        {"nothing stored, no element", 0, "+", LinkWrite::None, "none"},
        {"nothing stored, an element", 900, "", LinkWrite::Insert, "900"},
        {"stored, another element and sign", 902, "-", LinkWrite::Update, "902-"},
        {"stored, element removed", 0, "-", LinkWrite::Delete, "none"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(WritTass(r2011, 9999, QStringLiteral("O"), key, s.id, QString::fromLatin1(s.op)), s.done);
        EXPECT_EQ(linkOf("2011-01-04", 2, "B", 0, 0, 0), QString::fromLatin1(s.stored));
        EXPECT_EQ(linkOf("2009-02-16", 2, "B", 0, 0, 0), QStringLiteral("901-"));
    }
    // The 2009 row is still stored with id 901, but reading a link also needs the element itself,
    // and so the id comes back as 0.
    EXPECT_EQ(LeggTass(r2009, 9999, QStringLiteral("O"), key).id, 0); // no element 901 in tasson: no link shown
}

TEST_P(PCEETest, SearchByExampleAndHostileTexts) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    frmPCEE* w = open();
    RecordForm& f = w->form();
    press(w, "cmdCerc");
    EXPECT_EQ(caption(w), QStringLiteral("Ricerca conti"));
    EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("fmeTass"))->isVisible());
    opt(w, 1)->click();
    // In a search the box takes the plain number 4 for sotto_titolo IV. Nine items match: IV
    // itself, its seven progressivi and the sub_progressivo.
    box(w, 1)->setText(QStringLiteral("4"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 9);
    EXPECT_EQ(caption(w), QStringLiteral("Record 1 di 9"));
    press(w, "cmdCerc");
    opt(w, 4)->click(); // sub_totale 'N', as a text
    box(w, 3)->setText(QStringLiteral("2"));
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 1);
    // Quotes, semicolons and a backtick must be searched for as ordinary characters of a
    // description. None of the texts occurs in one, so each search finds nothing, and the count of
    // 11 afterwards shows that the table is whole.
    for (const char* h : {"x' OR '1'='1", "B; DELETE FROM pdccee; --", "`"}) {
        SCOPED_TRACE(h);
        prompts.answer(AnsOK);
        press(w, "cmdCerc");
        box(w, 4)->setText(QString::fromLatin1(h));
        press(w, "cmdConf");
        EXPECT_EQ(f.recordCount(), 0);
        EXPECT_EQ(prompts.texts().last(), QStringLiteral("I valori cercati non hanno riscontro."));
    }
    EXPECT_EQ(stored(QStringLiteral("1 = 1")), 11);
    // A search without criteria brings back the whole chart, which also ends the empty result of
    // the last round.
    press(w, "cmdCerc");
    press(w, "cmdConf");
    EXPECT_EQ(f.recordCount(), 11);
    EXPECT_EQ(prompts.unexpected(), 0) << prompts.texts().join(u'|').toStdString();
}

TEST_P(PCEETest, ThePrintModeTakesCriteria) {
    if (!startChart()) GTEST_SKIP() << skipReason().toStdString();
    seedChart();
    // The seeded items belong to the ordinary variant and this window to the abbreviated one, so
    // its chart is empty; the print mode and its button must be there all the same.
    frmPCEE* w = open("mnuArchStamPCEEPostAbbr");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ferlano: Stampa Piano dei Conti CEE Abbreviato."));
    EXPECT_EQ(w->form().mode(), QStringLiteral("S"));
    EXPECT_TRUE(btn(w, "cmdStam")->isEnabled());
    EXPECT_FALSE(w->form().editPanel()->isVisible());
    EXPECT_EQ(box(w, 0)->QueryStatus(), 1);
    // close() returns true only if the window accepts it. Leaving the print mode needs no
    // confirmation, so no prompt may have been raised.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.requests().size(), 0);
}

} // namespace
} // namespace fer::test
