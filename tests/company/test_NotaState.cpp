// The notes state of a year: NOTA.CFG, the state record StatNota and its round trip, the
// status rules, the section-presence scan, the notes titles and the source choice.
#include "CompanyFixture.h"

#include "shell/frmfRic.h"
#include "shell/spNota.h"

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace fer::test {
namespace {

// The fixture prepares a year the way the program would have it open: archives, the globals that
// name year, user and folder, and helpers that write and read the state record directly in
// notades. The tests can so compare what the notes functions leave in the globals with what they
// store.
class NotaTest : public CompanyTest {
protected:
    // One company's archives (SQLite, empty tables) as the open year's connections.
    bool openYear(const QString& year, Backend backend = Backend::SQLite) {
        // False means the backend could not be used; the PostgreSQL test turns that into a skip or
        // a failure with m_skip.
        if (!useArchives(backend)) return false;
        g_Annc = year;
        g_Login = QStringLiteral("mario");
        g_PthEser = QDir(home()).filePath(QStringLiteral("esercizio"));
        // Needed again on a second call, since a test may have removed the folder in between.
        QDir().mkpath(g_PthEser);
        return true;
    }
    // The state record is the row of section 0 for the open year. A null QVariant is stored as
    // NULL, which some tests need to tell apart from an empty text.
    void store(const QVariant& text) {
        g_cnDitt->execute(QStringLiteral("INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (?, 0, 1, ?)"),
                          {g_Annc.toInt(), text});
    }
    QVariant stored() {
        db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = 0"),
                                                   {g_Annc.toInt()});
        // The marker separates a missing row from a row with empty or null text; both of those
        // would read as an empty string.
        return rs.eof() ? QVariant(QStringLiteral("<nessuna riga>")) : rs.value(0);
    }
    // The fourth amount is 99 in every row, so a scan that read it would mark sections that should
    // stay unmarked.
    void balanceRow(int sezione, const char* titolo, int sotto, const QVariant& i1, const QVariant& i2, const QVariant& i3) {
        g_cnDitt->execute(QStringLiteral("INSERT INTO bilcee (anno, sezione, titolo, sotto_titolo, progressivo, "
                                         "sub_progressivo, importo1, importo2, importo3, importo4) "
                                         "VALUES (?, ?, ?, ?, 0, 0, ?, ?, ?, 99)"),
                          {g_Annc.toInt(), sezione, QString::fromLatin1(titolo), sotto, i1, i2, i3});
    }
    // The 40 letters fill positions 1-40 and the 19 blanks 41-59, so the flags begin at position
    // 60.
    static QString tail(const QString& flags) { return QString(19, u' ') + flags; }
};

TEST_F(NotaTest, StatusRules) {
    // L is the letter for the tables and C the one for the comment. O and W change a status only
    // if it is SI, and W also needs the document. L = N forces the tables to NO. With C = N or -,
    // a comment at NO becomes SI when the tables are SI, but stays NO beside tables at NO; with C
    // = S it keeps its NO.
    struct Case {
        char L, C;
        const char *pros, *comm;
        bool tablesDoc, commentDoc;
        const char *expPros, *expComm;
    } cases[] = {
        {'O', 'S', "SI", "SI", false, false, "OK", "SI"},
        {'O', 'S', "NO", "SI", false, false, "NO", "SI"},     // only SI turns
        {'W', 'S', "SI", "SI", false, false, "SI", "SI"},     // no document
        {'W', 'S', "SI", "SI", true, false, "WORD", "SI"},
        {'N', 'S', "--", "SI", false, false, "NO", "SI"},     // whatever NOTA.CFG said
        {'S', 'S', "OK", "NO", false, false, "OK", "NO"},
        {'-', 'S', "SI", "NO", false, false, "SI", "NO"},
        {'S', 'O', "SI", "SI", false, false, "SI", "OK"},
        {'S', 'W', "SI", "SI", false, true, "SI", "WORD"},
        {'S', 'W', "SI", "SI", false, false, "SI", "SI"},
        {'S', 'N', "SI", "NO", false, false, "SI", "SI"},
        {'O', '-', "SI", "NO", false, false, "OK", "SI"},
        {'S', 'N', "NO", "NO", false, false, "NO", "NO"},
        {'S', '-', "--", "--", false, false, "--", "--"},
        {0, 0, "SI", "SI", true, true, "SI", "SI"},           // missing letters
    };
    for (const Case& c : cases) {
        QuadNota q{QString(), QString(), QString::fromLatin1(c.pros), QString::fromLatin1(c.comm)};
        // The document checks are passed as functions, so the rules are tested without files. A
        // char of 0 becomes the null QChar that stands for a missing letter.
        ApplyStatus(q, QChar(char16_t(c.L)), QChar(char16_t(c.C)), [&] { return c.tablesDoc; },
                    [&] { return c.commentDoc; });
        EXPECT_EQ(q.StaPros, QString::fromLatin1(c.expPros)) << c.L << c.C << " " << c.pros;
        EXPECT_EQ(q.StaComm, QString::fromLatin1(c.expComm)) << c.L << c.C << " " << c.comm;
    }
}

TEST_F(NotaTest, AYearOpenedForTheFirstTimeGetsItsRecord) {
    ASSERT_TRUE(openYear(QStringLiteral("2004")));
    frmMain* m = CreateMainForm();
    // The menus are switched off first, so finding them enabled below shows that OpenNota switched
    // them on.
    m->setTopMenusEnabled(false);
    OpenNota();
    for (const QString& top : frmMain::topMenuNames())
        if (top != QLatin1String("mnuRicl")) {
            EXPECT_TRUE(m->item(top)->isEnabled()) << top.toStdString();
        }
    EXPECT_EQ(g_fRic, QStringLiteral("X"));
    EXPECT_EQ(g_Forma, QStringLiteral(" "));
    EXPECT_EQ(g_fDefn, QStringLiteral(" "));
    // This flag has no position of its own in the record: it follows from g_Forma, and a blank
    // there gives O.
    EXPECT_EQ(g_fAbb, QStringLiteral("O"));
    EXPECT_EQ(g_uDefn, QString());
    EXPECT_EQ(g_dDefn, QString(10, u' '));
    EXPECT_EQ(g_AnnoCee, 9999);
    // The list is indexed by section number from 1; element 0 is unused.
    EXPECT_EQ(g_nQuad, 20);
    EXPECT_EQ(g_QuadNota[3].DesQuad.left(9), QStringLiteral("MOVIMENTI"));
    // The derived letters (those of NOTA.CFG, as nothing applies), 19 blanks and the source.
    EXPECT_EQ(stored().toString(), QString::fromLatin1(kStatNotaDefault) + tail(QStringLiteral("X")));
}

TEST_F(NotaTest, TheStateRecordRoundTrip) {
    ASSERT_TRUE(openYear(QStringLiteral("2006")));
    const QString letters = QString::fromLatin1(kStatNotaDefault);
    // The flags are source, form, definition, eight characters of date and up to ten of user.
    // "WCS12312006mario" splits into W, C, S, 12312006 and mario. The stored date is month first
    // and is shown day first, as 31/12/2006. fAbb is derived from the form: C and A give A, while
    // O and blank give O.
    struct Case {
        const char* flags; // positions 60-80 as stored
        const char *fRic, *forma, *fAbb, *fDefn, *dDefn, *uDefn;
    } cases[] = {
        {"WCS12312006mario", "W", "C", "A", "S", "31/12/2006", "mario"},
        {"XAN", "X", "A", "A", "N", "          ", ""},
        {"X", "X", " ", "O", " ", "          ", ""},
        {"X S        ", "X", " ", "O", "S", "          ", ""},
        {"WOS01152024abcdefghij", "W", "O", "O", "S", "15/01/2024", "abcdefghij"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Clears what the previous case left, since a short record such as "X" does not carry
        // every flag.
        InitNota();
        const QString text = letters + tail(QString::fromLatin1(c.flags));
        ParsNota(text);
        EXPECT_EQ(g_fRic, QString::fromLatin1(c.fRic));
        EXPECT_EQ(g_Forma, QString::fromLatin1(c.forma));
        EXPECT_EQ(g_fAbb, QString::fromLatin1(c.fAbb));
        EXPECT_EQ(g_fDefn, QString::fromLatin1(c.fDefn));
        EXPECT_EQ(g_dDefn, QString::fromLatin1(c.dDefn));
        EXPECT_EQ(g_uDefn, QString::fromLatin1(c.uDefn));
        // Written back from the flags: the record read, without its trailing blanks; read
        // and written once more: the same record again.
        const QString again = StatNotaRecord(letters, g_fRic, g_Forma, g_fDefn, StatNotaDate(g_dDefn), g_uDefn);
        QString expected = text;
        while (expected.endsWith(u' ')) expected.chop(1);
        EXPECT_EQ(again, expected);
        ParsNota(again);
        EXPECT_EQ(StatNotaRecord(letters, g_fRic, g_Forma, g_fDefn, StatNotaDate(g_dDefn), g_uDefn), expected);
    }
    // A null text: the default letters for the opening, nothing for the refresh.
    store(QVariant());
    QString text;
    LeggNota(text);
    // 40 letters and 40 blanks make up the full 80 positions, so the flags can be cut out by
    // position even though nothing was stored.
    EXPECT_EQ(text, letters + QString(40, u' '));
    // Set to the other source first, so the X below must come from the refresh.
    g_fRic = QStringLiteral("W");
    RiLeNota();
    EXPECT_EQ(g_fRic, QStringLiteral("X"));
    // The refresh reads a record without flags as definition N, whereas the first opening of a
    // year leaves a blank.
    EXPECT_EQ(g_fDefn, QStringLiteral("N"));
}

TEST_F(NotaTest, AnEmptyRecordOpensTheYearWithTheDefaults) {
    ASSERT_TRUE(openYear(QStringLiteral("2004")));
    RiLeNota(); // the year's first reader makes the row with an empty text
    EXPECT_EQ(stored().toString(), QString());
    frmMain* m = CreateMainForm();
    m->setTopMenusEnabled(false);
    // The row exists but is empty, and OpenNota has to treat it like a missing one: the defaults
    // are written and the menus come on.
    OpenNota();
    EXPECT_TRUE(m->item(QStringLiteral("mnuBila"))->isEnabled());
    EXPECT_EQ(stored().toString(), QString::fromLatin1(kStatNotaDefault) + tail(QStringLiteral("X")));
}

TEST_F(NotaTest, StoringKeepsTheStoredDefinition) {
    ASSERT_TRUE(openYear(QStringLiteral("2004")));
    store(QString::fromLatin1(kStatNotaDefault) + tail(QStringLiteral("XOS05182005altro")));
    OpenNota();
    EXPECT_EQ(g_fDefn, QStringLiteral("S"));
    // A change the definition dialog did not store is not stored by the notes state.
    g_fDefn = QStringLiteral("N");
    g_uDefn.clear();
    g_fRic = QStringLiteral("W");
    WritNota();
    EXPECT_EQ(stored().toString(), QString::fromLatin1(kStatNotaDefault) + tail(QStringLiteral("WOS05182005altro")));
    // A year without a record stores nothing.
    g_Annc = QStringLiteral("2007");
    WritNota();
    EXPECT_EQ(stored().toString(), QStringLiteral("<nessuna riga>"));
}

TEST_F(NotaTest, SectionDocumentsGiveWord) {
    // The same section 15 is tried on both sides of the change of numbering: its documents are
    // numbered 15 in 2004 and 14 in 2003, as QuadAnte gives it.
    for (const char* year : {"2004", "2003"}) {
        SCOPED_TRACE(year);
        ASSERT_TRUE(openYear(QString::fromLatin1(year)));
        // Tables and comment of section 15 stored as Word documents, section 3 as tables.
        QString letters = QString::fromLatin1(kStatNotaDefault);
        // Indexes count from 0 and the comment letters follow the 20 table letters, so 14 is the
        // table letter of section 15 and 34 = 20 + 14 its comment letter. Index 2 is the table
        // letter of section 3.
        letters[14] = u'W';
        letters[34] = u'W';
        letters[2] = u'W';
        store(letters);
        const bool post = g_Annc == QLatin1String("2004");
        // Opening for writing creates the files empty, which is enough, as only their presence
        // matters.
        for (const char* f : {post ? "pros1501.docx" : "pros1401.docx", post ? "comm0015.docx" : "comm0014.docx"})
            QFile(QDir(g_PthEser).filePath(QString::fromLatin1(f))).open(QIODevice::WriteOnly);
        OpenNota();
        EXPECT_EQ(g_QuadNota[15].StaPros, QStringLiteral("WORD"));
        EXPECT_EQ(g_QuadNota[15].StaComm, QStringLiteral("WORD"));
        // Section 3 has the letter W but no document, so its status stays SI and the stored letter
        // goes back to S.
        EXPECT_EQ(g_QuadNota[3].StaPros, QStringLiteral("SI"));
        EXPECT_EQ(stored().toString().mid(14, 1), QStringLiteral("W"));
        EXPECT_EQ(stored().toString().mid(2, 1), QStringLiteral("S"));
        // The documents must go and the globals be reset before the next year, or 2003 would start
        // from the state of 2004.
        QDir(g_PthEser).removeRecursively();
        resetRunTime();
    }
}

TEST_F(NotaTest, QuadAnte) {
    // Up to 2003 section 13 does not apply, so in 2003 sections 14 and 15 go by the numbers 13 and
    // 14. Sections outside that range keep their number, and so does each one tried for 2004.
    struct Case {
        const char* year;
        int section, expected;
    } cases[] = {{"2003", 14, 13}, {"2003", 15, 14}, {"2003", 16, 16}, {"2003", 1, 1},
                 {"2004", 14, 14}, {"2004", 15, 15}, {"2002", 13, 13}};
    for (const Case& c : cases) {
        g_Annc = QString::fromLatin1(c.year);
        EXPECT_EQ(QuadAnte(c.section), c.expected) << c.year << " " << c.section;
    }
}

TEST_F(NotaTest, SectionOfItem) {
    // The last number is the notes section for a balance sheet item, 0 if there is none. The
    // sub-title counts only for B and C of section 1: B 1 and B 2 share section 3, and B 3 gives
    // 4. Two items can lead to one section, as D of 1 and E of 2 both give 9. The title letter
    // must match exactly, so "a" and " A" find nothing, but section 3 accepts any title.
    struct Case {
        int sezione;
        const char* titolo;
        int sotto, section;
    } cases[] = {{1, "A", 0, 2},  {1, "B", 1, 3},  {1, "B", 2, 3},  {1, "B", 3, 4},  {1, "B", 4, 0},  {1, "B", 0, 0},
                 {1, "C", 1, 5},  {1, "C", 4, 8},  {1, "C", 5, 0},  {1, "D", 0, 9},  {1, "E", 0, 0},  {2, "A", 9, 14},
                 {2, "B", 0, 10}, {2, "C", 0, 11}, {2, "D", 0, 12}, {2, "E", 0, 9},  {2, "F", 0, 0},  {3, "X", 0, 15},
                 {3, " ", 0, 15}, {1, "a", 0, 0},  {1, " A", 0, 0}, {4, "A", 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SectionOfItem(c.sezione, QString::fromLatin1(c.titolo), c.sotto), c.section)
            << c.sezione << c.titolo << c.sotto;
}

TEST_F(NotaTest, TheScanMarksTheSectionsWithAmounts) {
    ASSERT_TRUE(openYear(QStringLiteral("2003")));
    g_QuadNota = ReadNotaCfg(QDir(home()).filePath(QStringLiteral("NOTA.CFG")));
    g_nQuad = 20;
    // With every status at NO beforehand, an SI found later can only come from the scan.
    for (QuadNota& q : g_QuadNota) q.StaPros = q.StaComm = QStringLiteral("NO");
    // SectionOfItem turns B 2 into section 3, C 1 into 5 and E of section 2 into 9. One non-zero
    // amount among the three is enough, and nulls count as zero, so 5 stays unmarked.
    balanceRow(1, "B", 2, QVariant(), 0, 150); // last year only
    balanceRow(1, "C", 1, 0, QVariant(), 0);   // nothing (importo4 is not read)
    balanceRow(2, "E", 0, 10, 0, 0);
    // The source decides the table scanned: X reads bilcee, W reads tempcee2.
    g_fRic = QStringLiteral("X");
    VeriQuad();
    QStringList marked;
    for (int i = 1; i <= 20; ++i)
        if (g_QuadNota[i].StaPros == QLatin1String("SI")) marked << QString::number(i);
    EXPECT_EQ(marked, (QStringList{"3", "9"}));
    // Sections 1 and 20 have no balance items here, yet their comments are marked all the same.
    EXPECT_EQ(g_QuadNota[1].StaComm, QStringLiteral("SI"));
    EXPECT_EQ(g_QuadNota[20].StaComm, QStringLiteral("SI"));
    // Up to 2003 sections 13 and 16-19 do not apply.
    for (int i : {13, 16, 17, 18, 19}) {
        EXPECT_EQ(g_QuadNota[i].DesQuad, QStringLiteral(" -- "));
        EXPECT_EQ(g_QuadNota[i].StaPros, QStringLiteral("--"));
    }
    // Still NO after the first scan, so the SI after the second comes from the row added to
    // tempcee2.
    EXPECT_EQ(g_QuadNota[12].StaPros, QStringLiteral("NO"));

    // Source W: the reclassification archive, a previous final balance alone is enough.
    g_fRic = QStringLiteral("W");
    g_cnDitt->execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, sezione, titolo, sotto_titolo, "
                                     "saldo_finale_pre) VALUES (2003, '1', '1', 2, 'D', 0, 5)"));
    VeriQuad();
    EXPECT_EQ(g_QuadNota[12].StaPros, QStringLiteral("SI"));
}

TEST_F(NotaTest, TheNotesList) {
    const QString path = QDir(home()).filePath(QStringLiteral("prova.cfg"));
    // An ASSERT leaves only the lambda, so a failed write shows up again in the reads that follow.
    auto write = [&](const QString& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    };
    QString twenty;
    // A single arg call replaces both %1. The descriptions contain a comma and must be quoted to
    // remain one item.
    for (int i = 1; i <= 20; ++i) twenty += QStringLiteral("\"Quadro %1, descrizione\",Titolo %1,SI,NO\r\n").arg(i);
    // The extra entry ends in a bare line feed, unlike the twenty before it, and has accented
    // letters to be put in upper case.
    write(twenty + QStringLiteral("attività,\"Più, titolo\",--,SI\n"));
    const QVector<QuadNota> list = ReadNotaCfg(path);
    // 21 entries plus the unused element 0.
    ASSERT_EQ(list.size(), 22);
    EXPECT_EQ(list[1].DesQuad, QStringLiteral("QUADRO 1, DESCRIZIONE"));
    EXPECT_EQ(list[1].TitQuad, QStringLiteral("TITOLO 1"));
    EXPECT_EQ(list[1].StaPros, QStringLiteral("SI"));
    EXPECT_EQ(list[21].DesQuad, QStringLiteral("ATTIVITÀ"));
    EXPECT_EQ(list[21].TitQuad, QStringLiteral("PIÙ, TITOLO"));

    // Quotes in odd places: a quoted item of blanks opens again, a quote inside an item
    // stays, quotes after a closed item are dropped; a long run of quotes is read in one pass.
    const QString quotes(200000, u'"');
    // In the first item the blank quoted part is dropped and x is taken. In the third, the quotes
    // after the closed "c" are lost; in the fourth they follow an unquoted d and are all kept. The
    // case of c and d shows that only description and title are put in upper case.
    write(twenty + QStringLiteral("\"  \" \"x\",a\"b,\"c\" ") + quotes + QStringLiteral(",d") + quotes + QStringLiteral("\n"));
    const QVector<QuadNota> odd = ReadNotaCfg(path);
    ASSERT_EQ(odd.size(), 22);
    EXPECT_EQ(odd[21].DesQuad, QStringLiteral("X"));
    EXPECT_EQ(odd[21].TitQuad, QStringLiteral("A\"B"));
    EXPECT_EQ(odd[21].StaPros, QStringLiteral("c"));
    EXPECT_EQ(odd[21].StaComm, QStringLiteral("d") + quotes);

    // The first text is cut after 19 lines, one short of the required twenty; the second has an
    // extra entry with three items instead of four. Each must be named in the message.
    struct Bad {
        QString text;
        const char* says;
    } bad[] = {{twenty.section(u'\n', 0, 18), "elenca 19 quadri"}, {twenty + QStringLiteral("a,b,SI"), "incompleto"}};
    for (const Bad& b : bad) {
        write(b.text);
        try {
            ReadNotaCfg(path);
            ADD_FAILURE() << b.says;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromLatin1(b.says))) << e.description().toStdString();
        }
    }
    EXPECT_THROW(ReadNotaCfg(QDir(home()).filePath(QStringLiteral("manca.cfg"))), AppError);
}

