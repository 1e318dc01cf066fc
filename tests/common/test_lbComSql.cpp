// SQL literals and the statement builders, the builders on both archive backends.
#include "common/RunTime.h"
#include "common/lbComSql.h"
#include "platform/controls/Tag.h"
#include "platform/controls/edtCampo.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>
#include <utility>

// Readable QString values in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace fer;
using fer::test::Backend;

namespace {

const QChar kListComma(u'\u00B8');

// ---- literals ------------------------------------------------------------------------

struct LiteralCase {
    // Both strings are read back as UTF-8, so a case can hold U+00B8 in a plain char literal.
    const char* text;
    int type;
    // Among these cases only type 129 uses the length. There 0 is a real width that leaves
    // nothing, so "abcde" gives two apostrophes; the other types pass 0 and keep their whole text.
    int length;
    const char* literal;
};

class SqlValueCases : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(SqlValueCases, GivesTheLiteral) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(SqlValue(QString::fromUtf8(c.text), c.type, c.length), QString::fromUtf8(c.literal))
        << "text [" << c.text << "] type " << c.type;
}

// Dots are dropped as thousands separators and the comma is the decimal mark, so "1.234,5" is
// 1234.5 and type 131 rounds it to 1235. A result that rounds to zero loses its sign, as "-0,4"
// does. For type 129 the cut comes before the trim: "ab cd" at width 3 is first "ab ", then 'ab'.
INSTANTIATE_TEST_SUITE_P(
    Literals, SqlValueCases,
    ::testing::Values(
        // empty or non-numeric texts are 0
        LiteralCase{"", 2, 0, "0"}, LiteralCase{"abc", 2, 0, "0"}, LiteralCase{"", 3, 0, "0"},
        LiteralCase{"abc", 3, 0, "0"}, LiteralCase{"", 5, 0, "0"}, LiteralCase{"abc", 14, 0, "0"},
        LiteralCase{"", 131, 0, "0"}, LiteralCase{"", 6, 0, "0.0000"}, LiteralCase{"abc", 6, 0, "0.0000"},
        // whole numbers: the regional decimal comma, halves of doubles away from zero
        LiteralCase{"32767", 2, 0, "32767"}, LiteralCase{"-1,5", 3, 0, "-2"}, LiteralCase{"1.234.567", 3, 0, "1234567"},
        LiteralCase{"2,5", 5, 0, "3"}, LiteralCase{"2,4", 5, 0, "2"}, LiteralCase{"-2,5", 5, 0, "-3"},
        LiteralCase{"-0,4", 5, 0, "0"}, LiteralCase{"1.234,5", 131, 0, "1235"},
        // amounts: four decimals and a point
        LiteralCase{"2,5", 6, 0, "2.5000"}, LiteralCase{"-0,5", 6, 0, "-0.5000"},
        LiteralCase{"1.234,56789", 6, 0, "1234.5679"},
        // dates: only the date part, an empty or wrong text gives two apostrophes
        LiteralCase{"abc", 7, 0, "''"}, LiteralCase{"", 133, 0, "''"}, LiteralCase{"31/12/2006", 7, 0, "'2006-12-31'"},
        LiteralCase{"31/12/2006 10:30:00", 135, 0, "'2006-12-31'"},
        // fixed-width texts: cut, leading blanks kept, no trailing blanks
        LiteralCase{"abcde", 129, 3, "'abc'"}, LiteralCase{"  abcde", 129, 3, "'  a'"}, LiteralCase{"abcde", 129, 0, "''"},
        LiteralCase{"ab", 129, 5, "'ab'"}, LiteralCase{"ab    ", 129, 5, "'ab'"}, LiteralCase{"ab cd", 129, 3, "'ab'"},
        // texts: trimmed, inner blanks kept, apostrophe to backtick, comma travelling as U+00B8
        LiteralCase{"  a  b  ", 202, 0, "'a  b'"}, LiteralCase{"l'anno, il mese", 202, 0, "'l`anno\u00B8 il mese'"},
        LiteralCase{"l'a,b", 129, 10, "'l`a\u00B8b'"},
        // types without a literal rule
        LiteralCase{"12", 4, 0, ""}, LiteralCase{"1", 11, 0, ""}, LiteralCase{"abc", 130, 0, ""},
        LiteralCase{"abc", 200, 0, ""}));

