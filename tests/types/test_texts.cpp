// Texts as the user reads them: characters counted and cut whole, what a typed line keeps,
// a stored text as it is shown.
#include "types/Texts.h"

#include <gtest/gtest.h>

using namespace fer;

namespace {

const QString kFace = QString::fromUcs4(U"\U0001F600"); // two code units, one character
// The first half of a surrogate pair with nothing to complete it: a QString can hold it, though it
// is no character.
const QChar kLoneHigh(0xD83D);

// A surrogate pair counts as one and is not split: "ab", the face and "c" are five code units but
// four characters. A lone half counts as one too, and a cut beyond the end gives the whole text.
TEST(TypedLines, CharactersAreCountedAndCutWhole) {
    const struct {
        QString text;
        qsizetype chars;
        qsizetype cut;
        QString left;
    } cases[] = {
        {QStringLiteral("abc"), 3, 2, QStringLiteral("ab")},
        {QStringLiteral("ab") + kFace, 3, 3, QStringLiteral("ab") + kFace},
        {QStringLiteral("ab") + kFace + QStringLiteral("c"), 4, 2, QStringLiteral("ab")},
        {kFace + kFace, 2, 1, kFace},
        {QStringLiteral("a") + kLoneHigh, 2, 5, QStringLiteral("a") + kLoneHigh},
        {QString(), 0, 3, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(charCount(c.text), c.chars);
        EXPECT_EQ(leftChars(c.text, c.cut), c.left);
    }
}

// Null, control characters and lone surrogate halves are dropped, while a tab stays. A line break
// becomes one space, and "\r\n" counts as a single break.
TEST(TypedLines, ALineKeepsWhatItShows) {
    const struct {
        QString typed;
        QString kept;
    } cases[] = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b; DROP TABLE canary"), QStringLiteral("ab; DROP TABLE canary")},
        {QStringLiteral("x") + kLoneHigh + QStringLiteral("y"), QStringLiteral("xy")},
        {QStringLiteral("x") + QChar(0xDE00) + QStringLiteral("y"), QStringLiteral("xy")},
        {QStringLiteral("riga uno\r\nriga due\nfine"), QStringLiteral("riga uno riga due fine")},
        {QStringLiteral("a\tb\x01\x1b\x7f"), QStringLiteral("a\tb")},
        {QStringLiteral("dell'anno ") + kFace, QStringLiteral("dell'anno ") + kFace},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(typedLine(c.typed), c.kept);
        // The question and the cleaning must agree: a text has untypable characters exactly when
        // typedLine changes it, line breaks included.
        EXPECT_EQ(hasUntypableChars(c.typed), c.typed != c.kept);
    }
    EXPECT_EQ(shownText(QStringLiteral("Acquisizioni dell`esercizio")), QStringLiteral("Acquisizioni dell'esercizio"));
}

} // namespace
