#include "platform/controls/edtCampo.h"

#include "types/Currency.h"
#include "types/DateValue.h"
#include "types/Texts.h"
#include "platform/controls/ControlEvents.h"

#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <utility>

namespace fer::controls {

namespace {

ValueFormatter g_formatter = nullptr;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Characters a search criterion is written with, whatever the query mask.
bool isQueryOperator(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!') ||
           c == QLatin1Char(':') || c == QLatin1Char(' ') || c == QLatin1Char('*') || c == QLatin1Char('?');
}

QString plainText(const Value& v) {
    const QLocale it(QLocale::Italian, QLocale::Italy);
    if (v.metaType() == QMetaType::fromType<fer::DateValue>())
        return fer::italianDate(v.value<fer::DateValue>().date());
    if (v.metaType() == QMetaType::fromType<QDate>()) return italianDate(v.toDate());
    if (v.metaType() == QMetaType::fromType<fer::Currency>())
        return it.toString(double(v.value<fer::Currency>().ticks()) / double(fer::Currency::Scale), 'f', 2);
    if (v.metaType() == QMetaType::fromType<double>() || v.metaType() == QMetaType::fromType<float>()) {
        QString s = it.toString(v.toDouble(), 'f', 10);
        s.remove(QRegularExpression(QStringLiteral(",?0+$")));
        return s.remove(QLatin1Char('.'));
    }
    return v.toString();
}

bool isIdentifier(const QString& field) {
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?\z)"));
    return re.match(field).hasMatch();
}

// A number typed with the Italian separators as an SQL number.
bool numberLiteral(QString v, QString& out) {
    v = v.trimmed();
    v.remove(QLatin1Char('.'));
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression re(QStringLiteral(R"(^[-+]?\d+(\.\d+)?\z)"));
    if (!re.match(v).hasMatch()) return false;
    if (v.startsWith(QLatin1Char('+'))) v.remove(0, 1);
    out = v;
    return true;
}

// A date typed as d/m/yyyy (or with "-" or "."), or as ddmmyyyy, as an SQL date.
bool dateLiteral(const QString& v, QString& out) {
    const QString t = v.trimmed();
    QDate d;
    static const QRegularExpression eight(QStringLiteral(R"(^(\d{2})(\d{2})(\d{4})\z)"));
    static const QRegularExpression dmy(QStringLiteral(R"(^(\d{1,2})[/.-](\d{1,2})[/.-](\d{4})\z)"));
    QRegularExpressionMatch m = eight.match(t);
    if (!m.hasMatch()) m = dmy.match(t);
    if (m.hasMatch()) d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return false;
    out = QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    return true;
}

// The escape character of the LIKE patterns (not a backslash, which the engines read
// differently).
constexpr QChar kLikeEscape = u'!';

// A text as the user reads it: a backtick is the apostrophe it stands for (types/Texts.h).
QString readText(const QString& v) { return shownText(v); }

// A stored text as the user reads it, in SQL: without its outer blanks, every backtick an
// apostrophe. Both engines know TRIM and REPLACE; the two literals are constants.
QString readColumn(const QString& field) {
    return QStringLiteral("REPLACE(TRIM(") + field + QStringLiteral("), '`', '''')");
}

} // namespace

void takeTypedLinesOnly(QLineEdit* edit) {
    if (!edit) return;
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] {
        const QString t = edit->text();
        if (!hasUntypableChars(t)) return;
        const int pos = int(typedLine(t.left(edit->cursorPosition())).size());
        edit->setText(typedLine(t));
        edit->setCursorPosition(pos);
    });
}

int maskKey(int code, QChar maskLetter) {
    const auto upper = [](int c) {
        if (c >= 0 && c < 0x10000 && QChar(c).isLower()) {
            const QChar u = QChar(c).toUpper();
            return int(u.unicode());
        }
        return c;
    };
    switch (maskLetter.unicode()) {
    case 'A': return upper(code);
    case 'a': return code;
    case 'L': {
        const int c = (code >= 'a' && code <= 'z') ? code - 32 : code;
        return (c >= 'A' && c <= 'Z') ? c : 0;
    }
    case 'l': {
        const int c = (code >= 'A' && code <= 'Z') ? code + 32 : code;
        return (c >= 'a' && c <= 'z') ? c : 0;
    }
    case 'N': return (isDigit(code) || code == ',' || code == '-') ? code : 0;
    case 'I': return isDigit(code) ? code : 0;
    case 'D': return (code >= 47 && code <= 57) ? code : 0;
    case 'H': return (code >= 48 && code <= 58) ? code : 0;
    default: return code;
    }
}

void setValueFormatter(ValueFormatter formatter) { g_formatter = formatter; }