// The limits are those of 16-bit and 32-bit signed integers. 32767 is still accepted for type 2 in
// the cases above, so 32768 is the first value past the edge.
TEST(SqlValue, NumberBeyondItsTypeIsAnOverflow) {
    for (auto [text, type] : {std::pair{"32768", 2}, std::pair{"-32769", 2}, std::pair{"2147483648", 3}}) {
        try {
            SqlValue(QString::fromLatin1(text), type);
            // Records the failure without leaving the loop, so the remaining numbers are still
            // tried.
            ADD_FAILURE() << text << " gave no error";
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrOverflow) << text;
        }
    }
}

// The argument is taken by reference and changed in place, and the same text is returned. A caller
// that needs the original must keep a copy. No enclosing apostrophes are added here, unlike in the
// literals of SqlValue.
TEST(SqlQuote, RewritesItsArgument) {
    QString t = QStringLiteral("l'anno, 'x'");
    const QString r = SqlQuote(t);
    EXPECT_EQ(r, QStringLiteral("l`anno") + kListComma + QStringLiteral(" `x`"));
    EXPECT_EQ(t, r);
}

// ---- controls -------------------------------------------------------------------------

TEST(CtrlToSql, ReadsEachKindOfControl) {
    // A marker value: when CtrlToSql returns false the caller's text must be exactly as it was,
    // both for a null control and for a field that may not be updated.
    QString text = QStringLiteral("kept");
    EXPECT_FALSE(CtrlToSql(text, nullptr, 202));
    EXPECT_EQ(text, QStringLiteral("kept"));

    controls::edtCampo readOnly;
    readOnly.setText_(QStringLiteral("12"));
    // The field holds a valid number, so the false result below can only come from this setting.
    readOnly.setUpdatable(false);
    EXPECT_FALSE(CtrlToSql(text, &readOnly, 2));
    EXPECT_EQ(text, QStringLiteral("kept"));

    controls::edtCampo field;
    field.setText_(QStringLiteral("1.234,5"));
    QGroupBox frame;
    // A group box has no value of its own; its tag is what becomes the literal, here 'B'.
    controls::setTag(&frame, QStringLiteral("B"));
    QCheckBox ticked, cleared, grey;
    ticked.setChecked(true);
    grey.setTristate(true);
    // The third state counts as not ticked, so the grey box gives 0 like the cleared one.
    grey.setCheckState(Qt::PartiallyChecked);
    QLabel label(QStringLiteral("l'etichetta"));
    QListWidget list, emptyList;
    list.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // A list gives its zero-based current row, so the third entry is 2, and -1 when no row is
    // current.
    list.setCurrentRow(2);
    emptyList.addItems({QStringLiteral("a")});
    emptyList.setCurrentRow(-1);
    QComboBox combo, noChoice;
    combo.addItem(QStringLiteral("uno"), 10);
    combo.addItem(QStringLiteral("due"), 20);
    // A combo box gives the data stored with the chosen item: 20 here, neither the text "due" nor
    // the index 1.
    combo.setCurrentIndex(1);
    noChoice.addItem(QStringLiteral("uno"), 10);
    // Without a choice there is no item data, and the empty text becomes two apostrophes for type
    // 202.
    noChoice.setCurrentIndex(-1);
    // A kind of control that CtrlToSql does not read. The result is then built from the text the
    // caller passed in, and the control's own content plays no part.
    QLineEdit other;
    other.setText(QStringLiteral("ignored"));

    struct Row {
        QWidget* control;
        int type;
        int length;
        QString expected;
    };
    const Row rows[] = {
        {&field, 6, 0, QStringLiteral("1234.5000")},
        {&frame, 129, 1, QStringLiteral("'B'")},
        {&ticked, 2, 0, QStringLiteral("1")},
        {&cleared, 2, 0, QStringLiteral("0")},
        {&grey, 2, 0, QStringLiteral("0")},
        {&label, 202, 0, QStringLiteral("'l`etichetta'")},
        {&list, 3, 0, QStringLiteral("2")},
        {&emptyList, 3, 0, QStringLiteral("-1")},
        {&combo, 3, 0, QStringLiteral("20")},
        {&noChoice, 202, 0, QStringLiteral("''")},
        {&other, 202, 0, QStringLiteral("'passed in'")},
    };
    for (const Row& r : rows) {
        // Set afresh for each row, so a control that was wrongly skipped would show up as a
        // literal made from "passed in".
        QString t = QStringLiteral("passed in");
        EXPECT_TRUE(CtrlToSql(t, r.control, r.type, r.length)) << r.control->metaObject()->className();
        EXPECT_EQ(t, r.expected) << r.control->metaObject()->className();
    }
}

