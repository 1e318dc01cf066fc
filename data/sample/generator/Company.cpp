/*
 * Turns one company's definition file into the rows of its database tables. The constructor parses
 * accounts, balances and special cases, and the table methods then only read that state. Amounts
 * are debit-positive: closing and previous give an account's balances, turnover derives movements
 * that fit them, shares assigns the account to chart items, and splitBy divides the figures among
 * those items. tempcee and tempcee2 combine these steps per account, while bilcee sums the rows of
 * tempcee per chart item. The remaining tables are mostly copied field by field from their
 * sections, so the order of values in each row is the column order.
 */
#include "Company.h"

#include "types/AppError.h"
#include "types/Value.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

namespace fer::sample {

namespace {

constexpr qint64 kLireTicksPerEuro = 19362700; // 1936,27 lire per euro, in ten-thousandths
const QString kUser = QStringLiteral("ferlano");

// Integer division truncates toward zero, so the remainder decides the extra step: 5/2 has q 2 and
// r 1 and gives 3, while -5/2 gives -3. The sign test uses both operands because q may be 0 and
// carry no sign. den must not be zero.
qint64 divRound(qint64 num, qint64 den) { // half away from zero
    const qint64 q = num / den, r = num % den;
    if (2 * std::llabs(r) >= std::llabs(den)) return q + ((num < 0) != (den < 0) ? -1 : 1);
    return q;
}

// Rounds to a whole multiple of unit: 12.345 is 123450 ticks, and with a unit of 100 ticks it
// becomes 1235 units, or 12.35.
Currency roundTo(Currency c, Currency unit) {
    return Currency::fromTicks(divRound(c.ticks(), unit.ticks()) * unit.ticks());
}

Currency absC(Currency c) { return c < Currency() ? -c : c; }
Currency maxC(Currency a, Currency b) { return a < b ? b : a; }

// Lire (whole) to euro cents.
Currency lireToEuro(Currency lire) {
    // Ticks of lire divided by 193627 are euro cents, and a cent is 100 ticks. For 1,000,000 lire,
    // 10,000,000,000 / 193627 is 51645.69, rounded to 51646 cents, or 516.46 euro.
    return Currency::fromTicks(divRound(lire.ticks(), kLireTicksPerEuro / 100) * 100);
}

// Splits an amount by percentages; the last part takes what the others leave.
QVector<Currency> splitBy(Currency total, const QVector<int>& percents, Currency unit) {
    QVector<Currency> out;
    Currency used;
    for (int i = 0; i < percents.size(); ++i) {
        // The last percentage is not used, so the parts add up to the total whatever the rounding
        // did. 100.01 split 33, 33, 34 to the cent gives 33.00, 33.00 and 34.01.
        if (i == percents.size() - 1) {
            out.append(total - used);
        } else {
            // Dividing by 100 before multiplying keeps the products small; the second term brings
            // back the ticks that the division dropped.
            const Currency part = roundTo(Currency::fromTicks(total.ticks() / 100 * percents[i]
                                                              + total.ticks() % 100 * percents[i] / 100), unit);
            out.append(part);
            used += part;
        }
    }
    return out;
}

QVariant money(Currency c) { return QVariant::fromValue(c); }

// Balances are held debit-positive. Section 1 keeps that sign, and the other sections are turned
// round so that their usual credit balances come out positive.
int sectionSign(int sezione) { return sezione == 1 ? 1 : -1; }

} // namespace

// Only the null marker gives NULL here; an empty text stays an empty text. The integer, date and
// money versions below treat empty as NULL too.
QVariant textField(const QString& f) { return isNullField(f) ? nullValue() : QVariant(f); }
QVariant intField(const QString& f) {
    if (f.isEmpty() || isNullField(f)) return nullValue();
    bool ok = false;
    const int v = f.toInt(&ok);
    if (!ok) definitionError(QStringLiteral("numero"), QStringLiteral("\"%1\" non e' un numero intero").arg(f));
    return v;
}
QVariant dateField(const QString& f) {
    if (f.isEmpty() || isNullField(f)) return nullValue();
    const QDate d = QDate::fromString(f, Qt::ISODate);
    if (!d.isValid()) definitionError(QStringLiteral("data"), QStringLiteral("\"%1\" non e' una data aaaa-mm-gg").arg(f));
    return d;
}
// Unlike moneyField, this one has no NULL result: a text that Currency::parse rejects is an error,
// with where telling the reader which definition it came from.
Currency money(const QString& f, const QString& where) {
    Currency c;
    if (!Currency::parse(f, c)) definitionError(where, QStringLiteral("importo non valido \"%1\"").arg(f));
    return c;
}
QVariant moneyField(const QString& f) {
    if (f.isEmpty() || isNullField(f)) return nullValue();
    return QVariant::fromValue(money(f, QStringLiteral("importo")));
}

// The order of the steps matters: the balance years fix the width of the account rows, and the
// adjustments at the end need the accounts, balances and fiscal years already loaded.
Company::Company(const DefinitionFile& def, const QHash<QString, QString>& chartOfAccounts)
    : m_def(def), m_chartOfAccounts(chartOfAccounts) {
    const Section& d = def.require(QStringLiteral("ditta"));
    m_code = d.value(QStringLiteral("codice"));
    m_form = d.value(QStringLiteral("forma"), QStringLiteral("O"));
    m_resultAccount = d.value(QStringLiteral("conto_risultato"));
    if (m_code.isEmpty()) definitionError(def.name(), QStringLiteral("manca il codice della ditta"));
    if (m_form != QLatin1String("O") && m_form != QLatin1String("A"))
        definitionError(def.name(), QStringLiteral("forma del bilancio non valida"));

    if (const Section* s = def.section(QStringLiteral("esercizi")))
        for (const QStringList& r : s->rows) m_fiscalYears << r.value(0).toInt();
    if (const Section* s = def.section(QStringLiteral("descrizioni")))
        for (const QStringList& r : s->rows) m_descriptions.insert(r.value(0), r.value(1));

    if (const Section* s = def.section(QStringLiteral("saldi"))) {
        // The years must be known before the rows, since each row carries one balance cell per
        // year after its three leading fields: with three years, a row needs six fields.
        for (const QString& y : s->value(QStringLiteral("anni")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_balanceYears << y.trimmed().toInt();
        for (const QStringList& r : s->rows) {
            if (r.size() != 3 + m_balanceYears.size())
                definitionError(def.name(), QStringLiteral("[saldi] conto %1: attesi %2 campi").arg(r.value(0)).arg(3 + m_balanceYears.size()));
            AccountDef a;
            a.code = r[0];
            a.voce = r[1];
            a.voce2003 = r[2];
            if (!m_chartOfAccounts.contains(a.code))
                definitionError(def.name(), QStringLiteral("conto %1 assente dal piano dei conti").arg(a.code));
            for (int i = 0; i < m_balanceYears.size(); ++i) {
                const QString cell = r[3 + i];
                // An empty cell leaves the year out of the account's balances, and lookups for it
                // then yield a default Balance.
                if (cell.isEmpty()) continue;
                const QString where = def.name() + QStringLiteral(" conto ") + a.code;
                Balance b;
                // A cell is "total" or "total/beyond": "1000/200" stores a total of 1000, of which
                // 200 is the beyond part. The beyond amount is included in the total, so later
                // code subtracts it to get the rest.
                b.total = money(cell.section(QLatin1Char('/'), 0, 0), where);
                if (cell.contains(QLatin1Char('/'))) b.beyond = money(cell.section(QLatin1Char('/'), 1, 1), where);
                a.balances.insert(m_balanceYears[i], b);
            }
            m_accounts.append(a);
        }
        // The result account is added without balances, because closing() works its figure out
        // from the income accounts. It comes last and has a fixed chart item.
        if (!m_resultAccount.isEmpty()) {
            AccountDef res;
            res.code = m_resultAccount;
            res.voce = QStringLiteral("P A IX 90");
            m_accounts.append(res);
        }
    }

    if (const Section* s = def.section(QStringLiteral("casi"))) {
        auto parts = [](const QString& v) {
            QStringList p = v.split(QLatin1Char(';'));
            for (QString& x : p) x = x.trimmed();
            return p;
        };
        // Each case starts with year and account, which form the lookup key. Here the shares
        // follow as "voce:percent" from the third field on; shares() checks that they add up to
        // 100.
        for (const QString& v : s->values(QStringLiteral("dividi"))) {
            const QStringList p = parts(v);
            QVector<Share> shares;
            for (int i = 2; i < p.size(); ++i)
                shares.append(Share{p[i].section(QLatin1Char(':'), 0, 0), p[i].section(QLatin1Char(':'), 1, 1).toInt()});
            m_splits.insert({p.value(0).toInt(), p.value(1)}, shares);
        }
        for (const QString& v : s->values(QStringLiteral("spostato"))) {
            const QStringList p = parts(v);
            m_moved.insert({p.value(0).toInt(), p.value(1)}, {p.value(2), p.value(3)});
        }
        for (const QString& v : s->values(QStringLiteral("flag_nullo"))) {
            const QStringList p = parts(v);
            m_flagNull.insert({p.value(0).toInt(), p.value(1)});
        }
        for (const QString& v : s->values(QStringLiteral("periodo_nullo"))) {
            const QStringList p = parts(v);
            m_periodNull.insert({p.value(0).toInt(), p.value(1)}, p.value(2));
        }
        // Keyed by year alone, with the item code and the column name as value; bilcee walks the
        // entries of a year.
        for (const QString& v : s->values(QStringLiteral("importo_nullo"))) {
            const QStringList p = parts(v);
            m_amountNull.insert(p.value(0).toInt(), {p.value(1), p.value(2)});
        }
    }

    if (const Section* s = def.section(QStringLiteral("riclassifica"))) {
        for (const QString& y : s->value(QStringLiteral("anni")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_reclYears << y.trimmed().toInt();
        for (const QString& v : s->values(QStringLiteral("nota"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            // An ordered list, not a lookup by text: shares() resolves each code to a chart item
            // and takes the first that matches.
            m_notesMap.append({p.value(0).trimmed(),
                               Share{p.value(0).trimmed(), 100, p.value(1).toInt(), p.value(2).toInt(), p.value(3).toInt()}});
        }
        // "voce@quadro/prospetto/riga:percentuale"
        auto share = [](const QString& t) {
            Share sh;
            const QString place = t.section(QLatin1Char(':'), 0, 0);
            // "A C II 1@3/2/5:60" gives 60 percent at quadro 3, prospetto 2, riga 5. Without a
            // colon the percentage is 100; without "@" the three places are 0, and quadro 0 tells
            // shares() to take the place from the notes map.
            sh.percent = t.contains(QLatin1Char(':')) ? t.section(QLatin1Char(':'), 1, 1).toInt() : 100;
            sh.voce = place.section(QLatin1Char('@'), 0, 0).trimmed();
            const QStringList n = place.section(QLatin1Char('@'), 1, 1).split(QLatin1Char('/'));
            sh.quadro = n.value(0).toInt();
            sh.prospetto = n.value(1).toInt();
            sh.riga = n.value(2).toInt();
            return sh;
        };
        for (const QString& v : s->values(QStringLiteral("dividi"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            QVector<Share> shares;
            for (int i = 2; i < p.size(); ++i) shares.append(share(p[i].trimmed()));
            m_reclSplits.insert({p.value(0).toInt(), p.value(1).trimmed()}, shares);
        }
        for (const QString& v : s->values(QStringLiteral("riga_zero")))
            m_rigaZero.insert({v.section(QLatin1Char(';'), 0, 0).toInt(), v.section(QLatin1Char(';'), 1, 1).trimmed()});
    }
    // Kept last, as it reads the closing balances through closing(), including the computed one of
    // the result account.
    buildPreviousAdjustments();
}

// A year that is not listed counts as euro. This matters for year - 1, which the callers ask about
// even when it comes before the first listed year.
bool Company::isLire(int year) const {
    if (const Section* s = m_def.section(QStringLiteral("esercizi")))
        for (const QStringList& r : s->rows)
            if (r.value(0).toInt() == year) return r.value(1).toUpper() == QLatin1String("LIRE");
    return false;
}

// A listed year returns its own number, even an empty one. For an unlisted year the first
// non-empty number of the section serves, and "1" if there is none.
QString Company::chartNumber(int year) const {
    QString found;
    if (const Section* s = m_def.section(QStringLiteral("esercizi")))
        for (const QStringList& r : s->rows) {
            if (found.isEmpty()) found = r.value(4);
            if (r.value(0).toInt() == year) return r.value(4);
        }
    return found.isEmpty() ? QStringLiteral("1") : found;
}

// The smallest amount booked in a year: one whole lira, or 100 ticks, which is one euro cent.
// Splits and monthly figures are kept to multiples of it.
Currency Company::unit(int year) const {
    return isLire(year) ? Currency::fromUnits(1) : Currency::fromTicks(100);
}

// The pointer refers to an element of m_accounts, so it holds only as long as that vector is
// neither changed nor destroyed. An unknown code gives nullptr.
const AccountDef* Company::account(const QString& code) const {
    for (const AccountDef& a : m_accounts)
        if (a.code == code) return &a;
    return nullptr;
}

// The company's own description wins over the one in the chart of accounts.
QString Company::accountDescription(const QString& code) const {
    return m_descriptions.value(code, m_chartOfAccounts.value(code));
}

// Income accounts are debit-positive too, so subtracting them makes a profit positive: revenue of
// -100 and costs of 60 give a result of 40.
Currency Company::result(int year) const {
    Currency r;
    for (const AccountDef& a : m_accounts)
        if (a.isIncome() && a.balances.contains(year)) r -= a.balances[year].total;
    return r;
}

// The result account carries the opposite sign of result(), so a profit of 40 is a credit balance
// of -40. Years without balances give an empty Balance instead of a computed one.
Balance Company::closing(const AccountDef& a, int year) const {
    if (a.code == m_resultAccount && !m_resultAccount.isEmpty()) {
        if (!m_balanceYears.contains(year)) return {};
        return {-result(year), Currency()};
    }
    return a.balances.value(year);
}

// The balance brought forward from the year before, in the currency of the given year. Only the
// step from lire to euro converts it, and the adjustment then corrects the total alone, leaving
// the beyond part as converted.
Balance Company::previous(const AccountDef& a, int year) const {
    if (!m_balanceYears.contains(year - 1)) return {};
    Balance b = closing(a, year - 1);
    if (isLire(year - 1) && !isLire(year)) {
        b.total = lireToEuro(b.total) + m_prevAdjust.value({year, a.code});
        b.beyond = lireToEuro(b.beyond);
    }
    return b;
}

// Converting each account to cents on its own leaves a small difference in balances that added up
// to zero in lire. One account absorbs it in each year that changes over: if the rounded balances
// add up to 0.02, the largest account gets -0.02. It works from closing() and not previous(),
// which reads the very map filled here.
void Company::buildPreviousAdjustments() {
    for (int y : m_fiscalYears) {
        if (!(isLire(y - 1) && !isLire(y)) || !m_balanceYears.contains(y - 1)) continue;
        Currency sum;
        const AccountDef* largest = nullptr;
        // After the closing entries: the balance-sheet accounts and the result account.
        for (const AccountDef& a : m_accounts) {
            if (a.isIncome()) continue;
            const Currency c = lireToEuro(closing(a, y - 1).total);
            sum += c;
            // Memorandum accounts and the result account count in the sum but do not take the
            // correction. The strict comparison keeps the first account when two are equally
            // large.
            if (!a.isIncome() && !a.isMemorandum() && a.code != m_resultAccount
                && (!largest || absC(lireToEuro(closing(*largest, y - 1).total)) < absC(c)))
                largest = &a;
        }
        if (largest && !sum.isZero()) m_prevAdjust.insert({y, largest->code}, -sum);
    }
}

// Builds debit and credit totals so that opening + debit - credit equals the closing balance.
// Opening 100 and closing 150 move by 50; 40 percent of 150 adds 60 to both sides, so debit is 110
// and credit 60.
Turnover Company::turnover(const AccountDef& a, int year) const {
    Turnover t;
    const bool isResult = a.code == m_resultAccount && !m_resultAccount.isEmpty();
    // Income accounts start each year from zero, while the others carry on from the previous
    // closing balance.
    t.opening = a.isIncome() ? Currency() : previous(a, year).total;
    // For the result account this is the state before the closing entry: last year's result has
    // been moved away and the new one is not booked yet. closedTurnover adds that entry.
    const Currency close = isResult ? Currency() : a.balances.value(year).total;
    const Currency move = close - t.opening;
    // Some turnover on both sides, as real books have: a share of the larger balance.
    Currency volume;
    if (!isResult) {
        const Currency base = maxC(absC(close), absC(t.opening));
        volume = roundTo(Currency::fromTicks(base.ticks() / 100 * (a.isIncome() ? 1 : 40)), unit(year));
    }
    // The volume is added to both sides alike, so it cancels out and cannot change the balance.
    t.debit = maxC(move, Currency()) + volume;
    t.credit = maxC(-move, Currency()) + volume;
    return t;
}

// Same as turnover() but after the year's result is booked. With a profit of 40, closing() is -40,
// and subtracting it raises the credit by 40; a loss raises the debit. The movements then lead to
// the balance that closing() reports.
Turnover Company::closedTurnover(const AccountDef& a, int year) const {
    Turnover t = turnover(a, year);
    if (a.code == m_resultAccount && !m_resultAccount.isEmpty()) { // the closing entry that books the result
        const Currency booked = closing(a, year).total;
        if (booked < Currency()) t.credit -= booked;
        else t.debit += booked;
    }
    return t;
}

// Finds the chart items an account belongs to, with their percentages: the split defined for that
// year and account if there is one, otherwise a single item at 100 percent. With recl set, each
// share also gets its place in the notes. The item pointers refer to the static chart table and
// outlive the call.
QVector<Company::ItemShare> Company::shares(const AccountDef& a, int year, bool recl) const {
    const int anno = chartYear(year);
    QVector<ItemShare> out;
    // An account may name another item for the 2003 chart. This applies to unsplit accounts only;
    // a split must name items that exist in the chart of its own year.
    auto voceFor = [&](const QString& v) { return anno == 2003 && !a.voce2003.isEmpty() && v == a.voce ? a.voce2003 : v; };
    const auto& splitMap = recl ? m_reclSplits : m_splits;
    const auto it = splitMap.constFind({year, a.code});
    if (it != splitMap.constEnd()) {
        int total = 0;
        for (const Share& s : *it) {
            out.append(ItemShare{&findItem(anno, m_form, s.voce), s.percent, s.quadro, s.prospetto, s.riga});
            total += s.percent;
        }
        // splitBy gives the last part whatever is left, so a wrong sum would not show in the
        // amounts; it is rejected here.
        if (total != 100) definitionError(m_def.name(), QStringLiteral("conto %1: le quote non fanno 100").arg(a.code));
    } else {
        out.append(ItemShare{&findItem(anno, m_form, voceFor(a.voce)), 100, 0, 0, 0});
    }
    if (recl) {
        for (ItemShare& s : out) {
            // A place written in the split itself stays; the notes map only fills the shares that
            // have none.
            if (s.quadro != 0) continue;
            bool found = false;
            for (const auto& [voce, sh] : m_notesMap) {
                // Items are compared by key and not by text, so differently spaced codes for the
                // same item still match.
                if (findItem(anno, m_form, voce).key() != s.item->key()) continue;
                s.quadro = sh.quadro;
                s.prospetto = sh.prospetto;
                s.riga = sh.riga;
                found = true;
                break;
            }
            if (!found)
                definitionError(m_def.name(), QStringLiteral("[riclassifica] manca la riga di nota della voce del conto %1").arg(a.code));
        }
        // Must follow the lookup above, which would otherwise put the riga back.
        if (m_rigaZero.contains({year, a.code}))
            for (ItemShare& s : out) s.riga = 0;
    }
    return out;
}

// ---------------------------------------------------------------- common tables

QVector<Row> Company::anaditta() const {
    const Section& d = m_def.require(QStringLiteral("ditta"));
    return {{m_code, intField(d.value(QStringLiteral("anno"))), textField(d.value(QStringLiteral("codice_studio"))),
             textField(d.value(QStringLiteral("capitale"))), textField(d.value(QStringLiteral("cciaa"))),
             textField(d.value(QStringLiteral("num_cciaa"))), textField(d.value(QStringLiteral("ng")))}};
}

// These rows start with the studio code instead of the company code.
QVector<Row> Company::clifo() const {
    QVector<Row> out;
    const QString studio = m_def.require(QStringLiteral("ditta")).value(QStringLiteral("codice_studio"));
    if (const Section* s = m_def.section(QStringLiteral("anagrafica")))
        for (const QStringList& r : s->rows)
            out.append({studio, dateField(r.value(0)), textField(r.value(1)), textField(r.value(2)), textField(r.value(3)),
                        textField(r.value(4)), textField(r.value(5)), textField(r.value(6))});
    return out;
}

QVector<Row> Company::datiamm() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("amministratori")))
        for (const QStringList& r : s->rows)
            out.append({m_code, intField(r.value(0)), dateField(r.value(1)), textField(r.value(2)), textField(r.value(3)),
                        textField(r.value(4))});
    return out;
}

QVector<Row> Company::datiagg() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("albo cooperative")))
        for (const QStringList& r : s->rows)
            out.append({m_code, dateField(r.value(0)), textField(r.value(1)), textField(r.value(2)), textField(r.value(3))});
    return out;
}

// ---------------------------------------------------------------- company tables

QVector<Row> Company::parditta() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("esercizi")))
        for (const QStringList& r : s->rows)
            out.append({intField(r.value(0)), textField(r.value(1)), dateField(r.value(2)), dateField(r.value(3)), textField(r.value(4))});
    return out;
}