QString formatValue(const Value& value, const QString& pattern) {
    if (g_formatter) return g_formatter(value, pattern);
    return plainText(value);
}

QueryCondition queryCondition(const QString& field, const QString& criterion, bool number, bool date) {
    QueryCondition out;
    const QString t = criterion.trimmed();
    if (t.isEmpty()) return out;
    const auto refuse = [&out] {
        out = QueryCondition();
        out.valid = false;
        return out;
    };
    if (!isIdentifier(field)) return refuse();
    // A text is compared as the user reads it on both sides: the criterion trimmed, the
    // stored text without its outer blanks, and a backtick (the apostrophe as the programs
    // of the suite store it) the same as an apostrophe. Texts travel as bound values.
    const bool text = !number && !date;
    const QString column = text ? readColumn(field) : field;
    const auto literal = [&](const QString& v, QString& sql) {
        if (number) return numberLiteral(v, sql);
        if (date) return dateLiteral(v, sql);
        sql = QStringLiteral("?");
        out.bound << QVariant(readText(v.trimmed()));
        return true;
    };
    QString a;
    QString b;
    const int colon = int(t.indexOf(QLatin1Char(':')));
    if (colon >= 0) {
        const QString from = t.left(colon).trimmed();
        const QString to = t.mid(colon + 1).trimmed();
        if (from.isEmpty() && to.isEmpty()) return refuse();
        if ((!from.isEmpty() && !literal(from, a)) || (!to.isEmpty() && !literal(to, b))) return refuse();
        if (from.isEmpty()) out.sql = column + QStringLiteral(" <= ") + b;
        else if (to.isEmpty()) out.sql = column + QStringLiteral(" >= ") + a;
        else out.sql = column + QStringLiteral(" BETWEEN ") + a + QStringLiteral(" AND ") + b;
        return out;
    }
    QString op = QStringLiteral("=");
    QString value = t;
    for (const char* o : {">=", "<=", "<>", "!=", ">", "<", "="}) {
        if (t.startsWith(QLatin1String(o))) {
            op = QLatin1String(o) == QLatin1String("!=") ? QStringLiteral("<>") : QString::fromLatin1(o);
            value = t.mid(int(qstrlen(o))).trimmed();
            break;
        }
    }
    if (value.isEmpty()) return refuse();
    if (text && op == QLatin1String("=") && (value.contains(QLatin1Char('*')) || value.contains(QLatin1Char('?')))) {
        // "*" and "?" are the wildcards; every other character, "%", "_" and the escape
        // character among them, stands for itself on both engines.
        QString pattern;
        for (const QChar c : readText(value)) {
            if (c == QLatin1Char('*')) pattern += QLatin1Char('%');
            else if (c == QLatin1Char('?')) pattern += QLatin1Char('_');
            else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == kLikeEscape) pattern += kLikeEscape + QString(c);
            else pattern += c;
        }
        out.sql = column + QStringLiteral(" LIKE ? ESCAPE '") + kLikeEscape + QLatin1Char('\'');
        out.bound << QVariant(pattern);
        return out;
    }
    if (!literal(value, a)) return refuse();
    out.sql = column + QLatin1Char(' ') + op + QLatin1Char(' ') + a;
    return out;
}

edtCampo::edtCampo(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textEdited, this, [this] { filterEdited(); });
    connect(this, &QLineEdit::textChanged, this, [this] {
        fitSetText();
        rebuildQuery();
    });
}

void edtCampo::setUpdatable(bool on) {
    m_updatable = on;
    // Made updatable again, it takes input and the focus as before.
    setEnabled(on);
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

QString edtCampo::activeMask() const {
    return m_queryStatus != 0 && !m_queryMask.isEmpty() ? m_queryMask : m_mask;
}

// The line edit's own limit counts code units: it is set wide enough for n characters of
// two units each, and the limit in characters is kept by filterEdited and fitSetText.
int edtCampo::unitLimit() const { return m_queryStatus != 0 || m_maxLength <= 0 ? 32767 : std::min(2 * m_maxLength, 32767); }

void edtCampo::setMaxLength_(int n) {
    m_maxLength = n;
    setMaxLength(unitLimit());
    fitSetText();
}

void edtCampo::setPasswordChar(const QString& ch) {
    m_passwordChar = ch;
    if (ch.isEmpty()) {
        setEchoMode(QLineEdit::Normal);
        setStyleSheet(QString());
        return;
    }
    setEchoMode(QLineEdit::Password);
    setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(int(ch.at(0).unicode())));
}

void edtCampo::setQueryStatus(int status) {
    m_queryStatus = status;
    setMaxLength(unitLimit());
    fitSetText();
    rebuildQuery();
}