// ---- builders on both backends ----------------------------------------------------------

// The run-time connections point at the test archives while a test runs.
class UseArchives {
public:
    // Swapping leaves the run-time's former connections parked inside the archives object. While
    // this guard lives, tests must reach the archives through g_cnComu and g_cnDitt, because
    // comunePtr() and dittaPtr() then hold the former ones.
    explicit UseArchives(fer::test::Archives& a) : m_a(a) {
        std::swap(g_cnComu, m_a.comunePtr());
        std::swap(g_cnDitt, m_a.dittaPtr());
    }
    // The same swap a second time puts both sides back, also when an ASSERT leaves the test early.
    ~UseArchives() {
        std::swap(g_cnComu, m_a.comunePtr());
        std::swap(g_cnDitt, m_a.dittaPtr());
    }

private:
    // Only a reference: the archives must be declared before the guard, so that they are destroyed
    // after it has handed their connections back.
    fer::test::Archives& m_a;
};

// Every statement that the builders send while it lives.
class Statements {
public:
    // The observer captures this object's address, so the log has to stay where it was created for
    // as long as it is installed.
    Statements() {
        m_previous = setStatementObserver([this](const QString& sql) { m_seen << sql; });
    }
    // Puts back whichever observer was active before, so logs can be nested if they end in reverse
    // order.
    ~Statements() { setStatementObserver(std::move(m_previous)); }
    // Returns the log and empties it, so each expectation covers just the statements sent since
    // the previous call.
    QStringList take() { return std::exchange(m_seen, {}); }

private:
    QStringList m_seen;
    StatementObserver m_previous;
};

// Each test runs once per backend and creates its own tables. The helpers work on g_cnDitt, so
// they may be called only after UseArchives has pointed it at the test archive.
class SqlBuilders : public ::testing::TestWithParam<Backend> {
protected:
    static void makeTable() {
        // The column widths and types matter to the tests: texts are cut to 10 and 60 characters,
        // and an empty literal becomes NULL for num and data but not for descr.
        g_cnDitt->execute(QStringLiteral("CREATE TABLE prova (codice VARCHAR(10), descr VARCHAR(60), num INTEGER, "
                                         "importo NUMERIC(18,4), data DATE)"));
    }
    // The condition is appended as it stands, so it must start with a blank. Queries opened
    // directly on the connection, as here and in rows(), do not appear in the Statements log.
    static int count(const QString& where = QString()) {
        db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT COUNT(*) FROM prova") + where);
        return rs.value(0).toInt();
    }
    static db::Recordset rows(const QString& where = QString()) {
        return g_cnDitt->openRecordset(QStringLiteral("SELECT codice, descr, num, importo, data FROM prova") + where +
                                       QStringLiteral(" ORDER BY codice"));
    }
};

