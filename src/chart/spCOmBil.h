#pragma once
// Lookups of the CEE chart and of the chart of accounts, shared by the company year, the
// balance, the documents, the XBRL instance and the reclassification windows:
//  - the 16-character text form of a CEE item key (`CodiceCEE`), its path description and
//    its parsing back; the descriptions of one item or level of the chart (`pdccee`, read
//    through the common connection);
//  - account balances over the fiscal year (`pdctot`), memorandum accounts (`ordcee`) and
//    account descriptions (`pdc`, overridden by the company's own in `pdcdes`);
//  - the warnings about a reclassification archive changed by hand and about a corrupt
//    document template.
// Nothing here traps a failure: a failing query reaches the caller's error handling.
// Every value travels as a bound parameter.
#include "types/Currency.h"
#include "types/DateValue.h"
#include "platform/db/Recordset.h"

#include <QString>

namespace fer {

// The code of an item key alone: "A - ", "P - " or "E - " for sezione 1, 2, 3 (four blanks
// for another sezione), the titolo in two positions, the sotto_titolo as a Roman numeral in
// five, the progressivo in at least two digits in three, the sub_progressivo as its small
// letter in two; a level of 0 gives blanks. Empty when sezione is 0 or titolo is blank.
QString CodiceCEE(qint16 sezione, const QString& titolo, qint16 sotto_titolo, qint16 progressivo,
                  qint16 sub_progressivo);

// The code and the path description of a key of chart (anno, abbreviato): one line per
// level present, each ended by CR LF. Both empty when sezione is 0 or titolo is blank.
void CodiCCEE(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
              qint16 progressivo, qint16 sub_progressivo, QString& CodiceCEE, QString& descrizione);

// Parses a code back into its key; every output is set (0 or empty when absent).
void DecoCCEE(const QString& codice, qint16& sezione, QString& titolo, qint16& sotto_titolo, qint16& progressivo,
              qint16& sub_progressivo);

// Descriptions of chart rows: the first row found, empty when none or null.
QString DescCCEE(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo, qint16 sub_progressivo);
QString DescTito(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo);
QString DescSott(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo);
QString DescProg(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo);
// The progressivo row that carries a label; its progressivo goes into `progressivo`.
QString DescLabe(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16& progressivo, const QString& prog_label);
QString DescSubP(qint16 anno, const QString& abbreviato, qint16 sezione, const QString& titolo, qint16 sotto_titolo,
                 qint16 progressivo, qint16 sub_progressivo);

// The balance (debits less credits of periods 00 to 12) of the accounts from `from` to
// `to` (text order, both included) in chart g_nPdc and year g_Annc; inside a range the
// memorandum accounts of the chart are left out. True when the balance is not zero. The
// date does not restrict the sum.
bool SaldCont(const QString& from, const QString& to, const DateValue& date, Currency& balance);
// True when the account is not a memorandum account of chart g_nPdc.
bool CntrOrdi(const QString& conto);
// The description of an account of chart g_nPdc, the company's own when the chart lets
// the company override it.
QString DescCont(const QString& codice);
// The description of an account of a chart, the company's own whenever there is one.
void LeggDesc(const QString& numero, const QString& codice, QString& descrizione);

// The text of the warning about manual changes of the reclassification archive, from its
// marker rows (columns utente and conto).
QString CntrRiclText(db::Recordset& marks);
// With source "W" and marker rows, warns that the reclassification archive was changed.
void CntrRicl();
// Tells that a document template lacks the bookmark `reference`.
void ModeCorr(const QString& reference, const QString& title);

} // namespace fer
