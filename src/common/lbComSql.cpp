#include "common/lbComSql.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "types/Product.h"
#include "types/Texts.h"
#include "platform/controls/Tag.h"
#include "platform/controls/edtCampo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace fer {

namespace {

// A comma inside a text travels in the lists as this character until a builder writes it.
constexpr QChar kListComma(u'\u00B8');
constexpr QChar kApostrophe(u'\'');

StatementObserver& observer() {
    static StatementObserver o;
    return o;
}

AppError invalidCall() {
    return AppError(ErrInvalidProcCall, QStringLiteral("Invalid procedure call or argument"), productName());
}

// The lists are trimmed of blanks only (tabs and line ends are part of the text).
QString trimRight(const QString& s) {
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

QString trimBlanks(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u' ')
        ++i;
    return trimRight(s.mid(i));
}

// The first `n` code units; a negative count is refused as the runtime refuses it.
QString leftOf(const QString& s, qsizetype n) {
    if (n < 0)
        throw invalidCall();
    return s.left(n);
}

// The first `n` characters, as a database counts a column's width (Texts.h); a negative
// count is refused as the runtime refuses it.
QString leftColumnChars(const QString& s, qsizetype n) {
    if (n < 0)
        throw invalidCall();
    return leftChars(s, n);
}

// A list without its closing separator: cut to one character less than its trimmed length.
QString dropClosing(const QString& list) { return leftOf(list, trimBlanks(list).size() - 1); }

// Position of the first separator of a list; with `quoted`, separators inside an
// apostrophe-quoted literal do not count (a doubled apostrophe stays inside it).
qsizetype findSeparator(const QString& list, QChar sep, bool quoted) {
    bool inside = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar ch = list.at(i);
        if (quoted && ch == kApostrophe)
            inside = !inside;
        else if (ch == sep && !inside)
            return i;
    }
    return -1;
}

// Takes the first item of a list and drops it with its separator; an item without its
// separator is a malformed list.
QString takeItem(QString& list, QChar sep, bool quoted) {
    const qsizetype at = findSeparator(list, sep, quoted);
    if (at < 0)
        throw invalidCall();
    QString item = list.left(at);
    list.remove(0, at + 1);
    return item;
}

// Every item of a list whose closing separator is already gone.
QStringList splitItems(QString list, QChar sep, bool quoted) {
    QStringList items;
    for (qsizetype at = findSeparator(list, sep, quoted); at >= 0; at = findSeparator(list, sep, quoted)) {
        items << list.left(at);
        list.remove(0, at + 1);
    }
    items << list;
    return items;
}

QString restoreCommas(QString s) { return s.replace(kListComma, u','); }

// ---- what the connection says about a column -------------------------------------------

enum class ColumnKind { Unknown, Text, Other };

struct ColumnFacts {
    ColumnKind kind = ColumnKind::Unknown;
    int size = 0;
};

ColumnKind columnKindOf(int type) {
    switch (type) {
    case db::adChar: case 130: case db::adVarChar: case 201: case db::adVarWChar: case 203:
        return ColumnKind::Text;
    case db::adSmallInt: case db::adInteger: case 4: case db::adDouble: case db::adCurrency: case db::adDate:
    case db::adBoolean: case 14: case 16: case 17: case 18: case 19: case db::adBigInt: case 21:
    case db::adNumeric: case db::adDBDate: case 134: case db::adDBTimeStamp: case 139:
        return ColumnKind::Other;
    default:
        return ColumnKind::Unknown;
    }
}

// Type and width of a column, asked once per connection, table and column. A column the
// connection does not find is left alone and asked again next time.
ColumnFacts columnFacts(db::Connection& c, const QString& table, const QString& column) {
    static QHash<QString, ColumnFacts> known;
    const QString t = trimBlanks(table).toLower();
    const QString col = trimBlanks(column).toLower();
    const db::ConnectionParams& p = c.params();
    const QString key = QStringList{c.connectionName(), p.sqliteFile, p.host, QString::number(p.port),
                                    p.database, p.service, p.searchPath, t, col}
                            .join(QChar(0x1f));
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    ColumnFacts facts;
    int type = 0;
    int size = 0;
    bool found = false;
    try {
        found = c.columnInfo(t, col, type, size);
    } catch (const AppError&) {
        found = false;
    }
    if (!found)
        return facts;
    facts.kind = columnKindOf(type);
    facts.size = size;
    known.insert(key, facts);
    return facts;
}