TEST_P(SqlBuilders, WriteFindAndDeleteByTheSameLiteral) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    Statements log;

    const QString key = SqlValue(QStringLiteral("a,b'c"), 202);
    // Every entry of a field or value list is closed by a comma, the last one included. The
    // builder drops that final comma, even when a blank follows it as at the end of this value
    // list.
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,num,importo,data,"),
            key + u',' + SqlValue(QStringLiteral("x"), 202) + u',' + SqlValue(QStringLiteral("5"), 3) + u',' +
                SqlValue(QStringLiteral("1,5"), 6) + u',' + SqlValue(QStringLiteral("31/12/2006"), 7) + QStringLiteral(", "),
            QStringLiteral("D"));
    // The comma inside the text is restored only in the finished statement, after the list has
    // been split.
    EXPECT_EQ(log.take(), QStringList{QStringLiteral("INSERT INTO prova (codice,descr,num,importo,data) "
                                                     "VALUES ('a,b`c','x',5,1.5000,'2006-12-31')")});
    {
        db::Recordset rs = rows();
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.value(QStringLiteral("codice")).toString(), QStringLiteral("a,b`c"));
    }

    SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|"), key + u'|', QStringLiteral("descr, num,"),
            SqlValue(QStringLiteral("y"), 202) + QStringLiteral(", 7,"), QStringLiteral("D"));
    // SqlAggi first looks for the row and sends the UPDATE only if it finds one. The two blanks
    // before 7 are the one after the equals sign and the one that stood in the value list.
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("SELECT * FROM prova WHERE  codice = 'a,b`c'"),
                                       QStringLiteral("UPDATE prova SET descr = 'y', num =  7 WHERE  codice = 'a,b`c'")}));

    // Key lists close each entry with "|" and their conditions are joined with AND. The key 7 is
    // the value written by the previous update, and the statement may change the very column it
    // searches by.
    SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|num|"), key + QStringLiteral("|7|"), QStringLiteral("num,"),
            QStringLiteral("8,"), QStringLiteral("D"));
    // With several keys one blank follows WHERE, with a single key two. The exact text is
    // compared, so a change of spacing in the builder breaks these expectations.
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("SELECT * FROM prova WHERE codice = 'a,b`c' AND num = 7"),
                                       QStringLiteral("UPDATE prova SET num = 8 WHERE codice = 'a,b`c' AND num = 7")}));
    {
        db::Recordset rs = rows();
        EXPECT_EQ(rs.value(QStringLiteral("descr")).toString(), QStringLiteral("y"));
        EXPECT_EQ(rs.value(QStringLiteral("num")).toInt(), 8);
    }

    // keys without a row: the presence test alone, nothing raised
    const QString none = SqlValue(QStringLiteral("nessuno"), 202) + u'|';
    SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|"), none, QStringLiteral("num,"), QStringLiteral("9,"),
            QStringLiteral("D"));
    SqlCanc(QStringLiteral("prova"), QStringLiteral("codice|"), none, QStringLiteral("D"));
    // One SELECT from each of the two calls and no UPDATE or DELETE after it.
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("SELECT * FROM prova WHERE  codice = 'nessuno'"),
                                       QStringLiteral("SELECT * FROM prova WHERE  codice = 'nessuno'")}));
    EXPECT_EQ(count(), 1);

    SqlCanc(QStringLiteral("prova"), QStringLiteral("codice|"), key + u'|', QStringLiteral("D"));
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("SELECT * FROM prova WHERE  codice = 'a,b`c'"),
                                       QStringLiteral("DELETE FROM  prova WHERE  codice = 'a,b`c'")}));
    EXPECT_EQ(count(), 0);
}

TEST_P(SqlBuilders, FlagChoosesTheConnection) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    // The table exists only in the common archive, so an insert sent to the company connection
    // would fail.
    g_cnComu->execute(QStringLiteral("CREATE TABLE prova_c (codice VARCHAR(10))"));
    SqlInse(QStringLiteral("prova_c"), QStringLiteral("codice,"), QStringLiteral("'C1',"), QStringLiteral("C"));
    db::Recordset rs = g_cnComu->openRecordset(QStringLiteral("SELECT codice FROM prova_c"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("C1"));
}

// An empty date literal, and the empty literal for a number, are written as NULL and found
// again by the same literal used as a key.
TEST_P(SqlBuilders, EmptyLiteralOfANumberOrDateIsNull) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    Statements log;

    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,num,data,"),
            QStringLiteral("'k1','',") + SqlValue(QString(), 7) + u',', QStringLiteral("D"));
    // The literal '' is the same for num, data and descr; the column's type decides whether it is
    // written as NULL.
    EXPECT_EQ(log.take(),
              QStringList{QStringLiteral("INSERT INTO prova (codice,num,data) VALUES ('k1',NULL,NULL)")});
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,data,"),
            QStringLiteral("'k2',") + SqlValue(QStringLiteral("01/02/2007"), 7) + u',', QStringLiteral("D"));
    // Throws away the INSERT, so that the next log starts with the presence test and its second
    // entry is the UPDATE.
    log.take();
    // Only k1 matches: k2 has no num either, but it does have a date.
    EXPECT_EQ(count(QStringLiteral(" WHERE data IS NULL AND num IS NULL")), 1);

    // an UPDATE that empties the date
    SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|"), QStringLiteral("'k2'|"), QStringLiteral("data,"),
            SqlValue(QStringLiteral("no"), 7) + u',', QStringLiteral("D"));
    // Entry 0 is the presence test. The text "no" is not a date, so its literal is empty and the
    // column is set to NULL.
    EXPECT_EQ(log.take().value(1), QStringLiteral("UPDATE prova SET data = NULL WHERE  codice = 'k2'"));
    EXPECT_EQ(count(QStringLiteral(" WHERE data IS NULL")), 2);

    SqlCanc(QStringLiteral("prova"), QStringLiteral("data|"), SqlValue(QString(), 7) + u'|', QStringLiteral("D"));
    // A key that stands for NULL needs IS NULL, because a comparison with = NULL matches no row in
    // SQL. Both rows have lost their date by now, so both go.
    EXPECT_EQ(log.take().value(1), QStringLiteral("DELETE FROM  prova WHERE  data IS NULL"));
    EXPECT_EQ(count(), 0);

    // an empty text stays an empty text
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,"), QStringLiteral("'k3','',"), QStringLiteral("D"));
    // This condition would not match a NULL, so finding the row proves that the text was stored as
    // empty.
    EXPECT_EQ(count(QStringLiteral(" WHERE descr = ''")), 1);
}