TEST_F(NotaTest, NotesTitles) {
    ASSERT_TRUE(openYear(QStringLiteral("2004")));
    // The level of a text is given by its zeros: table and row 0 is a section title, row 0 alone a
    // table title, anything else a row description.
    g_cnComu->execute(QStringLiteral("INSERT INTO desni (quadro, prospetto, riga, descrizione) VALUES "
                                     "(3, 0, 0, 'Immobilizzazioni'), (3, 1, 0, NULL), (3, 1, 5, 'Costo storico'), "
                                     "(4, 2, 0, 'Partecipazioni')"));
    EXPECT_EQ(DescQuad(3), QStringLiteral("Immobilizzazioni"));
    EXPECT_EQ(DescQuad(0), QString());
    EXPECT_EQ(DescQuad(9), QString());
    EXPECT_EQ(DescPros(3, 1), QString()); // null
    EXPECT_EQ(DescPros(4, 2), QStringLiteral("Partecipazioni"));
    // A row for section 3, table 0 does exist, but it is the section's title and must not be
    // returned as that of a table.
    EXPECT_EQ(DescPros(3, 0), QString());
    EXPECT_EQ(DescPros(0, 1), QString());
    // Starts non-empty to show that DescRiga overwrites its argument, including with an empty text
    // when the stored one is null.
    QString t = QStringLiteral("x");
    DescRiga(3, 1, 5, t);
    EXPECT_EQ(t, QStringLiteral("Costo storico"));
    DescRiga(3, 1, 0, t);
    EXPECT_EQ(t, QString());
}

