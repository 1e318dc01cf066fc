/*
 * Checks two table-like sources, LstUbnd and TDBUbnd_Array, first by direct calls and then through
 * Qt views fed by UnboundListModel. A source is sized with SetDims, filled cell by cell, and then
 * read in blocks of rows or searched by column; attaching it to a view gives it a model that
 * fetches those blocks as the view needs them. Both sources read blocks by the same rule, which
 * the typed tests cover. They differ in how they search, in what a second SetDims does to the
 * cells, and in failures: one throws to its caller, the other asks the user through a prompt.
 */
#include "common/ListSources.h"
#include "types/Currency.h"
#include "support/EndProgramTrap.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

using namespace fer;

namespace {

// A source of `rows` x `cols` whose cell (r, c) holds "r<r>c<c>".
template <class Source>
std::unique_ptr<Source> filled(qint32 rows, qint16 cols) {
    auto s = std::make_unique<Source>();
    // Sizing comes first: a TDBUbnd_Array that was never sized throws on access.
    s->SetDims(rows, cols);
    for (qint32 r = 0; r < rows; ++r)
        for (qint16 c = 0; c < cols; ++c) s->setValue(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    return s;
}

template <class Source>
class BothSources : public ::testing::Test {};
using SourceTypes = ::testing::Types<LstUbnd, TDBUbnd_Array>;
TYPED_TEST_SUITE(BothSources, SourceTypes);

// The first row served is start plus offset, and the block stops at the end of the table: start 3,
// offset 1 and five wanted give only rows 4 and 5 of six. With a null start a positive offset
// counts from just before the first row and a negative one from just past the last, so -2 of six
// rows begins at 4.
TYPED_TEST(BothSources, ReadRule) {
    struct Case {
        qint32 rows;
        Value start;
        qint32 offset;
        int wanted;
        QList<qint32> served;
        // Position of the first row served, or no value when the block is empty.
        std::optional<qint32> hint;
    };
    // A first row outside the table yields an empty block and is not moved to the nearest row: 2 -
    // 3 = -1 serves nothing, although rows 0 to 2 would lie within the four wanted.
    const Case cases[] = {
        {6, 3, 1, 5, {4, 5}, 4},
        {10, 0, 0, 3, {0, 1, 2}, 0},
        {6, 2, -3, 4, {}, std::nullopt},
        {6, QStringLiteral("3"), 1, 5, {4, 5}, 4}, // a bookmark back as the text of a number
        {6, nullValue(), 1, 3, {0, 1, 2}, 0},      // no start: 1 names the first row
        {6, nullValue(), -1, 3, {5}, 5},           // and -1 the last
        {6, nullValue(), -2, 5, {4, 5}, 4},
        {6, nullValue(), 0, 5, {}, std::nullopt},
        {0, 0, 0, 5, {}, std::nullopt},
        {0, nullValue(), 1, 5, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto s = filled<TypeParam>(c.rows, 2);
        const UnboundRows got = s->UnboundReadDataEx(c.start, c.offset, c.wanted, {0, 1});
        EXPECT_EQ(got.bookmarks, c.served) << c.rows << " " << c.start.toString().toStdString() << " " << c.offset;
        EXPECT_EQ(got.rowCount(), c.served.size());
        EXPECT_EQ(got.hint, c.hint) << c.rows << " " << c.offset;
        for (int i = 0; i < got.values.size(); ++i)
            EXPECT_EQ(got.values[i], QList<Value>({QStringLiteral("r%1c0").arg(c.served[i]),
                                                   QStringLiteral("r%1c1").arg(c.served[i])}));
    }
}

TYPED_TEST(BothSources, ControlColumnsInTheirOwnOrder) {
    auto s = filled<TypeParam>(3, 2);
    const UnboundRows got = s->UnboundReadDataEx(1, 0, 1, {1, 0});
    ASSERT_EQ(got.values.size(), 1);
    EXPECT_EQ(got.values[0], QList<Value>({QStringLiteral("r1c1"), QStringLiteral("r1c0")}));
}

TYPED_TEST(BothSources, SizedWithNoRows) {
    auto s = std::make_unique<TypeParam>();
    s->SetDims(0, 2);
    const Value rows = s->RowCount(), cols = s->ColCount();
    // The types are checked apart from the values because QVariant equality converts between
    // numeric types and would accept a qint16 where a qint32 is due.
    EXPECT_EQ(rows.metaType(), QMetaType::fromType<qint32>());
    EXPECT_EQ(cols.metaType(), QMetaType::fromType<qint16>());
    EXPECT_EQ(rows.toInt(), 0);
    EXPECT_EQ(cols.toInt(), 2);
    Value answer = QStringLiteral("as given");
    s->UnboundFindData(0, QStringLiteral("x"), answer);
    // A search without a match differs by source: LstUbnd leaves the caller's answer untouched,
    // TDBUbnd_Array overwrites it with a qint16 zero.
    if (std::is_same_v<TypeParam, LstUbnd>)
        EXPECT_EQ(answer, QStringLiteral("as given"));
    else
        EXPECT_EQ(answer, QVariant::fromValue<qint16>(0));
}

TEST(LstUbnd, FindsTheFirstCellContainingTheTextCaseCounting) {
    auto s = std::make_unique<LstUbnd>();
    s->SetDims(5, 1);
    const QStringList cells{"Rossi", "Bianchi", "PROSSIMO", "ROSSI", "x"};
    for (int r = 0; r < cells.size(); ++r) s->setValue(r, 0, cells[r]);
    // The null replaces "Bianchi" so that the search has to pass over a null cell. "ROSS" then
    // skips "Rossi" for its case and stops at "PROSSIMO", row 2, before reaching "ROSSI".
    s->setValue(1, 0, nullValue());
    Value answer;
    s->UnboundFindData(0, QStringLiteral("ROSS"), answer);
    EXPECT_EQ(answer, QVariant::fromValue<qint32>(2));
    answer = QVariant::fromValue<qint32>(4);
    s->UnboundFindData(0, QStringLiteral("ross"), answer);
    EXPECT_EQ(answer, QVariant::fromValue<qint32>(4)); // nothing found: left as given
    // A null text matches nothing, although an empty text would be contained in every string.
    s->UnboundFindData(0, nullValue(), answer);
    EXPECT_EQ(answer, QVariant::fromValue<qint32>(4));
}

// A list shows a stored backtick as an apostrophe: typing what it shows finds the row.
TEST(LstUbnd, FindsATextByWhatTheListShows) {
    auto s = std::make_unique<LstUbnd>();
    s->SetDims(3, 1);
    const QStringList cells{"Studio Bianchi", "Studio dell`Orto", "Sant'Anna"};
    for (int r = 0; r < cells.size(); ++r) s->setValue(r, 0, cells[r]);
    const struct {
        const char* sought;
        int row;
    } cases[] = {{"dell'O", 1}, {"dell`O", 1}, {"Sant'", 2}, {"Sant`A", 2}, {"dell O", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sought);
        Value answer = QStringLiteral("as given");
        s->UnboundFindData(0, QString::fromLatin1(c.sought), answer);
        EXPECT_EQ(answer, c.row < 0 ? Value(QStringLiteral("as given")) : QVariant::fromValue<qint32>(c.row));
    }
    // Typed into the list as the user reads it.
    QListView view;
    s->Attach(&view);
    view.show();
    // The model holds only the rows fetched so far, so they are loaded before the keyboard search
    // needs row 1.
    s->model()->fetchAll();
    // Row 0 also begins with "Studio ", so only the part after the space can move the selection to
    // row 1.
    view.setCurrentIndex(view.model()->index(0, 0));
    ASSERT_EQ(view.currentIndex().row(), 0);
    view.keyboardSearch(QStringLiteral("Studio dell'"));
    EXPECT_EQ(view.currentIndex().row(), 1);
}

TEST(TDBUbnd_Array, FindsTrimmedEqualTextsAndNumbersAsWholeNumbers) {
    struct Case {
        Value cell;
        Value sought;
        bool match;
    };
    // When either side is a number both are compared as whole numbers: "007 " equals 7, but "7 -
    // sette" is no number as a whole. Two texts are compared trimmed and with case counting.
    // Currency has 10000 ticks to the unit, so 70000 ticks equal 7.
    const Case cases[] = {
        {QStringLiteral("07"), 7, true},
        {QStringLiteral("007 "), 7, true},
        {QStringLiteral("7 - sette"), 7, false},
        {QStringLiteral("A1 "), QStringLiteral(" A1"), true},
        {QStringLiteral("a1"), QStringLiteral(" A1"), false},
        {7, QStringLiteral("07"), true},
        {QVariant::fromValue(Currency::fromTicks(70000)), QStringLiteral("7"), true},
        {6.5, 7, true}, // whole numbers: an exact half goes away from zero
        {nullValue(), 7, false},
        {QStringLiteral("x"), nullValue(), false},
        // texts as shown: a stored backtick is the apostrophe it stands for
        {QStringLiteral("dell`Orto "), QStringLiteral("dell'Orto"), true},
        {QStringLiteral("dell'Orto"), QStringLiteral("dell`Orto"), true},
        {QStringLiteral("dell`Orto"), QStringLiteral("dell Orto"), false},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<TDBUbnd_Array>();
        s->SetDims(2, 1);
        s->setValue(0, 0, QStringLiteral("zzz"));
        s->setValue(1, 0, c.cell);
        Value answer = QStringLiteral("as given");
        s->UnboundFindData(0, c.sought, answer);
        // A hit is a qint32 row and a miss a qint16 zero. The wanted cell sits in row 1, behind a
        // row that never matches, so that a hit cannot be mistaken for a miss.
        const Value expected = c.match ? QVariant::fromValue<qint32>(1) : QVariant::fromValue<qint16>(0);
        EXPECT_EQ(answer, expected) << c.cell.toString().toStdString() << " / " << c.sought.toString().toStdString();
    }
}

TEST(TDBUbnd_Array, SetDimsKeepsTheRowsAndFailuresReachTheCaller) {
    auto s = std::make_unique<TDBUbnd_Array>();
    EXPECT_THROW(s->Value(0, 0), AppError); // nothing before the first sizing
    s->SetDims(10, 2);
    for (int r = 0; r < 7; ++r) s->setValue(r, 1, r * 10);
    // Going from ten rows to seven must leave the seven filled ones as they were, unlike LstUbnd,
    // where SetDims empties the cells.
    s->SetDims(7, 2);
    EXPECT_EQ(s->RowCount().toInt(), 7);
    for (int r = 0; r < 7; ++r) EXPECT_EQ(s->Value(r, 1), r * 10);
    try {
        s->Value(7, 0);
        ADD_FAILURE() << "row 7 of 7 read";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrSubscript);
    }
    EXPECT_THROW(s->SetDims(7, 3), AppError); // the columns of a sized table stay
    EXPECT_EQ(s->ColCount().toInt(), 2);
    // Both calls must throw: column 2 lies outside the two columns, and "primo" cannot be read as
    // a row number.
    EXPECT_THROW(s->UnboundReadDataEx(0, 0, 1, {2}), AppError);
    EXPECT_THROW(s->UnboundReadDataEx(QStringLiteral("primo"), 0, 1, {0}), AppError);
}

TEST(LstUbnd, SetDimsEmptiesTheTableAndEveryFailureGoesThroughErrHndl) {
    test::EndProgramTrap trap;
    ScriptedPrompts prompts;
    auto s = filled<LstUbnd>(5, 2);
    // Even the same dimensions clear the cells: (0, 0) held "r0c0" and is Empty afterwards.
    s->SetDims(5, 2);
    EXPECT_TRUE(isEmptyValue(s->Value(0, 0)));

    struct Case {
        // The routine name as it stands in the prompt text, compared letter by letter.
        const char* routine;
        std::function<void()> failing;
    };
    Value answer;
    const Case cases[] = {
        {"Value_Get", [&] { EXPECT_TRUE(isEmptyValue(s->Value(5, 0))); }}, // rows are 0 to 4
        {"Value_Let", [&] { s->setValue(0, 2, 1); }},
        {"UnboubdFindData", [&] { s->UnboundFindData(3, QStringLiteral("x"), answer); }},
        {"UnboundReadDataEx", [&] { EXPECT_EQ(s->UnboundReadDataEx(0, 0, 3, {0, 5}).rowCount(), 0); }},
        {"UnboundReadDataEx", [&] { s->UnboundReadDataEx(QStringLiteral("primo"), 0, 3, {0}); }},
    };
    for (const Case& c : cases) {
        prompts.clear();
        // Retry runs the failing step again, which fails again and brings the second box; Ignore
        // then lets the call return, with an empty result where it has one. Hence two requests for
        // each case.
        prompts.answer(AnsRetry).answer(AnsIgnore);
        c.failing();
        ASSERT_EQ(prompts.requests().size(), 2) << c.routine;
        EXPECT_TRUE(prompts.texts()[1].contains(QStringLiteral("nel modulo: LstUbnd,\r\nalla routine: %1,\r\n")
                                                    .arg(c.routine)))
            << prompts.texts()[1].toStdString();
        EXPECT_TRUE(prompts.texts()[1].endsWith("errore DLL: 0"));
    }
    // Abort does not return to the caller: it ends the program, which shows up here as
    // ProgramEnded.
    prompts.answer(AnsAbort);
    EXPECT_THROW(s->Value(-1, 0), ProgramEnded);
}

// ---- shown in real views -------------------------------------------------------------------

TEST(UnboundListModel, ListFetchesOnlyWhatItShowsUntilScrolled) {
    auto s = filled<LstUbnd>(1000, 2);
    QListView view;
    view.resize(200, 100);
    s->Attach(&view);
    view.show();
    QApplication::processEvents();
    UnboundListModel* model = s->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(view.model(), model);
    EXPECT_GT(model->rowCount(), 0);
    EXPECT_LT(model->rowCount(), 1000);
    EXPECT_EQ(model->index(3, 0).data().toString(), "r3c0");
    EXPECT_EQ(model->positionHint(), std::optional<qint32>(0));

    // Each jump to the bottom makes the view ask for more rows once events are processed. The
    // limit of 100 rounds keeps the test from looping forever if fetching stalls.
    for (int i = 0; i < 100 && model->canFetchMore({}); ++i) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_EQ(model->bookmark(999), 999);

    // A search through the view goes through the find rule, from the first row.
    const QModelIndexList hits = model->match(model->index(500, 0), Qt::DisplayRole, "r99", 1, Qt::MatchExactly);
    ASSERT_EQ(hits.size(), 1);
    // The start index 500 and the exact-match flag have no say: the source's own search begins at
    // row 0 and finds "r99" within "r99c0".
    EXPECT_EQ(hits[0].row(), 99);
}

TEST(UnboundListModel, TableShowsEveryColumnAndRefetchesAfterAChange) {
    auto s = filled<LstUbnd>(3, 2);
    QTableView view;
    s->Attach(&view);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.model()->columnCount(), 2);
    EXPECT_EQ(view.model()->index(2, 1).data().toString(), "r2c1");
    s->setValue(2, 1, QVariant::fromValue(Currency::fromTicks(-12345)));
    // The model is told to read again after the cell has changed; ticks of -12345 then show as
    // -1,2345, with four decimals and a comma.
    s->Refetch();
    s->model()->fetchAll();
    EXPECT_EQ(view.model()->index(2, 1).data().toString(), "-1,2345");

    // Another source attached to the same view takes its model over; the first one lets go.
    auto other = filled<LstUbnd>(1, 1);
    other->Attach(&view);
    EXPECT_EQ(s->model(), nullptr);
    EXPECT_EQ(other->model(), view.model());
    // The first source no longer owns the view's model, so its destruction must not empty the list
    // the other one now feeds.
    s.reset();
    other->model()->fetchAll();
    EXPECT_EQ(view.model()->rowCount(), 1);
    other.reset(); // a source that goes leaves an empty list
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST(UnboundListModel, ComboFindsByTheCombosRule) {
    auto s = std::make_unique<TDBUbnd_Array>();
    s->SetDims(3, 2);
    const QStringList codes{"07", "A1 ", "B2"};
    for (int r = 0; r < 3; ++r) {
        s->setValue(r, 0, codes[r]);
        s->setValue(r, 1, QStringLiteral("voce %1").arg(r));
    }
    QComboBox combo;
    s->Attach(&combo);
    combo.show();
    // count() sees only fetched rows, so the three are loaded first.
    s->model()->fetchAll();
    EXPECT_EQ(combo.count(), 3);
    // Both sides are trimmed, so " A1" finds the stored "A1 ".
    EXPECT_EQ(combo.findText(" A1"), 1);
    EXPECT_EQ(combo.findText("7"), 0);
    EXPECT_EQ(combo.findText("zz"), 0); // nothing found names the first row
    combo.setCurrentIndex(combo.findText("B2"));
    EXPECT_EQ(combo.currentText(), "B2");
    // The current row stays 2 when the shown column changes, so the text turns from the code to
    // its description.
    combo.setModelColumn(1);
    EXPECT_EQ(combo.currentText(), "voce 2");
}

} // namespace