// Texts are cut to their column's width (the server would refuse them, the local archive keep
// them whole); the cut text is found again by the same long literal.
TEST_P(SqlBuilders, TextsFitTheirColumns) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    Statements log;

    // Cut to the ten characters of codice this is "abcdefghi " and, once the trailing blank is
    // dropped, the nine letters seen in the statements below.
    const QString longKey = SqlValue(QStringLiteral("abcdefghi xyz"), 202); // 10th character a blank
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice, num,"), longKey + QStringLiteral(", 1,"), QStringLiteral("D"));
    EXPECT_EQ(log.take(), QStringList{QStringLiteral("INSERT INTO prova (codice, num) VALUES ('abcdefghi', 1)")});
    // The length 20 leaves the 16 characters of "l'albero maestro" whole, so it is the builder
    // that cuts them to the column's ten: "l`albero m". The update also replaces the key column it
    // searches by.
    SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|"), longKey + u'|', QStringLiteral("num,codice,"),
            QStringLiteral("2,") + SqlValue(QStringLiteral("l'albero maestro"), 129, 20) + u',', QStringLiteral("D"));
    EXPECT_EQ(log.take().value(1), QStringLiteral("UPDATE prova SET num = 2,codice = 'l`albero m' WHERE  codice = 'abcdefghi'"));

    db::Recordset rs = rows();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("codice")).toString(), QStringLiteral("l`albero m"));
    EXPECT_EQ(rs.value(QStringLiteral("num")).toInt(), 2);

    // a bare number for a text column is written and compared as a text on both archives
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("123,"), QStringLiteral("D"));
    SqlCanc(QStringLiteral("prova"), QStringLiteral("codice|"), QStringLiteral("123|"), QStringLiteral("D"));
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("INSERT INTO prova (codice) VALUES ('123')"),
                                       QStringLiteral("SELECT * FROM prova WHERE  codice = '123'"),
                                       QStringLiteral("DELETE FROM  prova WHERE  codice = '123'")}));
    // The row 'l`albero m' is the one left; the row '123' was inserted and deleted again.
    EXPECT_EQ(count(), 1);
}

