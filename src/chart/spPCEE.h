#pragma once
// The CEE chart archive's logic, apart from its window: the variants' captions and menu
// items, the picker's arguments, the item's row (insert with its number, change, delete
// with its refusals) and its link to a taxonomy element in one release (read and save).
// Every statement runs on the common connection with bound values (the company connection
// only for the refusals of a delete); failures raise fer::AppError to the caller, and the
// writes belong inside the caller's transaction.
#include "common/SaveGuard.h"

#include <QDate>
#include <QString>

namespace fer {

// The key of a CEE item as the window keeps it: titolo one blank when there is none.
struct CeeKey {
    qint16 sezione = 0;
    QString titolo = QStringLiteral(" ");
    qint16 sotto_titolo = 0;
    qint16 progressivo = 0;
    QString prog_label;
    qint16 sub_progressivo = 0;
};

// The key of an item as the window shows it and the chart's print lists it: the section's
// letter (A Attivo, P Passivo, E Conto Economico), titolo, sotto_titolo (a Roman numeral),
// prog_label and sub_progressivo (a letter), one blank apart, the empty ones left out. The
// levels as texts (typed in the window), or those of a key.
QString PCEEKeyText(qint16 sezione, const QString& titolo, const QString& sottoTitolo = QString(),
                    const QString& progLabel = QString(), const QString& subProgressivo = QString());
QString PCEEKeyText(const CeeKey& key);

// The name of a variant: "Piano dei Conti CEE" with " Pre-Riforma" (2003) or " Post-Riforma"
// (9999) and " Abbreviato" ("A").
QString PCEETitle(int anno, const QString& fAbb);
// Caption of the window: edit mode "1", print mode "2".
QString PCEECaption(const QString& xForm, int anno, const QString& fAbb);
// The menu item the window registers with.
QString PCEEMenuItem(const QString& xForm, int anno, const QString& fAbb);

// Arguments of the taxonomy picker: the kind of account ("E" for the income statement,
// section "3", else "P") and the statement form ("O" for the ordinary chart; "S" for the
// balance sheet items of a compact abbreviated year (form "C"); else "A").
QString PickerKind(const QString& sectionTag);
QString PickerForm(const QString& fAbb, const QString& forma, const QString& kind);

// The key of the item of a pdccee row.
CeeKey PCEEKeyOf(db::Recordset& row);

// The stored items with this key (compared by its prog_label): the query a new item's save
// reads before it starts and again under its lock.
ReadSet PCEEStoredItem(int anno, const QString& fAbb, const CeeKey& key);
// Inserts an item; a new progressivo row (a label and progressivo 0) gets the next
// number under its sotto_titolo (1 for the first), written back into `key`. Returns the
// new row's codice.
qint64 PCEEInsert(int anno, const QString& fAbb, CeeKey& key, const QString& descrizione, const QString& subTotale,
                  const QString& login);
// Changes the description, the sub-total flag and the user of an item.
void PCEEUpdate(int anno, const QString& fAbb, qint64 codice, const QString& descrizione, const QString& subTotale,
                const QString& login);
// Why an item may not be deleted (empty when it may): items of lower levels filed under
// it, or the balance or the reclassification of the open company using it.
QString PCEEDeleteRefusal(int anno, const QString& fAbb, qint64 codice);
// Deletes an item with its links (every release), unless another item of the chart keeps
// the same key.
void PCEEDelete(int anno, const QString& fAbb, qint64 codice);

// The link of an item in one release.
struct CeeLink {
    qint32 id = 0; // tasson.id; 0 none
    QString descrizione;
    QString operazione;
};
// `letto`, when given, takes the stored link row as read (none when there is none), for a
// save to compare.
CeeLink LeggTass(const QDate& release, int anno, const QString& fAbb, const CeeKey& key, ReadSet* letto = nullptr);
// Writes the link of an item in one release: inserted when none is stored and an element
// is chosen, deleted when one is stored and none is chosen, else updated. Returns what it did.
enum class LinkWrite { None, Insert, Update, Delete };
LinkWrite WritTass(const QDate& release, int anno, const QString& fAbb, const CeeKey& key, qint32 id,
                   const QString& operazione);

} // namespace fer
