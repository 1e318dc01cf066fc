// What a typed or pasted line keeps and how long it may be, counted in characters, in the
// entry fields and the editable combos; how lists and grids show a stored text.
#include "common/ListSources.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/edtCampo.h"
#include "types/Texts.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <gtest/gtest.h>

using namespace fer;
using fer::controls::edtCampo;

namespace {

const QString kFace = QString::fromUcs4(U"\U0001F600"); // two code units, one character
const QChar kLoneHigh(0xD83D);

// Pasted text: the field shows what it holds, and holds what will be stored.
TEST(edtCampoTyping, APasteKeepsWhatTheLineShows) {
    edtCampo box;
    const struct {
        QString pasted;
        QString held;
    } cases[] = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b; DROP TABLE canary"), QStringLiteral("ab; DROP TABLE canary")},
        {QStringLiteral("a") + kLoneHigh + QStringLiteral("b"), QStringLiteral("ab")},
        {QStringLiteral("uno\r\ndue"), QStringLiteral("uno due")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        box.setText_(QString());
        QApplication::clipboard()->setText(c.pasted);
        box.paste();
        EXPECT_EQ(box.Text(), c.held);
        EXPECT_EQ(box.cursorPosition(), c.held.size());
    }
    // Under a mask as well.
    box.setText_(QString());
    box.setInputMask_(QStringLiteral("A"));
    QApplication::clipboard()->setText(QStringLiteral("ab") + QChar(0) + QStringLiteral("c"));
    box.paste();
    EXPECT_EQ(box.Text(), QStringLiteral("ABC"));
}

// The maximum length counts characters: a character of two code units fits in the last
// place whole, or not at all.
TEST(edtCampoTyping, TheMaximumLengthCountsCharacters) {
    edtCampo box;
    box.setMaxLength_(40);
    const QString x39(39, u'x');
    box.setText_(x39);
    box.end(false);
    box.insert(kFace);
    EXPECT_EQ(box.Text(), x39 + kFace);
    box.insert(kFace); // full: nothing more goes in
    EXPECT_EQ(box.Text(), x39 + kFace);
    box.setCursorPosition(5);
    box.insert(QStringLiteral("y")); // typed in the middle of a full field: refused
    EXPECT_EQ(box.Text(), x39 + kFace);
    // A paste that does not fit keeps its first characters, at the caret.
    box.setText_(QString(37, u'x'));
    box.setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("ab") + kFace + QStringLiteral("cd"));
    box.paste();
    EXPECT_EQ(box.Text(), QStringLiteral("xxab") + kFace + QString(35, u'x'));
    EXPECT_EQ(box.cursorPosition(), 6);
    // A text set by code keeps its first forty characters, whole.
    box.setText_(x39 + kFace + QStringLiteral("z"));
    EXPECT_EQ(box.Text(), x39 + kFace);
    box.setText_(QString(40, u'x') + kFace);
    EXPECT_EQ(box.Text(), QString(40, u'x'));
    // Query mode takes criteria of any length.
    box.setQueryStatus(1);
    box.setText_(QString(45, u'x'));
    EXPECT_EQ(box.Text().size(), 45);
}

TEST(TDBComboTyping, APasteKeepsWhatTheLineShows) {
    controls::TDBCombo combo;
    QApplication::clipboard()->setText(QStringLiteral("1") + QChar(0) + QStringLiteral("2"));
    combo.lineEdit()->paste();
    EXPECT_EQ(combo.Text(), QStringLiteral("12"));
}

// A list shows a stored backtick as the apostrophe it stands for; the value it yields and
// finds stays the stored one.
TEST(ListsShowStoredTexts, ABacktickIsShownAsAnApostrophe) {
    LstUbnd src;
    src.SetDims(1, 2);
    src.setValue(0, 0, QStringLiteral("3"));
    src.setValue(0, 1, QStringLiteral("Acquisizioni dell`esercizio"));
    controls::TDBList list;
    src.Attach(&list);
    list.setListField(1);
    list.setText_(QStringLiteral("Acquisizioni dell`esercizio"));
    EXPECT_EQ(list.Row(), 0);
    auto* shown = qobject_cast<QStyledItemDelegate*>(list.itemDelegate());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayText(list.model()->index(0, 1).data(), QLocale()), QStringLiteral("Acquisizioni dell'esercizio"));
    EXPECT_EQ(list.Text(), QStringLiteral("Acquisizioni dell`esercizio"));
}

} // namespace