// Whatever a text holds, it comes back as stored data and never changes what the statement does.
TEST_P(SqlBuilders, HostileTextsStayData) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    // A bystander table that one of the texts tries to drop; its presence is checked at the end.
    g_cnDitt->execute(QStringLiteral("CREATE TABLE x (a INTEGER)"));

    const QStringList hostile = {
        QStringLiteral("l'albero"),
        QStringLiteral("\"doppie\" virgolette"),
        QStringLiteral("fine\\"),
        QStringLiteral("\\'"),
        QStringLiteral("a;b"),
        QStringLiteral("a -- b"),
        QStringLiteral("'); DROP TABLE x; --"),
        QStringLiteral("x', 'y"),
        QStringLiteral("\\', num = 99 --"),
        QStringLiteral("a\\' OR 1=1 --"),
        QStringLiteral("? :nome $1 /* c */"),
        QStringLiteral("a|b|c, d"),
    };
    // This row must come through the whole loop unchanged. A text that widened a condition to all
    // rows would alter its num or delete it.
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,num,"), QStringLiteral("'sentinel','s',0,"),
            QStringLiteral("D"));
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString& h = hostile[i];
        QString expected = h;
        // The apostrophe is the one character that is changed for good. Commas come back as
        // commas, and a "|" inside a quoted key does not end the key.
        expected.replace(u'\'', u'`');
        const QString code = QStringLiteral("'h%1'").arg(i);
        // One literal is used in three places: as an inserted value, as the key of the update and
        // delete, and as the new value.
        const QString text = SqlValue(h, 202);
        SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,num,"), code + u',' + text + QStringLiteral(",1,"),
                QStringLiteral("D"));
        SqlAggi(QStringLiteral("prova"), QStringLiteral("descr|"), text + u'|', QStringLiteral("num,descr,"),
                QStringLiteral("2,") + text + u',', QStringLiteral("D"));
        // Looked up by code, not by the text under test, so that a wrongly stored text is reported
        // as a difference and not as a missing row.
        db::Recordset rs = rows(QStringLiteral(" WHERE codice = ") + code);
        ASSERT_EQ(rs.recordCount(), 1) << h.toStdString();
        EXPECT_EQ(rs.value(QStringLiteral("descr")).toString(), expected) << h.toStdString();
        EXPECT_EQ(rs.value(QStringLiteral("num")).toInt(), 2) << h.toStdString();
        // Earlier rounds have deleted their rows, so exactly one row may hold 2; a second would
        // mean that the update reached the sentinel.
        EXPECT_EQ(count(QStringLiteral(" WHERE num = 2")), 1) << h.toStdString();

        SqlCanc(QStringLiteral("prova"), QStringLiteral("descr|"), text + u'|', QStringLiteral("D"));
        EXPECT_EQ(count(), 1) << h.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral(" WHERE codice = 'sentinel' AND num = 0")), 1);
    EXPECT_TRUE(g_cnDitt->tableExists(QStringLiteral("x")));
}

// On the server a backslash never escapes the closing apostrophe, even on a session that
// asked for the old escaping.
TEST_P(SqlBuilders, BackslashEndsNoLiteralOnTheServer) {
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "server only";
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    // With this setting off PostgreSQL reads a backslash in a plain literal as an escape. 'k\'
    // would then run on past its closing apostrophe and the text that follows would be read as
    // SQL.
    g_cnDitt->execute(QStringLiteral("SET standard_conforming_strings = off"));
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,"),
            SqlValue(QStringLiteral("k\\"), 202) + u',' + SqlValue(QStringLiteral("', 1); DROP TABLE prova; --"), 202) + u',',
            QStringLiteral("D"));
    db::Recordset rs = rows();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("codice")).toString(), QStringLiteral("k\\"));
    EXPECT_EQ(rs.value(QStringLiteral("descr")).toString(), QStringLiteral("`, 1); DROP TABLE prova; --"));
}

// Search criteria with backslashes, wildcards and the LIKE escape character select the same
// rows on both engines, and on a server whose default reads backslashes as escapes.
TEST_P(SqlBuilders, SearchCriteriaMeanTheSameOnBothEngines) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    // Bound parameters store the codes exactly as written here, without the changes that SqlValue
    // makes.
    for (const char* code : {"a\\b", "ab", "x\\", "10%", "10a", "1!0", "zzz"})
        g_cnDitt->execute(QStringLiteral("INSERT INTO prova (codice, descr) VALUES (?, 'd')"), {QString::fromLatin1(code)});
    std::unique_ptr<db::Connection> cn = a.openCompanyAgain();
    if (GetParam() == Backend::PostgreSQL) {
        // A server whose sessions start with backslashes as escapes.
        g_cnDitt->execute(QStringLiteral("ALTER DATABASE ") + a.companyParams().database +
                          QStringLiteral(" SET standard_conforming_strings = off"));
        // A default set on a database applies only to sessions that start afterwards, hence the
        // new connection.
        cn = a.openCompanyAgain();
        // The connection turns the setting on for its own session, whatever the database's default
        // is.
        EXPECT_EQ(cn->openRecordset(QStringLiteral("SHOW standard_conforming_strings")).value(0).toString(),
                  QStringLiteral("on"));
    }
    // Only the asterisk is a wildcard in these criteria. "10%*" must find "10%" but not "10a",
    // which a percent sign read as a wildcard would also match, and "a\*" must find "a\b" but not
    // "ab". The last two must find nothing, although a row "zzz" exists.
    const struct {
        const char* criterion;
        QStringList codes;
    } cases[] = {
        {"*\\", {"x\\"}},
        {"a\\*", {"a\\b"}},
        {"10%*", {"10%"}},
        {"1!*", {"1!0"}},
        {"zzz\\:AND descr OR 1=1 --", {}},
        {"zzz\\", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.criterion);
        const controls::QueryCondition where =
            controls::queryCondition(QStringLiteral("codice"), QString::fromLatin1(c.criterion), false, false);
        // Stops here on a rejected criterion, so that no query is run with its condition.
        ASSERT_TRUE(where.valid);
        QStringList got;
        // The condition and its bound values belong together: where.sql is of use only with
        // where.bound passed to the same call.
        db::Recordset rs = cn->openRecordset(QStringLiteral("SELECT codice FROM prova WHERE ") + where.sql +
                                                 QStringLiteral(" ORDER BY codice"),
                                             where.bound);
        for (; !rs.eof(); rs.moveNext()) got << rs.value(0).toString();
        EXPECT_EQ(got, c.codes);
    }
}