// Brings one literal of a list in line with the column it goes to:
//  - the empty literal '' aimed at a number or date column is NULL (the empty date literal
//    would be refused by the server and kept as a non-null text by the local archive);
//  - a text longer than a text column's width is cut to the width, trailing blanks dropped
//    (the server refuses an over-long value, the local archive would keep it whole);
//  - a bare number aimed at a text column gets its apostrophes, so that both archives
//    compare and store it as the same text.
// Blanks around the literal are kept.
QString fitLiteral(db::Connection& c, const QString& table, const QString& column, const QString& item,
                   bool& isNull) {
    isNull = false;
    const QString core = trimBlanks(item);
    if (core.isEmpty() || trimBlanks(table).isEmpty() || trimBlanks(column).isEmpty())
        return item;
    // one quoted literal: apostrophes at both ends, inside only doubled ones
    const bool quoted = core.size() >= 2 && core.front() == kApostrophe && core.back() == kApostrophe &&
                        !core.mid(1, core.size() - 2).remove(QStringLiteral("''")).contains(kApostrophe);
    static const QRegularExpression bareNumber(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?\\z"));
    if (!quoted && !bareNumber.match(core).hasMatch())
        return item;

    const ColumnFacts facts = columnFacts(c, table, column);
    QString fitted = core;
    if (facts.kind == ColumnKind::Other) {
        if (core == QLatin1String("''")) {
            isNull = true;
            fitted = QStringLiteral("NULL");
        }
    } else if (facts.kind == ColumnKind::Text) {
        if (!quoted) {
            fitted = kApostrophe + core + kApostrophe;
        } else if (facts.size > 0) {
            QString text = core.mid(1, core.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
            if (charCount(text) > facts.size) {
                text = trimRight(leftChars(text, facts.size)).replace(kApostrophe, QStringLiteral("''"));
                fitted = kApostrophe + text + kApostrophe;
            }
        }
    }
    if (fitted == core)
        return item;
    const qsizetype lead = item.indexOf(core);
    return item.left(lead) + fitted + item.mid(lead + core.size());
}

// ---- running statements -----------------------------------------------------------------

// Text literals never hold an apostrophe, so only a backslash read as an escape could end
// one early. The server reads backslashes as plain characters under
// standard_conforming_strings (its default); a statement that holds one first makes sure of it.
void ensurePlainBackslashes(db::Connection& c, const QString& sql) {
    if (c.mode() != db::ArchiveMode::Server || !sql.contains(u'\\'))
        return;
    db::Recordset rs = c.openRecordset(QStringLiteral("SELECT current_setting('standard_conforming_strings')"));
    const bool on = rs.recordCount() > 0 && rs.value(0).toString().compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
    rs.close();
    if (!on)
        c.execute(QStringLiteral("SET standard_conforming_strings = on"));
}

void announce(const QString& sql) {
    if (observer())
        observer()(sql);
}

void run(db::Connection& c, const QString& sql) {
    announce(sql);
    ensurePlainBackslashes(c, sql);
    c.execute(sql);
}

// Whether the rows that the condition selects exist.
bool anyRow(db::Connection& c, const QString& table, const QString& condition) {
    const QString sql = QStringLiteral("SELECT * FROM ") + table + condition;
    announce(sql);
    ensurePlainBackslashes(c, sql);
    db::Recordset rs = c.openRecordset(sql);
    const bool found = rs.recordCount() > 0;
    rs.close();
    return found;
}

// Walks a list of names and the list of their literals in step, each item closed by `sep`,
// while the names hold more than blanks; gives each name with its literal (commas restored,
// fitted to the column) and whether that literal became NULL.
template <class Fn>
void eachPair(db::Connection& c, const QString& table, QString names, QString literals, QChar sep, Fn&& fn) {
    while (!trimBlanks(names).isEmpty()) {
        const QString name = takeItem(names, sep, false);
        bool isNull = false;
        const QString literal = fitLiteral(c, table, name, restoreCommas(takeItem(literals, sep, true)), isNull);
        fn(name, literal, isNull);
    }
}

// " WHERE  k = v" for one key, " WHERE k1 = v1 AND k2 = v2" for more; empty for no key.
QString keyCondition(db::Connection& c, const QString& table, const QString& keys, const QString& keyValues) {
    QString condition;
    eachPair(c, table, keys, keyValues, u'|', [&](const QString& key, const QString& value, bool isNull) {
        condition = trimBlanks(condition) + QStringLiteral(" AND ") + key +
                    (isNull ? QStringLiteral(" IS NULL") : QStringLiteral(" = ") + value);
    });
    if (!trimBlanks(condition).isEmpty())
        condition = QStringLiteral(" WHERE ") + condition.mid(4);
    return condition;
}

// The value list of an INSERT (closing comma already gone) with its literals fitted to
// their columns. When fields and values do not pair up, the list goes as it stands and the
// database refuses the statement.
QString fitValueList(db::Connection& c, const QString& table, const QString& fields, const QString& values) {
    const QStringList names = splitItems(fields, u',', false);
    QStringList items = splitItems(values, u',', true);
    if (names.size() != items.size())
        return restoreCommas(values);
    for (qsizetype i = 0; i < items.size(); ++i) {
        bool isNull = false;
        items[i] = fitLiteral(c, table, names[i], restoreCommas(items[i]), isNull);
    }
    return items.join(u',');
}

QString wholeNumber(double value) {
    if (!std::isfinite(value))
        throw AppError::overflow();
    const double r = std::round(value); // an exact half away from zero
    if (r == 0)
        return QStringLiteral("0");
    if (std::fabs(r) < 9.0e18)
        return QString::number(static_cast<qint64>(r));
    return QString::number(r, 'f', 0);
}

} // namespace

StatementObserver setStatementObserver(StatementObserver o) {
    StatementObserver previous = std::move(observer());
    observer() = std::move(o);
    return previous;
}

QString SqlQuote(QString& text) {
    text.replace(kApostrophe, u'`');
    text.replace(u',', kListComma);
    return text;
}

QString SqlValue(const QString& text, int type, int length) {
    switch (type) {
    case db::adSmallInt:
        return QString::number(CintText(text));
    case db::adInteger:
        return QString::number(ClngText(text));
    case db::adDouble:
    case 14:
    case db::adNumeric:
        return wholeNumber(CDblText(text));
    case db::adCurrency:
        return CCurText(text).toSqlString();
    case db::adDate:
    case db::adDBDate:
    case db::adDBTimeStamp: {
        const std::optional<DateValue> d = CDatText(text);
        if (!d)
            return QStringLiteral("''");
        return kApostrophe + d->date().toString(QStringLiteral("yyyy-MM-dd")) + kApostrophe;
    }
    case db::adChar: {
        // Cut to the width; trailing blanks are not kept (a text column stores no padding).
        QString t = text;
        return kApostrophe + trimRight(leftColumnChars(SqlQuote(t), length)) + kApostrophe;
    }
    case db::adVarWChar: {
        QString t = text;
        return kApostrophe + trimBlanks(SqlQuote(t)) + kApostrophe;
    }
    default:
        return QString();
    }
}

bool CtrlToSql(QString& text, QWidget* control, int type, int length) {
    if (!control)
        return false;
    QString value = text;
    if (auto* field = qobject_cast<controls::edtCampo*>(control)) {
        if (!field->Updatable())
            return false;
        value = field->Text();
    } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
        value = controls::tagOf(frame);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        value = check->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        value = label->text();
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        value = QString::number(list->currentRow());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int i = combo->currentIndex();
        value = i < 0 ? QString() : QString::number(combo->itemData(i, Qt::UserRole).toLongLong());
    }
    text = SqlValue(value, type, length);
    return true;
}

