// The table writer and the standard layouts A to I of the table documents, with the
// routines the layouts share.
#include "notes_docs/spGenePros.h"

#include "chart/WholeUnits.h"
#include "common/Conversions.h"
#include "common/RunTime.h"
#include "platform/os/ProgramFolder.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace fer {

using doc::Unit;

const RigaPros& LoadedPros::row(int s, int r) const {
    static const RigaPros empty;
    if (s < 0 || s >= RighPros.size() || r < 0 || r >= RighPros[s].size()) return empty;
    return RighPros[s][r];
}

RigaPros& LoadedPros::rowRef(int s, int r) {
    if (s >= 0 && s < RighPros.size() && r >= RighPros[s].size()) RediPros(qint16(r), NumRighe, RighPros);
    return RighPros[s][r];
}

// ---------------------------------------------------------------------------------------------

ProsWriter::ProsWriter(QString folder, QString shown) : m_folder(std::move(folder)), m_shown(std::move(shown)) {}

void ProsWriter::ApriMode(const QString& code) {
    const QString name = QStringLiteral("pros") + code + QStringLiteral(".dotx");
    const QString path = os::programFile(name);
    if (!QFileInfo(path).isFile())
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il modello %1 non si trova nella cartella del programma (%2).")
                           .arg(name, QDir::toNativeSeparators(os::programFolder())),
                       productName());
    m_doc.emplace(doc::Document::fromTemplate(path));
}

namespace {

// A cell that holds an amount, a rate or a count.
bool holdsAmount(const QString& text) {
    static const QRegularExpression amount(QStringLiteral("^-?[0-9][0-9.,]*%?$"));
    return amount.match(text.trimmed()).hasMatch();
}

bool rowHoldsAmount(const doc::Document& d, int t, int r) {
    for (int c = 0; c < d.cellCount(t, r); ++c)
        if (holdsAmount(d.cellText({t, r, c}))) return true;
    return false;
}

// A row of column headings: words in a cell after the first (a title or a caption has its
// words in the first cell only).
bool columnHeadings(const doc::Document& d, int t, int r) {
    for (int c = 1; c < d.cellCount(t, r); ++c)
        if (!d.cellText({t, r, c}).trimmed().isEmpty()) return true;
    return false;
}

// The headings of the tables stay with what they head: a row without an amount (the title, the
// columns' headings, a caption) keeps with the row after it, and the rows that a table begins
// with before its first amount, up to its columns' headings, head every page that it goes on
// to. A table that goes on to other pages and has a later part with headings of its own (the
// split by maturity under the balances of the year) is split before that part, so that the
// part heads its pages with its own headings, not with the table's first ones. A short table
// stays on one page.
void keepHeadings(doc::Document& d) {
    constexpr int kShortTable = 20; // rows
    for (int t = 0; t < d.tableCount(); ++t) {
        const bool whole = d.rowCount(t) <= kShortTable;
        if (!whole) {
            // The later part: the rows without amounts (a blank one, a caption) that lead to
            // headings of columns after a row of amounts.
            int part = -1;
            for (int r = 0, amounts = -1; r < d.rowCount(t) && part < 0; ++r) {
                if (rowHoldsAmount(d, t, r)) amounts = r;
                else if (amounts >= 0 && columnHeadings(d, t, r)) part = amounts + 1;
            }
            if (part > 0) d.splitTable(t, part);
        }
        // The heading rows: those before the first amount, up to the last of columns' headings.
        int headings = -1;
        for (int r = 0; r < d.rowCount(t) && !rowHoldsAmount(d, t, r); ++r)
            if (columnHeadings(d, t, r) || headings < 0) headings = r;
        for (int r = 0; r + 1 < d.rowCount(t); ++r) {
            if (rowHoldsAmount(d, t, r) && !whole) continue;
            d.setRowKeepWithNext(t, r);
            if (r <= headings) d.setRowHeading(t, r);
        }
        if (whole && d.rowCount(t) > 0) d.setRowUnbroken(t, d.rowCount(t) - 1);
    }
}

} // namespace

