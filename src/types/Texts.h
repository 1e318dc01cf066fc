#pragma once
// Texts as the user reads them, shared by every layer:
//  - a character is what the user sees as one: a pair of surrogates (an emoji, say) counts
//    once and is never split, so a cut to a width never leaves half of one;
//  - a typed or pasted line keeps only what a line shows: a NUL, the other control
//    characters (a tab excepted) and a lone surrogate are dropped, a line break becomes a
//    blank, so that what is stored is what the field showed;
//  - stored texts keep a backtick where the user wrote an apostrophe (the SQL literals
//    write it so); screens, documents and the XBRL instance show the apostrophe again.
// None of these fails.
#include <QString>

namespace fer {

// The number of characters of the text.
qsizetype charCount(const QString& text);
// The first `n` characters (all of them when the text is shorter; none for n <= 0).
QString leftChars(const QString& text, qsizetype n);
// The text as a typed or pasted line keeps it (see above).
QString typedLine(const QString& text);
// Whether typedLine would change the text.
bool hasUntypableChars(const QString& text);
// A stored text as it is shown: every backtick an apostrophe.
QString shownText(QString stored);

} // namespace fer