void SqlInse(const QString& table, const QString& fields, const QString& values, const QString& flag) {
    const QString f = dropClosing(fields);
    const QString v = dropClosing(values);
    db::Connection& c = connByFlag(flag);
    run(c, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + f + QStringLiteral(") ") +
               QStringLiteral("VALUES (") + fitValueList(c, table, f, v) + QStringLiteral(")"));
}

void SqlAggi(const QString& table, const QString& keys, const QString& keyValues, const QString& fields,
             const QString& values, const QString& flag) {
    db::Connection& c = connByFlag(flag);
    const QString condition = keyCondition(c, table, keys, keyValues);
    if (!anyRow(c, table, condition))
        return;
    QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
    eachPair(c, table, fields, values, u',', [&](const QString& field, const QString& value, bool) {
        sql += field + QStringLiteral(" = ") + value + u',';
    });
    sql = leftOf(sql, trimBlanks(sql).size() - 1) + condition;
    run(c, sql);
}

void SqlCanc(const QString& table, const QString& keys, const QString& keyValues, const QString& flag) {
    db::Connection& c = connByFlag(flag);
    const QString condition = keyCondition(c, table, keys, keyValues);
    if (!anyRow(c, table, condition))
        return;
    run(c, QStringLiteral("DELETE FROM  ") + table + condition);
}

void CreaTempNota() {
    // The working table of the previous-year carry-forward; it lives as long as the company
    // connection. IF NOT EXISTS keeps a second call from failing, and inside an open
    // transaction the statement runs under a savepoint, so that even a refusal cannot spoil
    // the transaction on the server.
    static const QString sql = QStringLiteral(
        "CREATE TEMP TABLE IF NOT EXISTS temp_nota (anno SMALLINT, quadro SMALLINT, prospetto SMALLINT, "
        "des_prospetto VARCHAR(40), sub_prospetto SMALLINT, des_subprospetto VARCHAR(80),riga SMALLINT, "
        "des_riga VARCHAR(40), imp1 DECIMAL(14,2), imp2 DECIMAL(14,2), imp3 DECIMAL(14,2), "
        "imp4 DECIMAL(14,2), imp5 DECIMAL(14,2), imp6 DECIMAL(14,2), imp7 DECIMAL(14,2) )");
    static const QString savepoint = QStringLiteral("crea_temp_nota");
    try {
        db::Connection& c = connByFlag(QStringLiteral("D"));
        const bool guarded = c.inTransaction();
        if (guarded)
            run(c, QStringLiteral("SAVEPOINT ") + savepoint);
        try {
            run(c, sql);
        } catch (const AppError&) {
            if (!guarded)
                throw;
            run(c, QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
        }
        if (guarded)
            run(c, QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
    } catch (const AppError&) {
        // ignored: without the table the carry-forward fails at its first insert, in its caller
    }
}

} // namespace fer