QVector<Row> Company::ivaditta() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("iva")))
        for (const QStringList& r : s->rows) out.append({intField(r.value(0)), textField(r.value(1))});
    return out;
}

QVector<Row> Company::pdcdes() const {
    QVector<Row> out;
    // Descriptions are not tied to a year, so they all go under the chart number of the first
    // fiscal year.
    const QString numero = chartNumber(m_fiscalYears.value(0));
    for (auto it = m_descriptions.constBegin(); it != m_descriptions.constEnd(); ++it)
        out.append({numero, it.key(), it.value()});
    return out;
}

// One row per year and account: three leading columns, then 13 debit and 13 credit periods. Period
// 0 is the opening balance on its own side, and periods 1 to 12 share out the turnover, so the
// periods of the row add up to the closing state before the result is booked.
QVector<Row> Company::pdctot() const {
    QVector<Row> out;
    for (int y : m_fiscalYears) {
        if (!m_balanceYears.contains(y)) continue;
        const Currency u = unit(y);
        for (const AccountDef& a : m_accounts) {
            const Turnover t = turnover(a, y);
            if (t.opening.isZero() && t.debit.isZero() && t.credit.isZero()) continue;
            QVector<Currency> d(13), c(13);
            d[0] = maxC(t.opening, Currency());
            c[0] = maxC(-t.opening, Currency());
            for (auto [side, total] : {std::pair{&d, t.debit}, std::pair{&c, t.credit}}) {
                // Counting in whole units keeps every month free of fractions, and period 12 takes
                // the remainder. A turnover of 110.00 euro is 11000 cents: 916 for each of the
                // first eleven months and 924 for the last.
                const qint64 units = total.ticks() / u.ticks();
                for (int m = 1; m <= 12; ++m)
                    (*side)[m] = Currency::fromTicks((units / 12 + (m == 12 ? units % 12 : 0)) * u.ticks());
            }
            Row r{chartNumber(y), y, a.code};
            QVector<QVariant> dv, cv;
            for (int m = 0; m <= 12; ++m) {
                dv.append(money(d[m]));
                cv.append(money(c[m]));
            }
            // A period left NULL: its amount moves to the period beside it.
            const QString nul = m_periodNull.value({y, a.code});
            if (!nul.isEmpty()) {
                auto& side = nul.startsWith(QLatin1Char('d')) ? dv : cv;
                auto& amounts = nul.startsWith(QLatin1Char('d')) ? d : c;
                // "d3" empties debit period 3 and adds its amount to period 4. Period 12 has no
                // successor, so "c12" moves its amount back to period 11. The row total stays the
                // same either way.
                const int p = nul.mid(1).toInt();
                const int q = p == 12 ? 11 : p + 1;
                side[q] = money(amounts[q] + amounts[p]);
                side[p] = nullValue();
            }
            for (const QVariant& v : dv) r.append(v);
            for (const QVariant& v : cv) r.append(v);
            out.append(r);
        }
    }
    return out;
}

