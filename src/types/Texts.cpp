/*
 * Counts, cuts and cleans UTF-16 text without parting a surrogate pair. typedLine and
 * hasUntypableChars rest on the same three tests, so a change to what is dropped or replaced must
 * reach both.
 */
#include "types/Texts.h"

namespace fer {
namespace {

// Whether the code unit at `i` is a surrogate without its partner.
bool loneSurrogate(const QString& s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate()) return i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate()) return i == 0 || !s.at(i - 1).isHighSurrogate();
    return false;
}

bool lineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// A character a line never shows: NUL and the other control characters but the tab.
bool unshown(QChar c) { return (c.unicode() < 0x20 && c != u'\t' && !lineBreak(c)) || c.unicode() == 0x7f; }

} // namespace

qsizetype charCount(const QString& text) {
    qsizetype n = 0;
    // Only the second half of a pair is skipped; a lone surrogate counts as one character.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) ++n;
    return n;
}

QString leftChars(const QString& text, qsizetype n) {
    qsizetype units = 0;
    // Advances by whole characters, two units for a pair: an emoji followed by "a" cut to 1 keeps
    // both units of the emoji.
    for (qsizetype chars = 0; chars < n && units < text.size(); ++chars)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(units);
}

QString typedLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (lineBreak(c)) {
            // CR LF yields one blank, written for the CR; any other break yields its own.
            if (!(c == u'\n' && i > 0 && text.at(i - 1) == u'\r')) out += u' ';
        } else if (!unshown(c) && !loneSurrogate(text, i)) {
            // Pairs are judged on the source text, so dropping a control character between two
            // halves does not join them.
            out += c;
        }
    }
    return out;
}

bool hasUntypableChars(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (lineBreak(text.at(i)) || unshown(text.at(i)) || loneSurrogate(text, i)) return true;
    return false;
}

QString shownText(QString stored) { return stored.replace(u'`', u'\''); }

} // namespace fer