void ProsWriter::SalvPros(int quadro, int prospetto, int numero) {
    if (!m_doc) return;
    keepHeadings(*m_doc);
    const QString name = TableDocumentName(quadro, prospetto, numero);
    try {
        // Written where it waits for its place: its sync there is what the run needs of it.
        (void)m_doc->saveAs(QDir(m_folder).filePath(name));
    } catch (const AppError& e) {
        if (m_shown.isEmpty()) throw;
        throw AppError(e.number(),
                       QString(e.description())
                           .replace(QDir::toNativeSeparators(QDir(m_folder).filePath(name)),
                                    QDir::toNativeSeparators(QDir(m_shown).filePath(name))),
                       e.source());
    }
    m_doc.reset();
    m_saved << name;
}

doc::Selection& ProsWriter::sel() {
    if (!m_doc) throw AppError(ErrObjectNotSet, QStringLiteral("Nessun documento aperto."), productName());
    return m_doc->selection();
}

// ---------------------------------------------------------------------------------------------

bool CntrImpo(const LoadedPros& t, int sub, int quadro, int prospetto) {
    const int from = sub == -1 ? 0 : sub, to = sub == -1 ? t.NumSubP : sub;
    static const QString valore = QStringLiteral("Valore di bilancio").toUpper();
    for (int i = 1; i <= t.NumRighe; ++i)
        for (int s = from; s <= to; ++s) {
            const RigaPros& r = t.row(s, i);
            if (quadro == 14 && prospetto == 8 && r.des_riga.trimmed().toUpper() == valore) continue;
            for (const Currency& c : r.imp)
                if (!c.isZero()) return true;
        }
    return false;
}

QString PlainAmount(Currency value) {
    std::int64_t ticks = value.ticks();
    const bool negative = ticks < 0;
    if (negative) ticks = -ticks;
    QString s = QString::number(ticks / Currency::Scale);
    QString frac = QString::number(ticks % Currency::Scale).rightJustified(4, u'0');
    while (frac.endsWith(u'0')) frac.chop(1);
    if (!frac.isEmpty()) s += QLatin1Char(',') + frac;
    return negative ? QLatin1Char('-') + s : s;
}

QString DataTrat(Currency value) {
    const QString t = PlainAmount(value);
    if (t.isEmpty() || t == QLatin1String("0")) return QString();
    return t.mid(6, 2) + QLatin1Char('-') + t.mid(4, 2) + QLatin1Char('-') + t.left(4);
}