// One row per account and chart item, with current and previous amounts side by side. bilcee reads
// these rows by position, so any change of columns here has to be repeated in its enum. riga runs
// on through all years and is not reset.
QVector<Row> Company::tempcee() const {
    QVector<Row> out;
    int riga = 0;
    for (int y : m_fiscalYears) {
        if (!m_balanceYears.contains(y)) continue;
        const Currency u = unit(y);
        for (const AccountDef& a : m_accounts) {
            if (a.isMemorandum()) continue;
            const Balance cur = closing(a, y), pre = previous(a, y);
            if (cur.total.isZero() && pre.total.isZero()) continue;
            const Turnover t = closedTurnover(a, y);
            // Stays at zero when the year before has no balances. Otherwise it takes the plain
            // turnover, without the closing entry, and converts it with the same rounding as the
            // balances.
            Turnover tp;
            if (m_balanceYears.contains(y - 1)) {
                tp = turnover(a, y - 1);
                if (isLire(y - 1) && !isLire(y)) {
                    tp.debit = lireToEuro(tp.debit);
                    tp.credit = lireToEuro(tp.credit);
                }
            }
            const QVector<ItemShare> sh = shares(a, y, false);
            QVector<int> pct;
            for (const ItemShare& s : sh) pct << s.percent;
            // Each figure is split on its own with the same percentages, so the parts of each one
            // add up exactly to the account's figure.
            const auto sD = splitBy(t.debit, pct, u), sA = splitBy(t.credit, pct, u);
            const auto sT = splitBy(cur.total, pct, u), sB = splitBy(cur.beyond, pct, u);
            const auto pD = splitBy(tp.debit, pct, u), pA = splitBy(tp.credit, pct, u);
            const auto pT = splitBy(pre.total, pct, u), pB = splitBy(pre.beyond, pct, u);
            const auto moved = m_moved.value({y, a.code});
            for (int i = 0; i < sh.size(); ++i) {
                const ChartItem* item = sh[i].item;
                const int s = sectionSign(item->sezione);
                // The flag tells bilcee how to treat the row: 2 leaves its amounts out, while 0, 1
                // and NULL count. A moved account overrides a NULL flag.
                QVariant fcee = 0;
                if (m_flagNull.contains({y, a.code})) fcee = nullValue();
                if (!moved.first.isEmpty()) fcee = 2;
                // Captures the split amounts of share i, so both rows of a moved account carry the
                // same figures. With user set, the debit, credit and total columns are zero and
                // only the within and beyond amounts remain.
                auto row = [&](const ChartItem* it, bool user, const QVariant& flag) {
                    const Currency z;
                    out.append({y, chartNumber(y), a.code,
                                money(user ? z : sD[i]), money(user ? z : sA[i]), money(user ? z : sT[i] * s),
                                money((sT[i] - sB[i]) * s), money(sB[i] * s),
                                money(user ? z : pD[i]), money(user ? z : pA[i]), money(user ? z : pT[i] * s),
                                money((pT[i] - pB[i]) * s), money(pB[i] * s),
                                it->sezione, it->titolo, it->sottoTitolo, it->progressivo, it->progLabel, it->subProgressivo,
                                ++riga, accountDescription(a.code), flag});
                };
                row(item, false, fcee);
                // The moved account's second row places it under the new item with flag 1. Since
                // its first row has flag 2, bilcee counts the amount once, under the new item.
                if (!moved.first.isEmpty()) row(&findItem(chartYear(y), m_form, moved.second), true, 1);
            }
        }
    }
    return out;
}

