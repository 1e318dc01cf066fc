#pragma once
// What the XBRL tests share: empty archives of one company with an open year of the
// post-2004 chart (2025, calendar year), and writers of small fixtures: taxonomy elements
// (tasson), CEE items with their links (pdccee, pdctas) and balance rows (bilcee),
// reclassification shares (tempcee2), memorandum accounts (pdc, ordcee, ordtas, pdctot).
#include "../company/CompanyFixture.h"

#include "XbrlCheck.h"
#include "types/Product.h"
#include "xbrl/spBilX.h"

#include <optional>

namespace fer::test {

// A CEE item key: sezione, titolo, sotto_titolo, progressivo, its label, sub_progressivo.
struct Key {
    int sezione;
    const char* titolo;
    int sotto = 0;
    int prog = 0;
    const char* label = "";
    int sub = 0;
};

class XbrlCase : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // Empty archives on the test's engine and the open year (false: skipped).
    bool open();
    // The run-time state of the fixture's open year, its documents in `yearFolder` (made).
    static void openYear(const QString& yearFolder);

    // One taxonomy element of the release (2011-01-04 unless given).
    void tas(int id, const char* kind, const char* form, const char* group, const QString& name, int parent = 0,
             int op = 1, const QDate& release = QDate(2011, 1, 4));
    // A leaf element with its twin total (what a release holds for a reported value).
    void leaf(int id, const char* form, const char* group, const QString& name, int parent, int op = 1);
    // A CEE item of the year's chart linked to an element, with its balance row.
    void item(const Key& k, std::optional<int> idTasson, const char* oper, QVariant i1, QVariant i2 = QVariant(),
              QVariant i3 = QVariant(), QVariant i4 = QVariant(), const QDate& release = QDate(2011, 1, 4));
    // A share of the reclassification archive on an item (the item and link as item()).
    void share(const Key& k, const QString& conto, QVariant a1, QVariant a2, QVariant a3, QVariant p1, QVariant p2);
    // A memorandum account of chart 1 with its link and, for each account code given, a
    // balance of the year (debit positive).
    void ordine(const QString& conto, std::optional<int> idTasson, const char* oper);
    void saldo(const QString& codice, const char* balance);

    // A run as the window sets it up, with the release and the year's last day.
    XbrlExport run(const QDate& release = QDate(2011, 1, 4));
    // The instance and trace of the open year, as written.
    QString instanceFile() const;
    QString traceFile() const;

    QStringList warnings() const; // texts of the exclamation messages so far
};

// An amount of the tables in whole units.
inline qint64 units(Currency c) { return c.toUnits(Rounding::HalfAwayFromZero); }

} // namespace fer::test
