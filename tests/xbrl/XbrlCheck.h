#pragma once
// Checks of an XBRL instance written by the export: schema validation with xmllint
// against the XBRL 2.1 schemas (tests/xbrl/schemas, unchanged) and a taxonomy schema
// generated from the tasson rows of the release, and the XBRL 2.1 rules that schema
// validation does not see.
#include "platform/db/Connection.h"
#include "xbrl/spBilX.h"

#include <QDate>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace fer::test {

struct XbrlFact {
    QString name; // local name
    QString context;
    QString value;
    QString unit;     // empty when none
    QString decimals; // empty when none
};

struct XbrlInstance {
    QString error;                   // not well-formed: the parser's message
    QMap<QString, bool> contexts;    // id -> true for an instant, false for a duration
    QMap<QString, QString> periods;  // id -> "2025-12-31" or "2025-01-01/2025-12-31"
    QSet<QString> units;
    QVector<XbrlFact> facts;         // in document order, the itcc-ci: facts

    // The value of a fact, or an empty text.
    QString value(const QString& name, const QString& context) const;
    int count(const QString& name) const;
};

XbrlInstance parseXbrl(const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The taxonomy schema of a release: every element of tasson (types of the statements'
// amounts) and the company facts, with their period types.
QString taxonomySchema(db::Connection& comune, const QDate& release);
// xmllint --schema on the instance file: empty when valid, else xmllint's messages.
QString validateXbrl(const QString& instanceFile, db::Connection& comune, const QDate& release);

// The XBRL 2.1 rules: contexts and units resolve, numeric facts carry unit and decimals,
// each fact's context has its element's period type, no fact twice for one element and
// context. `durations` names the elements reported over a period (income statement).
QStringList xbrlRuleViolations(const XbrlInstance& inst, const QSet<QString>& durations);
// The income statement's element names of the run's tables.
QSet<QString> durationElements(const XbrlExport& run);
// Each total written equals the signed sum of its written children, per context, except a
// total whose own leaf an item or account reaches directly (`direct`, by name), which
// holds that amount besides its children's.
QStringList totalViolations(const XbrlExport& run, const XbrlInstance& inst, const QSet<QString>& direct = {});
// The leaves that the items and the memorandum accounts reach directly, for a run with
// the same release and options (read again, before any roll-up).
QSet<QString> directLeaves(const XbrlExport& like);

// The taxonomy file that a release's elements came from: the shipped tasson.agg of the
// program folder (2011-01-04) or the sample's file of release 2009-02-16.
QString taxonomyFile(const QDate& release);
// The calculation trees (the "C" rows) of a taxonomy file that a form's instance follows
// (ordinary "O"; abridged "A" with its balance sheet also in the compact tree "S"; compact
// "C": the compact balance sheet and the abridged income statement; the memorandum
// accounts of each): every total with addends equals the sum of its addends' facts, each
// with its weight, in every context where an addend has a fact (a missing fact counts 0;
// as in XBRL 2.1, a total none of whose addends is reported binds nothing). With
// `whollyExplained`, a total reported with an amount binds also when none of its addends is
// reported: the release's tree holds every part of what the total reports. The violations,
// one text each.
QStringList calculationViolations(const XbrlInstance& inst, const QString& taxonomyFile, const QDate& release,
                                  const QString& form, bool whollyExplained = false);

// The roots of the balance-sheet calculation trees that a form's instance follows (the
// total assets and the total liabilities), by name.
QStringList balanceSheetRoots(const QString& taxonomyFile, const QDate& release, const QString& form);

// The shipped release (tasson.agg of the program folder) and its default links (pdctas.def)
// written into the common database, as the taxonomy update and the default links load them.
void LoadShippedTaxonomy(db::Connection& comune);

} // namespace fer::test