TEST_F(NotaTest, TheSourceDialog) {
    ASSERT_TRUE(openYear(QStringLiteral("2004")));
    // Radio buttons are looked up first and push buttons otherwise, so one helper serves all
    // cases. optfRic(0) is Windows, source W, and optfRic(1) is Unix, source X.
    auto click = [](frmfRic& d, const char* name) {
        if (auto* o = d.findChild<QRadioButton*>(QString::fromLatin1(name)))
            o->click();
        else
            d.findChild<QPushButton*>(QString::fromLatin1(name))->click();
    };
    struct Case {
        const char* given;
        std::function<void(frmfRic&)> act;
        QList<MsgAnswer> answers; // to "Confermi le Modifiche?", one per question
        const char* back;
    } cases[] = {
        // Given W: Windows chosen and Conferma on as it opens; Esci asks although nothing
        // was changed, Yes gives W back, No too.
        {"W", [&](frmfRic& d) { click(d, "cmdEsci"); }, {AnsYes}, "W"},
        {"W", [&](frmfRic& d) { click(d, "cmdEsci"); }, {AnsNo}, "W"},
        // Unix chosen, then Windows again: still a change.
        {"W", [&](frmfRic& d) {
             click(d, "optfRic(1)");
             click(d, "optfRic(0)");
             EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("cmdConf"))->isEnabled());
             click(d, "cmdEsci");
         }, {AnsYes}, "W"},
        // Unix chosen: Cancel stays, then Yes takes it; No leaves the source given.
        {"W", [&](frmfRic& d) {
             click(d, "optfRic(1)");
             click(d, "cmdEsci");
             EXPECT_TRUE(d.isVisible());
             click(d, "cmdEsci");
         }, {AnsCancel, AnsYes}, "X"},
        {"W", [&](frmfRic& d) {
             click(d, "optfRic(1)");
             click(d, "cmdEsci");
         }, {AnsNo}, "W"},
        {"W", [&](frmfRic& d) {
             click(d, "optfRic(1)");
             click(d, "cmdConf");
         }, {}, "X"},
        {"X", [&](frmfRic& d) {
             click(d, "optfRic(0)");
             click(d, "cmdAnnu");
         }, {}, "X"},
        {"X", [](frmfRic& d) { d.close(); }, {}, "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + " -> " + c.back);
        prompts.clear();
        // The answers are queued before the dialog runs, because the questions come up while exec
        // is still blocking.
        for (MsgAnswer a : c.answers) prompts.answer(a);
        frmfRic dlg;
        dlg.x_fRic = QString::fromLatin1(c.given);
        // exec does not return until the dialog closes, so the steps are left to a zero timer that
        // fires once its event loop is running.
        QTimer::singleShot(0, &dlg, [&] {
            EXPECT_TRUE(dlg.findChild<QRadioButton*>(QString::fromLatin1(
                                c.given == std::string("W") ? "optfRic(0)" : "optfRic(1)"))
                            ->isChecked());
            EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("cmdConf"))->isEnabled());
            EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("cmdAnnu"))->isEnabled());
            c.act(dlg);
            // A dialog left open would keep exec waiting for ever; rejecting it turns that into an
            // ordinary failure.
            if (dlg.isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dlg.reject();
            }
        });
        dlg.exec();
        EXPECT_EQ(dlg.x_fRic, QString::fromLatin1(c.back));
        // As many questions as queued answers: Conferma, Annulla and closing the window must ask
        // nothing, and their lists are empty.
        EXPECT_EQ(prompts.texts(), QStringList(c.answers.size(), QStringLiteral("Confermi le Modifiche?")));
        ASSERT_EQ(prompts.pending(), 0);
    }
    EXPECT_EQ(prompts.unexpected(), 0);
}

TEST_F(NotaTest, TheServerWithoutTheArchiveTableUsesUnix) {
    if (!openYear(QStringLiteral("2004"), Backend::PostgreSQL)) {
        // A missing server is a skip on a developer's machine but a failure in CI, where it would
        // otherwise go unnoticed.
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_skip.toStdString();
        GTEST_SKIP() << m_skip.toStdString();
    }
    // Takes away the table that source W needs, so the choice below cannot be honoured.
    g_cnDitt->execute(QStringLiteral("DROP TABLE tempcee2"));
    g_Modo = QStringLiteral("1");
    g_fRic = QStringLiteral("W");
    // The user is told once, and g_fRic itself is changed to X, so later readers use the Unix
    // source as well.
    TipoRiclImpl();
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.texts()[0], QStringLiteral("Tabella riclassificazione per Windows (tempcee2) inesistente. \r\n"
                                                 "Utilizzo per default la riclassificazione Unix."));
    EXPECT_EQ(prompts.requests()[0].title, QStringLiteral("Ferlano: Imposta Riclassificazione."));
    EXPECT_EQ(g_fRic, QStringLiteral("X"));
}

} // namespace
} // namespace fer::test