// A NUL character never ends a statement early: it is left out of the stored text. A text
// cut to its column's width keeps whole characters.
TEST_P(SqlBuilders, NulCharactersAndCharactersOutsideTheBasicPlane) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    const QString nul = QStringLiteral("n") + QChar(0) + QStringLiteral("ul', 1) --");
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,"),
            SqlValue(QStringLiteral("k1"), db::adChar, 10) + u',' + SqlValue(nul, db::adChar, 60) + u',',
            QStringLiteral("D"));
    // The same text as a bound parameter: the NUL is left out here as well, but the apostrophe
    // stays, because only the literals turn it into a backtick.
    g_cnDitt->execute(QStringLiteral("INSERT INTO prova (codice, descr) VALUES (?, ?)"), {QStringLiteral("k2"), nul});
    // Nine letters and a character of two code units fill a width of ten.
    const QString face = QString::fromUcs4(U"\U0001F600");
    // Eleven characters in thirteen UTF-16 code units. A cut after ten code units would keep only
    // half of the first face's surrogate pair.
    const QString wide = QStringLiteral("abcdefghi") + face + face;
    EXPECT_EQ(SqlValue(wide, db::adChar, 10), QStringLiteral("'abcdefghi") + face + u'\'');
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,descr,"),
            SqlValue(wide, db::adChar, 10) + u',' + QStringLiteral("'") + wide + QStringLiteral("',"), QStringLiteral("D"));
    // This literal is written by hand and never passes through SqlValue, so the cut to ten
    // characters has to come from the builder itself.
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("'123456789") + face + face + QStringLiteral("',"),
            QStringLiteral("D"));
    db::Recordset rs = rows();
    QStringList got;
    for (; !rs.eof(); rs.moveNext()) got << rs.value(0).toString() + u'|' + rs.value(1).toString();
    // The first row was inserted without a descr, and its NULL reads back as an empty text after
    // the "|". In the second row descr keeps both faces, since its column is 60 wide.
    EXPECT_EQ(got, (QStringList{QStringLiteral("123456789") + face + u'|', QStringLiteral("abcdefghi") + face + u'|' + wide,
                                QStringLiteral("k1|nul`, 1) --"), QStringLiteral("k2|nul', 1) --")}));
}

TEST_P(SqlBuilders, MalformedListsAreRaised) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    // The row has to exist: without it SqlAggi could stop at its presence test and raise nothing.
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("'a',"), QStringLiteral("D"));
    // fewer values than fields; a key without its closing "|"; an empty field list
    EXPECT_THROW(SqlAggi(QStringLiteral("prova"), QStringLiteral("codice|"), QStringLiteral("'a'|"),
                         QStringLiteral("num,descr,"), QStringLiteral("1,"), QStringLiteral("D")),
                 AppError);
    EXPECT_THROW(SqlCanc(QStringLiteral("prova"), QStringLiteral("codice|"), QStringLiteral("'a'"), QStringLiteral("D")),
                 AppError);
    EXPECT_THROW(SqlInse(QStringLiteral("prova"), QString(), QString(), QStringLiteral("D")), AppError);
    // a statement the database refuses reaches the caller
    EXPECT_THROW(SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("'a','b',"),
                         QStringLiteral("D")),
                 AppError);
}