QVector<Row> Company::bilcee() const {
    // Column positions of a tempcee row (see tempcee()).
    enum { Anno = 0, Entro = 6, Oltre = 7, EntroPre = 11, OltrePre = 12, Sez = 13, Tit, Sot, Pro, Lab, Sub, Fcee = 21 };
    // Computed once for all years and then filtered by year and item for every row of the balance.
    const QVector<Row> detail = tempcee();
    QVector<Row> out;
    for (int y : m_fiscalYears) {
        // The numbering starts again each year and counts only the rows written, so items left out
        // leave no gaps.
        int codice = 0;
        for (const ChartItem* it : chartVariant(chartYear(y), m_form)) {
            // A row for every level above the items (a sub-total of the chart), with its
            // description and no amount, as the accounting suite writes the balance, and one
            // for every item with accounts.
            bool any = it->subTotale == QLatin1String("S");
            Currency i1, i2, i3, i4;
            for (const Row& r : detail) {
                if (r[Anno].toInt() != y || r[Sez].toInt() != it->sezione || r[Tit].toString() != it->titolo
                    || r[Sot].toInt() != it->sottoTitolo || r[Pro].toInt() != it->progressivo || r[Sub].toInt() != it->subProgressivo)
                    continue;
                // Set before the flag is tested, so an item whose accounts have all been moved
                // elsewhere still gets a row, with zero amounts.
                any = true;
                if (!r[Fcee].isNull() && r[Fcee].toInt() == 2) continue;
                i1 += r[Entro].value<Currency>();
                i2 += r[Oltre].value<Currency>();
                i3 += r[EntroPre].value<Currency>();
                i4 += r[OltrePre].value<Currency>();
            }
            if (!any) continue;
            ++codice;
            Row row{y, codice, it->sezione, it->titolo, it->sottoTitolo, it->progressivo, it->subProgressivo, it->progLabel,
                    codice, it->descrizione, money(i1), money(i2), money(i3), money(i4), money(Currency()),
                    QStringLiteral("N"), it->subTotale, nullValue()};
            for (auto n = m_amountNull.constFind(y); n != m_amountNull.constEnd() && n.key() == y; ++n) {
                if (findItem(chartYear(y), m_form, n.value().first).key() != it->key()) continue;
                // The amounts start at column 10, so "importo3" drops its first seven letters,
                // leaves 3 and selects column 12.
                const int col = 10 + n.value().second.mid(7).toInt() - 1; // importoN
                // Only a zero may become NULL, so the change cannot lose an amount.
                if (!row[col].value<Currency>().isZero())
                    definitionError(m_def.name(), QStringLiteral("importo_nullo su un importo diverso da zero"));
                row[col] = nullValue();
            }
            out.append(row);
        }
    }
    return out;
}