bool edtCampo::isNumberField() const {
    switch (m_datatype) {
    case TypeAmount:
    case TypeInteger:
    case TypeLong:
    case TypeDouble: return true;
    case TypeText: {
        const QString mask = activeMask();
        return !mask.isEmpty() && (mask.at(0) == QLatin1Char('N') || mask.at(0) == QLatin1Char('I'));
    }
    default: return false;
    }
}

bool edtCampo::isDateField() const {
    if (m_datatype == TypeDate) return true;
    const QString mask = activeMask();
    return m_datatype == TypeText && !mask.isEmpty() && mask.at(0) == QLatin1Char('D');
}

void edtCampo::Display(const Value& v) {
    if (!v.isValid() || v.isNull()) {
        setText(QString());
        return;
    }
    setText(formatValue(v, m_outformat));
}

void edtCampo::rebuildQuery() {
    if (m_queryStatus == 0) {
        m_queryValid = true;
        return;
    }
    const QueryCondition c = queryCondition(m_datafield, text(), isNumberField(), isDateField());
    m_queryString = c.sql;
    m_queryBound = c.bound;
    m_queryValid = c.valid;
}

// What the user typed or pasted: only what a line shows is taken (a pasted NUL or lone
// surrogate goes, so the field shows what will be stored), it passes the mask character by
// character, and what goes beyond the maximum length (in characters) is dropped from what
// was just typed, before the caret.
void edtCampo::filterEdited() {
    if (m_filtering) return;
    const QString t = text();
    const QString clean = typedLine(t);
    int newPos = int(typedLine(t.left(cursorPosition())).size());
    const QString mask = activeMask();
    QString out;
    if (mask.isEmpty()) {
        out = clean;
    } else {
        const int pos = newPos;
        for (int i = 0; i < clean.size(); ++i) {
            const QChar ch = clean.at(i);
            if (m_queryStatus != 0 && isQueryOperator(ch)) {
                out += ch;
                continue;
            }
            const QChar letter = mask.at(std::min<int>(int(out.size()), int(mask.size()) - 1));
            const int c = maskKey(ch.unicode(), letter);
            if (c == 0) {
                if (i < pos) --newPos;
                continue;
            }
            out += QChar(c);
        }
    }
    if (m_maxLength > 0 && m_queryStatus == 0) {
        const qsizetype over = charCount(out) - m_maxLength;
        if (over > 0) {
            const QString before = out.left(newPos);
            const QString kept = leftChars(before, std::max<qsizetype>(0, charCount(before) - over));
            out = leftChars(kept + out.mid(newPos), m_maxLength);
            newPos = int(kept.size());
        }
    }
    if (out == t) return;
    m_filtering = true;
    setText(out);
    setCursorPosition(std::clamp(newPos, 0, int(out.size())));
    m_filtering = false;
}

// A text set by code longer than the maximum length keeps its first characters (a pair of
// surrogates is never split, as the line edit's own cut, counted in code units, would).
void edtCampo::fitSetText() {
    if (m_filtering || m_maxLength <= 0 || m_queryStatus != 0 || charCount(text()) <= m_maxLength) return;
    m_filtering = true;
    setText(leftChars(text(), m_maxLength));
    m_filtering = false;
}

void edtCampo::keyPressEvent(QKeyEvent* e) {
    const KeyRelay keys = relayKeyEvents(this, e);
    if (keys.stopped) {
        e->accept();
        return;
    }
    if (keys.ascii != keys.typed && keys.ascii >= 32) { // a handler typed another character
        insert(QString(QChar(keys.ascii)));
        filterEdited();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void edtCampo::setTypedText(const QString& t) {
    setText(t);
    m_typed = !hasFocus();
}

void edtCampo::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (!isFieldFocusChange(e)) return;
    if (std::exchange(m_typed, false)) return;
    if (m_queryStatus == 0 && isNumberField() && !m_informat.isEmpty() && !text().isEmpty()) {
        const QString entry = formatValue(Value(text()), m_informat);
        if (entry != text()) setText(entry);
    }
}

void edtCampo::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    m_typed = false;
    if (!validateOnLeave(this, e)) return;
    showByDisplayFormat();
}

void edtCampo::showByDisplayFormat() {
    if (m_queryStatus != 0 || text().isEmpty()) return;
    QString shown = text();
    if (isDateField()) {
        static const QRegularExpression eight(QStringLiteral(R"(^(\d{2})(\d{2})(\d{4})\z)"));
        const QRegularExpressionMatch m = eight.match(shown.trimmed());
        if (m.hasMatch())
            shown = m.captured(1) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(3);
        if (!m_outformat.isEmpty()) shown = formatValue(Value(shown), m_outformat);
    } else if (isNumberField() && !m_outformat.isEmpty()) {
        shown = formatValue(Value(shown), m_outformat);
    }
    if (shown != text()) setText(shown);
}

} // namespace fer::controls