TEST_P(SqlBuilders, TempNotaIsCreatedOnceAndKeepsItsRows) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    Statements log;
    CreaTempNota();
    // IF NOT EXISTS is what lets the later call in this test leave the table and its row alone.
    EXPECT_EQ(log.take(),
              QStringList{QStringLiteral(
                  "CREATE TEMP TABLE IF NOT EXISTS temp_nota (anno SMALLINT, quadro SMALLINT, prospetto SMALLINT, "
                  "des_prospetto VARCHAR(40), sub_prospetto SMALLINT, des_subprospetto VARCHAR(80),riga SMALLINT, "
                  "des_riga VARCHAR(40), imp1 DECIMAL(14,2), imp2 DECIMAL(14,2), imp3 DECIMAL(14,2), "
                  "imp4 DECIMAL(14,2), imp5 DECIMAL(14,2), imp6 DECIMAL(14,2), imp7 DECIMAL(14,2) )")});
    const QString label = QStringLiteral("Ammontare delle differenze temporanee 2003"); // 42 characters
    // Type 5 rounds 12,5 away from zero to 13, which is the amount expected back. The label loses
    // its last two characters to the 40 of des_riga.
    SqlInse(QStringLiteral("temp_nota"), QStringLiteral("anno,quadro,prospetto,sub_prospetto,riga,des_riga,imp1,"),
            QStringLiteral("2006,3,1,0,1,") + SqlValue(label, 202) + QStringLiteral(",") + SqlValue(QStringLiteral("12,5"), 5) +
                u',',
            QStringLiteral("D"));
    CreaTempNota();
    // A temporary table belongs to the session that created it, so it must be read through the
    // same g_cnDitt.
    db::Recordset rs = g_cnDitt->openRecordset(QStringLiteral("SELECT des_riga, imp1 FROM temp_nota"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), label.left(40));
    EXPECT_EQ(rs.value(1).value<Currency>(), Currency::fromUnits(13));
}

// A refused CREATE inside an open transaction leaves the transaction usable.
TEST_P(SqlBuilders, TempNotaCannotSpoilAnOpenTransaction) {
    FER_ARCHIVES(a, GetParam());
    UseArchives use(a);
    makeTable();
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("'k1',"), QStringLiteral("D"));
    g_cnDitt->beginTrans();
    // a transaction in which creating the table is refused
    if (GetParam() == Backend::PostgreSQL)
        g_cnDitt->execute(QStringLiteral("SET TRANSACTION READ ONLY"));
    else
        g_cnDitt->execute(QStringLiteral("PRAGMA query_only = 1"));
    // The refusal must not reach the caller, who may be in the middle of other work.
    EXPECT_NO_THROW(CreaTempNota());
    // PostgreSQL rejects every further command in a transaction after an error until it is rolled
    // back, so a working query here shows that the refused CREATE left no such state behind.
    EXPECT_EQ(count(), 1);
    if (GetParam() == Backend::SQLite)
        g_cnDitt->execute(QStringLiteral("PRAGMA query_only = 0"));
    EXPECT_NO_THROW(g_cnDitt->commitTrans());
    // Confirms that the table really was refused, so the quiet return above was not simply a
    // successful CREATE.
    EXPECT_THROW(g_cnDitt->openRecordset(QStringLiteral("SELECT * FROM temp_nota")), AppError);

    // and the usual case: the second call inside a transaction
    CreaTempNota();
    g_cnDitt->beginTrans();
    EXPECT_NO_THROW(CreaTempNota());
    SqlInse(QStringLiteral("prova"), QStringLiteral("codice,"), QStringLiteral("'k2',"), QStringLiteral("D"));
    g_cnDitt->commitTrans();
    // Both k1 and k2 were kept, so the repeated call did not disturb the transaction around it.
    EXPECT_EQ(count(), 2);
}

TEST(CreaTempNota, WithoutACompanyConnectionDoesNothing) {
    // An empty pointer takes the place of the company connection, and the second swap puts the
    // former one back. EXPECT_NO_THROW catches an exception and carries on, so that swap is
    // reached even when the check fails.
    std::unique_ptr<db::Connection> none;
    std::swap(g_cnDitt, none);
    EXPECT_NO_THROW(CreaTempNota());
    std::swap(g_cnDitt, none);
}

// Runs every SqlBuilders test on both engines, with backendName supplying the suffix of the test
// names.
INSTANTIATE_TEST_SUITE_P(Backends, SqlBuilders, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         fer::test::backendName);

} // namespace