// Works like tempcee for the years in m_reclYears, but each share also has a place in the notes
// and the amounts keep their debit-positive sign. Rows taken straight from the definition follow
// the computed ones. Every kind of row has to fill the same 28 columns in the same order.
QVector<Row> Company::tempcee2() const {
    QVector<Row> out;
    // Finds the text for a place in the notes; riga 0 asks for the heading of the prospetto
    // itself. A place without a row in the table gives an empty text.
    auto title = [](int q, int p, int r) {
        for (const NotesTitle& t : notesTitles())
            if (t.quadro == q && t.prospetto == p && t.riga == r) return t.descrizione;
        return QString();
    };
    for (int y : m_reclYears) {
        const Currency u = unit(y);
        const QString numero = chartNumber(y);
        for (const AccountDef& a : m_accounts) {
            if (a.isMemorandum()) continue;
            const Balance cur = closing(a, y), pre = previous(a, y);
            const Turnover t = closedTurnover(a, y);
            // Wider than the test in tempcee: an account with zero balances in both years is still
            // written if it had movements.
            if (cur.total.isZero() && pre.total.isZero() && t.opening.isZero() && t.debit.isZero() && t.credit.isZero()) continue;
            const QVector<ItemShare> sh = shares(a, y, true);
            QVector<int> pct;
            for (const ItemShare& s : sh) pct << s.percent;
            const auto sO = splitBy(t.opening, pct, u), sD = splitBy(t.debit, pct, u), sC = splitBy(t.credit, pct, u);
            const auto s1 = splitBy(cur.total - cur.beyond, pct, u), s2 = splitBy(cur.beyond, pct, u);
            const auto p1 = splitBy(pre.total - pre.beyond, pct, u), p2 = splitBy(pre.beyond, pct, u);
            for (int i = 0; i < sh.size(); ++i) {
                const ChartItem* it = sh[i].item;
                // The first amounts are this share's part, whereas the second group of opening,
                // debit and credit, and the previous total, repeat the whole account's figures on
                // every share.
                out.append({y, numero, a.code, money(sO[i]), money(sD[i]), money(sC[i]), money(s1[i]), money(s2[i]), money(Currency()),
                            money(t.opening), money(t.debit), money(t.credit), money(p1[i]), money(p2[i]), money(pre.total),
                            it->sezione, it->titolo, it->sottoTitolo, it->progressivo, it->subProgressivo,
                            accountDescription(a.code), QString(), sh[i].quadro, sh[i].prospetto,
                            title(sh[i].quadro, sh[i].prospetto, 0), sh[i].riga, sh[i].riga ? title(sh[i].quadro, sh[i].prospetto, sh[i].riga) : QString(), kUser});
            }
        }
    }
    const Section* s = m_def.section(QStringLiteral("riclassifica"));
    if (!s) return out;
    const Currency z;
    // Splits "voce@quadro/prospetto/riga" into the chart item and the list of places. The year
    // matters because it decides which chart the code is looked up in.
    auto place = [&](int year, const QString& t) {
        const QString p = t.section(QLatin1Char('@'), 1, 1);
        return std::pair{&findItem(chartYear(year), m_form, t.section(QLatin1Char('@'), 0, 0).trimmed()), p.split(QLatin1Char('/'))};
    };
    // A row with a NULL account: it has a chart item and a place in the notes, but all of its
    // amounts are zero.
    for (const QString& v : s->values(QStringLiteral("conto_nullo"))) {
        const QStringList p = v.split(QLatin1Char(';'));
        const int y = p.value(0).toInt();
        const auto [it, n] = place(y, p.value(1));
        out.append({y, chartNumber(y), nullValue(), money(z), money(z), money(z), money(z), money(z), money(z), money(z), money(z),
                    money(z), money(z), money(z), money(z), it->sezione, it->titolo, it->sottoTitolo, it->progressivo,
                    it->subProgressivo, QString(), QString(), n.value(0).toInt(), n.value(1).toInt(),
                    title(n.value(0).toInt(), n.value(1).toInt(), 0), n.value(2).toInt(),
                    title(n.value(0).toInt(), n.value(1).toInt(), n.value(2).toInt()), kUser});
    }
    // A row under another chart number, given with its account in the definition. The one amount
    // serves as opening balance, both for the share and for the account, and as the within part,
    // with no movements.
    for (const QString& v : s->values(QStringLiteral("altro_piano"))) {
        const QStringList p = v.split(QLatin1Char(';'));
        const int y = p.value(0).toInt();
        const auto [it, n] = place(y, p.value(3));
        const Currency amount = money(p.value(4), m_def.name());
        out.append({y, p.value(1), p.value(2), money(amount), money(z), money(z), money(amount), money(z), money(z),
                    money(amount), money(z), money(z), money(z), money(z), money(z), it->sezione, it->titolo, it->sottoTitolo,
                    it->progressivo, it->subProgressivo, QStringLiteral("Cassa"), QString(), n.value(0).toInt(),
                    n.value(1).toInt(), title(n.value(0).toInt(), n.value(1).toInt(), 0), n.value(2).toInt(),
                    title(n.value(0).toInt(), n.value(1).toInt(), n.value(2).toInt()), kUser});
    }
    // Everything between the account and the last column is NULL, and the last column takes its
    // text from the definition in place of kUser.
    for (const QString& v : s->values(QStringLiteral("modifica"))) {
        const QStringList p = v.split(QLatin1Char(';'));
        out.append({p.value(0).toInt(), QStringLiteral("V"), p.value(1).trimmed(), nullValue(), nullValue(), nullValue(),
                    nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(),
                    nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), nullValue(),
                    nullValue(), nullValue(), nullValue(), nullValue(), nullValue(), textField(p.value(2).trimmed())});
    }
    for (const QString& v : s->values(QStringLiteral("derivato"))) {
        const QStringList p = v.split(QLatin1Char(';'));
        // Checked first because the fields below are read by index, which needs all 13 to exist.
        if (p.size() != 13) definitionError(m_def.name(), QStringLiteral("[riclassifica] derivato: attesi 13 campi"));
        Row r{p[0].toInt(), QStringLiteral("P"), QString()};
        // Fields 7 to 12 fill the first six amount columns and zeros fill the next six; fields 1
        // to 6 supply the places and texts of the remaining columns.
        for (int i = 7; i < 13; ++i) r.append(money(money(p[i].trimmed(), m_def.name())));
        for (int i = 0; i < 6; ++i) r.append(money(z));
        r << 0 << QString() << 0 << p[2].toInt() << 0 << QString() << QString() << p[1].toInt() << p[3].toInt()
          << p[5].trimmed() << p[4].toInt() << p[6].trimmed() << kUser;
        out.append(r);
    }
    return out;
}