QString DataLett(Currency value) {
    const QString t = PlainAmount(value);
    if (t.isEmpty() || t == QLatin1String("0")) return QString();
    const QDate d(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    if (!d.isValid()) return t;
    return QLocale(QLocale::Italian, QLocale::Italy).toString(d, QStringLiteral("dd MMMM yyyy"));
}

namespace {

// The equity of a year's balance as the statements print it (whole units): the result
// (progressivo 90) and the reserve that takes the rounding to whole units, each this year's
// and last year's amount; nothing found when the year has no balance.
struct PrintedEquity {
    bool found = false;
    Currency result, resultBefore;
    QString resultDescription;
    Currency reserve, reserveBefore;
    QString reserveDescription;
};

PrintedEquity printedEquity(int year) {
    PrintedEquity e;
    const VoceKey reserve = RoundingLinesOf(year, g_fAbb).reserve;
    bool result = false;
    for (const BalanceRow& r :
         WholeUnitBalance(*g_cnDitt, BilaSource::Bilcee, year, year > 2003 ? 9999 : 2003, g_fAbb, g_nPdc)) {
        e.found = true;
        if (r.key.sezione != 2 || r.key.titolo != QLatin1String("A")) continue;
        if (r.key.progressivo == 90 && !result) {
            result = true;
            e.result = r.importo[0] + r.importo[1];
            e.resultBefore = r.importo[2] + r.importo[3];
            e.resultDescription = r.descrizione.trimmed();
        } else if (r.key == reserve) {
            e.reserve = r.importo[0] + r.importo[1];
            e.reserveBefore = r.importo[2] + r.importo[3];
            e.reserveDescription = r.descrizione.trimmed();
        }
    }
    return e;
}

// The closing rows of a sub-table of 14/8, as the computation makes an item's: the end of
// the previous year from its start and movements, the end of this year likewise; the part
// of a result that nobody allocated leaves with the movements.
void closeEquityRows(LoadedPros& t, int s) {
    auto sum = [&](std::initializer_list<int> rows) {
        Currency c;
        for (int r : rows) c += t.row(s, r).imp[0];
        return c;
    };
    t.rowRef(s, 8).imp[0] = sum({1, 4, 5, 6, kUnallocatedBefore, 7});
    t.rowRef(s, 14).imp[0] = sum({8, 10, 11, 12, kUnallocated, 13});
}

} // namespace

void SommVoce(LoadedPros& t) {
    if (t.NumSubP < 0) return;
    // Every sub-table reaches the balance-sheet value row and the rows of the unallocated parts.
    t.rowRef(t.NumSubP, kUnallocated);
    const int year = g_Annc.toInt();
    const PrintedEquity now = printedEquity(year);
    const PrintedEquity before = printedEquity(year - 1);

    const int total = t.NumSubP;
    // What the items received of a result (the other allocations).
    auto allocated = [&](int r) {
        Currency c;
        for (int s = 0; s < total; ++s) c += t.row(s, r).imp[0];
        return c;
    };
    // Whether dividends are typed on a row: an amount or a dividend per share in any item.
    auto typed = [&](int r) {
        for (int s = 0; s < total; ++s)
            if (!t.row(s, r).imp[0].isZero() || !t.row(s, r).imp[1].isZero()) return true;
        return false;
    };
    auto perShare = [&](int r) {
        for (int s = 0; s < total; ++s)
            if (!t.row(s, r).imp[1].isZero()) return t.row(s, r).imp[1];
        return Currency();
    };
    // How a result left the column: what the items received, the dividends (the part of a
    // profit the items did not receive, where dividends are typed for it) and the part that
    // nobody allocated, a loss's uncovered part included.
    struct Allocation {
        Currency items, dividends, unallocated;
    };
    auto allocation = [&](Currency result, int dividendRow) {
        Allocation a;
        a.items = allocated(dividendRow + 1);
        const Currency rest = result - a.items;
        if (result > Currency() && rest > Currency() && typed(dividendRow))
            a.dividends = rest;
        else
            a.unallocated = rest;
        return a;
    };
    const Allocation second = allocation(now.resultBefore, 10);
    // The result at the start of the previous year is that year's balance's previous
    // result. Without that balance, or when it has no figures of its own previous year,
    // what was paid on it is the dividend per share of that year on the shares this
    // year's dividend was paid on, and the rest what the items received.
    Allocation first;
    Currency startResult;
    if (before.found && !before.resultBefore.isZero()) {
        startResult = before.resultBefore;
        first = allocation(startResult, 4);
    } else {
        first.items = allocated(5);
        const Currency nowPerShare = perShare(10);
        if (!nowPerShare.isZero() && !second.dividends.isZero()) {
            const double shares = std::round(second.dividends.toDouble() / nowPerShare.toDouble());
            first.dividends =
                Currency::fromDouble(shares * perShare(4).toDouble()).roundedToUnits(Rounding::HalfEven);
        }
        startResult = first.items + first.dividends;
    }

    // A column goes in before the total when it carries an amount; the total takes it in and
    // moves one place on (the slots grow by one, so that a table with every slot in use keeps
    // its total).
    auto addColumn = [&](const QString& description, const QString& kind, const QVector<RigaPros>& column) {
        if (std::none_of(column.begin() + 1, column.end(), [](const RigaPros& r) { return !r.imp[0].isZero(); }))
            return;
        const int at = t.NumSubP;
        QVector<RigaPros> c = column;
        c[0].des_subprospetto = description;
        c[0].des_voce = kind;
        c[0].des_prospetto = t.row(at, 0).des_prospetto;
        c[0].prospetto = t.row(at, 0).prospetto;
        for (int r = 1; r <= t.NumRighe; ++r) {
            c[r].des_riga = t.row(at, r).des_riga;
            t.rowRef(at, r).imp[0] += c[r].imp[0];
        }
        t.RighPros.insert(at, c);
        ++t.NumSubP;
        closeEquityRows(t, at);
    };
    // The rows of the parts nobody allocated carry their description only where there is one.
    for (const auto& [row, a] : {std::pair{kUnallocatedBefore, first}, std::pair{kUnallocated, second}})
        if (!a.unallocated.isZero()) t.rowRef(t.NumSubP, row).des_riga = QStringLiteral("Risultato non destinato");
    auto column = [&] { return QVector<RigaPros>(t.NumRighe + 1); };

    // The reserve for the rounding to whole units, when no sub-table of the table holds it:
    // as the statements print it at the start of last year (last year's statements), at its
    // end and at the end of this year, its changes with the other changes of each year.
    auto plain = [](QString text) { return text.replace(QLatin1Char('`'), QLatin1Char('\'')).trimmed(); };
    const QString reserve = plain(now.reserveDescription.isEmpty() ? before.reserveDescription : now.reserveDescription);
    bool held = false;
    for (int s = 0; s < total && !held; ++s) held = plain(t.row(s, 0).des_subprospetto) == reserve;
    if (!held) {
        const Currency start = before.reserveBefore;
        QVector<RigaPros> c = column();
        c[1].imp[0] = start;
        c[6].imp[0] = now.reserveBefore - start;
        c[12].imp[0] = now.reserve - now.reserveBefore;
        addColumn(reserve, QString(), c);
    }

    QVector<RigaPros> c = column();
    c[1].imp[0] = startResult;
    c[4].imp[0] = -first.dividends;
    c[5].imp[0] = -first.items;
    c[kUnallocatedBefore].imp[0] = -first.unallocated;
    c[7].imp[0] = now.resultBefore;
    c[10].imp[0] = -second.dividends;
    c[11].imp[0] = -second.items;
    c[kUnallocated].imp[0] = -second.unallocated;
    c[13].imp[0] = now.result;
    c[15].imp[0] = now.result;
    addColumn(now.resultDescription.isEmpty() ? QStringLiteral("Risultato d'esercizio") : now.resultDescription,
              QStringLiteral("Risultato d'esercizio"), c);
    closeEquityRows(t, t.NumSubP);
}

QString my2_Format(Currency value, const QString& format, bool blank) {
    QString f = format;
    if (blank) f.replace(QLatin1Char('0'), QLatin1Char('#'));
    return Format(value, f);
}

QString FormImpo(Currency value, const QString& marker) {
    // The notes are drawn up in whole units: the amounts, and the counts beside them, print
    // as the other tables print theirs.
    QString t = Format(value, g_FmtImpo);
    const bool zero = t.trimmed() == QLatin1String("0");
    if (marker == QLatin1String(" ")) {
        if (zero) t.clear();
        return t;
    }
    if (!CCurText(marker).isZero()) return t;
    if (zero) t = QStringLiteral("0");
    return t;
}

// ---------------------------------------------------------------------------------------------
// The standard layouts.

namespace {

QString F(Currency x) { return Format(x, g_FmtImpo); }
QString Z(Currency x, const RigaPros& r) { return my2_Format(x, g_FmtImpo, r.des_riga.contains(QLatin1Char(':'))); }

void bold(ProsWriter& w) { w.sel().setBold(true); }

// "select the line (n)": from the current cell back over n cells.
void selectLine(ProsWriter& w, int n) {
    w.sel().homeKey(true);
    w.sel().moveLeft(Unit::Character, n, true);
}

// The rule: a thin top border over the selected cells, no vertical border between them.
void rule(ProsWriter& w) {
    w.sel().setTopBorder(4);
    w.sel().clearInnerVerticalBorders();
}

void save(ProsWriter& w, int quadro, int prospetto) { w.SalvPros(quadro, prospetto, 0); }

const QString kTotali = QStringLiteral("T O T A L I");

// The totals line: "T O T A L I" and the totals of the columns, each in bold.
void totalsLine(ProsWriter& w, const LoadedPros& t, std::initializer_list<int> columns) {
    w.next();
    bold(w);
    w.type(kTotali);
    for (int c : columns) {
        w.next();
        bold(w);
        w.type(F(t.TotaPros[0].imp[c]));
    }
}

// Each row with a description (blanks count): one cell on, the description, then `rest`.
template <class F> void describedRows(ProsWriter& w, LoadedPros& t, F rest) {
    for (int k = 1; k <= t.NumRighe; ++k) {
        const RigaPros& r = t.row(0, k);
        if (r.des_riga.isEmpty()) continue;
        w.next();
        w.type(r.des_riga);
        rest(k, r);
    }
}

// Rows of a description and one amount (`column`; the rounding row's first amount when
// `rounding`), each added into the column's total. A group heading (its description ends
// the group's name with ":") shows no amount of its own, as in the tables of several columns.
void amountRows(ProsWriter& w, LoadedPros& t, int column, bool rounding) {
    describedRows(w, t, [&](int k, const RigaPros& r) {
        w.next();
        const Currency a = rounding && k == 151 ? r.imp[5] : r.imp[column];
        w.type(k == 151 ? F(a) : Z(a, r));
        t.TotaPros[0].imp[column] += a;
    });
}

// The three balances of row 1 in consecutive cells.
void balances(ProsWriter& w, const LoadedPros& t) {
    const RigaPros& r1 = t.row(0, 1);
    for (int c = 0; c < 3; ++c) {
        if (c) w.next();
        w.type(F(r1.imp[c]));
    }
}

void layoutA(ProsWriter& w, LoadedPros& t) {
    w.type(t.row(0, 0).des_prospetto);
    w.next(4);
    balances(w, t);
}

void layoutB(ProsWriter& w, LoadedPros& t) {
    w.type(t.row(0, 0).des_prospetto);
    w.next(2);
    for (int k = 1; k <= t.NumRighe; ++k) {
        const RigaPros& r = t.row(0, k);
        if (r.des_riga.trimmed().isEmpty()) continue;
        const Currency a = k == 151 ? t.row(0, 151).imp[5] : r.imp[0];
        if (a.isZero()) continue;
        w.next();
        w.type(r.des_riga);
        w.next();
        w.type(F(a));
    }
}

// Layouts C and D: opening line, the movements that are not zero, rounding, closing line.
// The rounding line shows the difference the table keeps in its own row (`roundingRow`), which
// the closing line needs for the table to add up; the rounding row 151 when that row is 0.
void movement(ProsWriter& w, LoadedPros& t, const QString& opening, const std::vector<std::pair<int, QString>>& lines,
              int roundingRow, const QString& closing, int closingRow) {
    w.type(t.row(0, 0).des_prospetto);
    w.next(3);
    w.type(opening);
    w.next();
    w.type(F(t.row(0, 1).imp[0]));
    w.next();
    for (const auto& [row, label] : lines)
        if (t.NumRighe >= row && !t.row(0, row).imp[0].isZero()) {
            w.type(label);
            w.next();
            w.type(F(t.row(0, row).imp[0]));
            w.next();
        }
    Currency rounding = t.NumRighe >= roundingRow ? t.row(0, roundingRow).imp[0] : Currency();
    if (rounding.isZero() && t.NumRighe >= 151) rounding = t.row(0, 151).imp[5];
    if (!rounding.isZero()) {
        w.type(QStringLiteral("Arrotondamenti +/- Euro"));
        w.next();
        w.type(F(rounding));
        w.next();
    }
    w.type(closing);
    w.next();
    w.type(F(t.NumRighe >= closingRow ? t.row(0, closingRow).imp[0] : Currency()));
}

void layoutE(ProsWriter& w, LoadedPros& t, int quadro) {
    const RigaPros& r1 = t.row(0, 1);
    w.type(t.row(0, 0).des_prospetto);
    w.next(5);
    balances(w, t);
    w.next(2);
    QStringList heads;
    if (quadro == 7) {
        if (!r1.imp[1].isZero()) w.type(QStringLiteral("Il saldo è così dettagliato:"));
        heads = {QStringLiteral("Saldo Iniziale"), QStringLiteral("Incrementi"), QStringLiteral("Decrementi"),
                 QStringLiteral("Saldo Finale")};
    } else {
        w.type(QStringLiteral("Il saldo è così suddiviso secondo le scadenze:"));
        heads = {QStringLiteral("Entro Esercizio Successivo"), QStringLiteral("Oltre Esercizio Successivo"),
                 QStringLiteral("Oltre 5 anni"), QStringLiteral("Totale")};
    }
    w.next(2);
    for (int i = 0; i < heads.size(); ++i) {
        if (i) w.next();
        w.type(heads[i]);
    }
    // The rounding row shows its amount in the total column and in the column it belongs to,
    // so that it adds across as every row does and each column adds down to its total: in
    // the movements the increases or the decreases by its sign, in the maturities the larger
    // of the within-the-year and beyond-the-year parts (where the balance write-back puts it).
    int roundingColumn = 3;
    if (quadro != 7) {
        Currency within, beyond;
        for (int k = 1; k <= std::min(t.NumRighe, 150); ++k) {
            within += t.row(0, k).imp[3];
            beyond += t.row(0, k).imp[4] + t.row(0, k).imp[5];
        }
        roundingColumn = absolute(within) >= absolute(beyond) ? 3 : 4;
    }
    Currency* tot = t.TotaPros[0].imp;
    describedRows(w, t, [&](int k, const RigaPros& r) {
        if (k == 151) {
            const Currency a = r.imp[5];
            int c = roundingColumn;
            Currency part = a;
            if (quadro == 7) {
                c = a < Currency() ? 5 : 4;
                part = a < Currency() ? -a : a;
            }
            for (int col = 3; col <= 5; ++col) {
                w.next();
                if (col != c) continue;
                w.type(F(part));
                tot[c] += part;
            }
            w.next();
            w.type(F(a));
            tot[6] += a;
        } else {
            for (int c = 3; c <= 6; ++c) {
                w.next();
                w.type(Z(r.imp[c], r));
                tot[c] += r.imp[c];
            }
        }
    });
    totalsLine(w, t, {3, 4, 5, 6});
    selectLine(w, 4);
    rule(w);
}

void layoutF(ProsWriter& w, LoadedPros& t, int quadro) {
    w.type(t.row(0, 0).des_prospetto);
    w.next();
    w.type(quadro == 6 ? QStringLiteral("CREDITI") : QStringLiteral("DEBITI"));
    amountRows(w, t, 0, false);
    totalsLine(w, t, {0});
    rule(w);
}

// Layout G and its variants 15/11 and 15/12.
void layoutG(ProsWriter& w, LoadedPros& t, int quadro, int prospetto) {
    const bool v11 = quadro == 15 && prospetto == 11, v12 = quadro == 15 && prospetto == 12;
    const QString title = t.row(0, 0).des_prospetto;
    if (v11) {
        w.sel().moveLeft(Unit::Character, 1);
        w.sel().moveRight(Unit::Character, 2, true);
        w.sel().mergeCells();
        w.sel().setAlignment(doc::Align::Left);
        w.sel().setSize(14);
        w.type(title);
    } else if (v12) {
        w.type(title);
        w.next(2);
        w.type(QStringLiteral("Anno Corrente"));
        w.next();
        w.type(QStringLiteral("Anno Precedente"));
        w.next(2);
        w.type(QStringLiteral("Risultato d'esercizio"));
        w.next();
        w.type(QStringLiteral("Risultato esercizio precedente"));
        w.next();
        w.type(QStringLiteral("Patrimonio Netto"));
    } else {
        const bool saldi = quadro == 8 || quadro == 14;
        const QString h1 = saldi ? QStringLiteral("Saldo Iniziale") : QStringLiteral("Esercizio Precedente");
        const QString h2 = saldi ? QStringLiteral("Saldo Finale") : QStringLiteral("Esercizio Corrente");
        w.type(title);
        w.next();
        w.type(h1);
        w.next();
        w.type(h2);
        w.next(3);
        balances(w, t);
        w.next(2);
        w.type(QStringLiteral("La composizione della voce è così dettagliata:"));
        w.next(2);
        w.type(h1);
        w.next();
        w.type(h2);
        w.next();
    }
    Currency* tot = t.TotaPros[0].imp;
    describedRows(w, t, [&](int k, const RigaPros& r) {
        w.next();
        if (v11) {
            if (k != 1) w.type(F(r.imp[0]));
        } else if (v12) {
            if (k == 2) {
                w.next();
                w.next();
            } else {
                w.type(PlainAmount(r.imp[0]));
                w.next();
                w.type(PlainAmount(r.imp[1]));
                w.next();
                w.type(PlainAmount(r.imp[2]));
            }
        } else if (k == 151) {
            // The change of the rounding row is the change of its two roundings, as in every
            // other row, so that the change column adds up to its total.
            w.type(F(r.imp[5]));
            w.next();
            w.type(F(r.imp[6]));
            w.next();
            w.type(F(r.imp[6] - r.imp[5]));
            tot[3] += r.imp[5];
            tot[4] += r.imp[6];
            tot[5] += r.imp[6] - r.imp[5];
        } else {
            for (int c = 3; c <= 5; ++c) {
                if (c > 3) w.next();
                w.type(Z(r.imp[c], r));
                tot[c] += r.imp[c];
            }
        }
    });
    if (!v11 && !v12) {
        totalsLine(w, t, {3, 4, 5});
        selectLine(w, 3);
    }
    rule(w);
}

void layoutH(ProsWriter& w, LoadedPros& t) {
    w.type(t.row(0, 0).des_prospetto);
    w.next(4);
    balances(w, t);
    w.next();
    w.type(QStringLiteral("Il saldo finale è così composto:"));
    w.next(2);
    amountRows(w, t, 3, true);
    totalsLine(w, t, {3});
    w.sel().homeKey(true);
    w.sel().moveLeft(Unit::Character, 1);
    rule(w);
}

void layoutI(ProsWriter& w, LoadedPros& t, int prospetto) {
    static const char* const letters[][2] = {
        {"a)", "Riserve o altri fondi formati con utili o proventi conseguiti a partire dall'esercizio in corso alla "
               "data 01.12.1983, assoggettati ad IRPEG ad aliquota normale."},
        {"b)", "Riserve o altri fondi formati con utili o proventi conseguiti a partire dall'esercizio in corso alla "
               "data 01.12.1983, non assoggettati ad IRPEG."},
        {"c)", "Riserve o altri fondi già esistenti alla fine dell'ultimo esercizio chiuso prima del 01.12.1983 o "
               "formati con utili o proventi dell'esercizio stesso."},
        {"d)", "Riserve o altri fondi che in caso di distribuzione concorrono a foprmare il reddito imponibile della "
               "società, indipendentemente dal periodo di formazione."},
        {"e)", "Riserve o altri fondi che in caso di distribuzione non concorrono a foprmare il reddito imponibile dei "
               "soci, indipendentemente dal periodo di formazione."},
        {"f)", "Riserve o altri fondi che in caso di distribuzione concorrono a foprmare il reddito imponibile, "
               "indipendentemente dal periodo di formazione, per aumento gratuito del capitale sociale."},
    };
    if (prospetto >= 2 && prospetto <= 7) {
        w.type(QString::fromUtf8(letters[prospetto - 2][0]));
        w.next();
        w.type(QString::fromUtf8(letters[prospetto - 2][1]));
    }
    amountRows(w, t, 3, false);
    totalsLine(w, t, {3});
}

} // namespace

void GenePros(ProsWriter& w, LoadedPros& t, int quadro, int prospetto) {
    if (!CntrImpo(t, -1, 0, 0)) return;
    const bool after2003 = g_Annc.toInt() > 2003;
    // The special layouts make and save their documents themselves.
    if (quadro == 14 && (prospetto == 8 || prospetto == 9)) {
        if (t.NumRighe > 0) prospetto == 8 ? GeneVari(w, t) : GeneDisp(w, t);
        return;
    }
    if ((quadro == 15 && (prospetto == 9 || prospetto == 10)) || quadro == 16 || quadro == 19) {
        if (t.NumRighe <= 0) return;
        if (quadro == 15) GeneDiff(w, t, prospetto);
        else if (quadro == 16) GeneFina(w, t, prospetto);
        else GeneLeas(w, t, prospetto);
        return;
    }
    QString code;
    std::function<void()> layout;
    switch (quadro) {
    case 2: code = QStringLiteral("0200"); layout = [&] { layoutA(w, t); }; break;
    case 3:
    case 4: code = QStringLiteral("0300"); layout = [&] { layoutB(w, t); }; break;
    case 5:
        code = QStringLiteral("0300");
        layout = [&] {
            movement(w, t, QStringLiteral("Esistenze Iniziali dell'Esercizio"),
                     {{2, QStringLiteral("Acquisti e Costi di Produzione")},
                      {3, QStringLiteral("Trasferimenti per Produzione")},
                      {4, QStringLiteral("Costo del Venduto")},
                      {5, QStringLiteral("Altri Incrementi/Decrementi")}},
                     6, QStringLiteral("Rimanenze Finali dell'Esercizio"), 7);
        };
        break;
    case 6:
    case 12:
        if (prospetto == 2 || prospetto == 3) {
            code = QStringLiteral("0602");
            layout = [&] { layoutF(w, t, quadro); };
        } else {
            code = QStringLiteral("0600");
            layout = [&] { layoutE(w, t, quadro); };
        }
        break;
    case 7: code = QStringLiteral("0600"); layout = [&] { layoutE(w, t, quadro); }; break;
    case 8: code = QStringLiteral("0800"); layout = [&] { layoutG(w, t, quadro, prospetto); }; break;
    case 9: code = QStringLiteral("0900"); layout = [&] { layoutH(w, t); }; break;
    case 10:
    case 11:
        code = QStringLiteral("0300");
        layout = [&] {
            movement(w, t, QStringLiteral("Saldo Esercizio Precedente"),
                     {{2, QStringLiteral("Incremento per accantonamento")}, {3, QStringLiteral("Decremento per utilizzo")}},
                     4, QStringLiteral("Saldo dell'Esercizio"), 5);
        };
        break;
    case 14:
        if (prospetto == 1) {
            code = QStringLiteral("0800");
            layout = [&] { layoutG(w, t, quadro, prospetto); };
        } else if (!after2003) {
            code = QStringLiteral("1400");
            layout = [&] { layoutI(w, t, prospetto); };
        }
        break;
    case 15:
        code = prospetto == 11 ? QStringLiteral("0602") : prospetto == 12 ? QStringLiteral("1512") : QStringLiteral("0800");
        layout = [&] { layoutG(w, t, quadro, prospetto); };
        break;
    default: break;
    }
    if (!layout) return;
    w.ApriMode(code);
    layout();
    save(w, quadro, prospetto);
}

} // namespace fer
