#pragma once
// A sample company as its definition file gives it, and the figures derived from its
// trial balances: period totals (pdctot), accounts behind each CEE item (tempcee), the
// CEE balance (bilcee) and the reclassification archive (tempcee2).
#include "Chart.h"
#include "DefinitionFile.h"
#include "types/Currency.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace fer::sample {

// A balance: the whole amount (debit positive) and its part due beyond the next year.
struct Balance {
    Currency total;
    Currency beyond;
};

struct AccountDef {
    QString code;
    QString voce;      // item in the post-2004 charts ("" for a memorandum account)
    QString voce2003;  // item in the pre-2004 charts when different
    QMap<int, Balance> balances; // by year; missing = no balance
    bool isMemorandum() const { return voce.isEmpty(); }
    bool isIncome() const { return voce.startsWith(QLatin1Char('E')); }
};

// One share of an account on an item (and, in the reclassification archive, a notes row).
struct Share {
    QString voce;
    int percent = 100;
    int quadro = 0, prospetto = 0, riga = 0;
};

// A row of the company's tables as the writer inserts it.
using Row = QVariantList;

// Period totals of one account in one year.
struct Turnover {
    Currency opening, debit, credit; // debit and credit of periods 01-12
};

class Company {
public:
    // Reads the definition of one company; `chartOfAccounts` gives account descriptions
    // (code -> description) of the company's chart.
    Company(const DefinitionFile& def, const QHash<QString, QString>& chartOfAccounts);

    bool isLire(int year) const;
    QString chartNumber(int year) const;

    // The common tables' rows of this company (anaditta, clifo, datiamm, datiagg).
    QVector<Row> anaditta() const;
    QVector<Row> clifo() const;
    QVector<Row> datiamm() const;
    QVector<Row> datiagg() const;

    // The company tables' rows.
    QVector<Row> parditta() const;
    QVector<Row> ivaditta() const;
    QVector<Row> pdcdes() const;
    QVector<Row> pdctot() const;   // every fiscal year
    QVector<Row> tempcee() const;  // every fiscal year
    QVector<Row> bilcee() const;   // every fiscal year, from tempcee
    QVector<Row> tempcee2() const; // the reclassification years
    QVector<Row> notades() const;
    QVector<Row> notaimp() const;
    QVector<Row> beniamm() const;
    QVector<Row> ammort() const;
    QVector<Row> ammdit() const;
    QVector<Row> cespiti() const;
    QVector<Row> pagbol() const;
    QVector<Row> blocchi() const;
    QVector<Row> blcanno() const;

    // Result of the year (revenues minus costs, as a credit), from the trial balance.
    Currency result(int year) const;

private:
    struct ItemShare {
        const ChartItem* item;
        int percent;
        int quadro, prospetto, riga;
    };
    // Effective closing balance after the closing entries: the result account carries
    // the result, income-statement accounts keep their balances (they stand for the items).
    Balance closing(const AccountDef& a, int year) const;
    // The closing balance of year - 1 in the currency of `year` (lire turned into euro).
    Balance previous(const AccountDef& a, int year) const;
    Turnover turnover(const AccountDef& a, int year) const;
    // The same with the closing entry of the result account, as the items see it.
    Turnover closedTurnover(const AccountDef& a, int year) const;
    QVector<ItemShare> shares(const AccountDef& a, int year, bool reclassification) const;
    QString accountDescription(const QString& code) const;
    const AccountDef* account(const QString& code) const;
    Currency unit(int year) const; // smallest amount: a cent, or a lira
    void buildPreviousAdjustments();

    DefinitionFile m_def;
    QHash<QString, QString> m_chartOfAccounts;
    QString m_code, m_form, m_resultAccount;
    QList<int> m_fiscalYears;            // parditta
    QList<int> m_balanceYears;           // columns of [saldi]
    QVector<AccountDef> m_accounts;      // the result account last, when there is one
    QHash<QString, QString> m_descriptions; // pdcdes
    QMap<QPair<int, QString>, QVector<Share>> m_splits;
    QMap<QPair<int, QString>, QPair<QString, QString>> m_moved;
    QSet<QPair<int, QString>> m_flagNull;
    QMap<QPair<int, QString>, QString> m_periodNull;
    QMultiMap<int, QPair<QString, QString>> m_amountNull; // year -> (voce, column)
    // reclassification archive
    QList<int> m_reclYears;
    QVector<QPair<QString, Share>> m_notesMap; // voce -> notes row
    QMap<QPair<int, QString>, QVector<Share>> m_reclSplits;
    QSet<QPair<int, QString>> m_rigaZero;
    // previous-year amounts converted from lire: account -> adjustment of its total
    QHash<QPair<int, QString>, Currency> m_prevAdjust;
};

// Field conversions of the definition files.
QVariant textField(const QString& f);          // '' stays '', \N is NULL
QVariant intField(const QString& f);           // '' and \N are NULL
QVariant dateField(const QString& f);          // yyyy-mm-dd; '' and \N are NULL
QVariant moneyField(const QString& f);         // decimal with a point; '' and \N are NULL
Currency money(const QString& f, const QString& where);

} // namespace fer::sample