// ---------------------------------------------------------------- notes

QVector<Row> Company::notades() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("stato nota")))
        for (const QStringList& r : s->rows) {
            const QDate d = QDate::fromString(r.value(5), Qt::ISODate);
            // An empty field becomes one blank, so that the letters and the date after it keep
            // their positions.
            auto letter = [&](int i) { return r.value(i).isEmpty() ? QStringLiteral(" ") : r.value(i).left(1); };
            // A record with fixed positions: 40 characters of text, 19 blanks, three letters, 8
            // for the date and 10 for the last field, 80 in all. Longer texts are cut, and a
            // missing or invalid date leaves 8 blanks. The trim below removes the padding at the
            // end.
            QString rec = r.value(1).leftJustified(40, QLatin1Char(' '), true) + QString(19, QLatin1Char(' '))
                + letter(2) + letter(3) + letter(4)
                + (d.isValid() ? d.toString(QStringLiteral("MMddyyyy")) : QString(8, QLatin1Char(' ')))
                + r.value(6).leftJustified(10, QLatin1Char(' '), true);
            out.append({intField(r.value(0)), 0, 1, rec.trimmed()});
        }
    if (const Section* s = m_def.section(QStringLiteral("commenti")))
        for (const QStringList& r : s->rows)
            out.append({intField(r.value(0)), intField(r.value(1)), intField(r.value(2)),
                        textField(r.mid(3).join(QLatin1Char(';')))});
    return out;
}

QVector<Row> Company::notaimp() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("prospetti")))
        for (const QStringList& r : s->rows) {
            // The fields are read by index below, so the count has to be exact.
            if (r.size() != 15) definitionError(m_def.name(), QStringLiteral("[prospetti] riga con %1 campi invece di 15").arg(r.size()));
            // The texts as the program stores them: every apostrophe a backtick.
            const auto stored = [](const QString& t) { return textField(QString(t).replace(QLatin1Char('\''), QLatin1Char('`'))); };
            // The fourth and fifth fields change places here: the table has the text of field 4
            // before the number of field 3.
            Row row{intField(r[0]), intField(r[1]), intField(r[2]), stored(r[4]), intField(r[3]), stored(r[5]),
                    intField(r[6]), stored(r[7])};
            // The seven amounts; an empty one becomes NULL and not zero.
            for (int i = 8; i < 15; ++i) row.append(moneyField(r[i]));
            out.append(row);
        }
    return out;
}

// ---------------------------------------------------------------- fixed-asset register

QVector<Row> Company::beniamm() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("cespiti")))
        for (const QStringList& r : s->rows)
            out.append({intField(r.value(0)), intField(r.value(1)), intField(r.value(2)), intField(r.value(3)),
                        intField(r.value(4)), intField(r.value(5))});
    return out;
}

QVector<Row> Company::ammort() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("categorie")))
        for (const QString& v : s->values(QStringLiteral("ammort"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            out.append({intField(p.value(0).trimmed()), intField(p.value(1).trimmed()), intField(p.value(2).trimmed())});
        }
    return out;
}

QVector<Row> Company::ammdit() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("categorie")))
        for (const QString& v : s->values(QStringLiteral("ammdit"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            out.append({intField(p.value(0).trimmed()), intField(p.value(1).trimmed()), intField(p.value(2).trimmed()),
                        intField(p.value(3).trimmed())});
        }
    return out;
}

QVector<Row> Company::cespiti() const {
    QVector<Row> out;
    // Converts euro to whole lire: 100 euro is 1,000,000 ticks, times 193627 and divided by
    // 1,000,000 gives 193627 lire. The result must fit an int, so amounts have to stay below about
    // 2.1 billion lire.
    auto lire = [](Currency euro) { return int(divRound(euro.ticks() * (kLireTicksPerEuro / 100), 1000000)); };
    if (const Section* s = m_def.section(QStringLiteral("movimenti")))
        for (const QStringList& r : s->rows) {
            const QString years = r.value(1);
            const int from = years.section(QLatin1Char('-'), 0, 0).toInt();
            // "1998-2001" repeats the movement for four years, both ends included; a single year
            // gives one row.
            const int to = years.contains(QLatin1Char('-')) ? years.section(QLatin1Char('-'), 1, 1).toInt() : from;
            const Currency v = r.value(4).isEmpty() ? Currency() : money(r.value(4), m_def.name());
            const Currency f = r.value(5).isEmpty() ? Currency() : money(r.value(5), m_def.name());
            // Each row holds both amounts twice, in lire and in euro, whatever the currency of the
            // year.
            for (int y = from; y <= to; ++y)
                out.append({intField(r.value(0)), y, r.value(2), r.value(3), lire(v), lire(f), money(v), money(f),
                            r.value(6), r.value(7)});
        }
    return out;
}

// ---------------------------------------------------------------- register bookkeeping

QVector<Row> Company::pagbol() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("registro")))
        for (const QString& v : s->values(QStringLiteral("pagbol"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            // The last field may contain semicolons, so the rest of the line is joined again.
            out.append({intField(p.value(0)), textField(p.value(1)), textField(p.value(2)), textField(p.value(3)),
                        intField(p.value(4)), textField(p.value(5)), intField(p.value(6)), textField(p.mid(7).join(QLatin1Char(';')))});
        }
    return out;
}

QVector<Row> Company::blocchi() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("registro")))
        for (const QString& v : s->values(QStringLiteral("blocco"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            out.append({textField(p.value(0)), textField(p.value(1)), dateField(p.value(2)), textField(p.value(3)),
                        intField(p.value(4)), intField(p.value(5))});
        }
    return out;
}

QVector<Row> Company::blcanno() const {
    QVector<Row> out;
    if (const Section* s = m_def.section(QStringLiteral("registro")))
        for (const QString& v : s->values(QStringLiteral("blcanno"))) {
            const QStringList p = v.split(QLatin1Char(';'));
            out.append({intField(p.value(0)), textField(p.value(1)), textField(p.value(2)), intField(p.value(3)),
                        dateField(p.value(4)), textField(p.value(5))});
        }
    return out;
}

} // namespace fer::sample
