#pragma once
// The definition of balance and notes of the open year: the lock rule, the reconciliation
// of the reclassification archive that a definition needs, and the store of the
// definition into the year's state record.
#include <QString>
#include <functional>
#include <optional>

namespace fer {

// Whether the signed-in login may change the definition: nobody defined the year, or the
// login that defined it (as the record keeps it, cut to 10 characters) is this one.
bool MayChangeDefn();
// The same rule on a stored record (positions 62 and 71-80).
bool StoredDefnLocked(const QString& stored, QString* user = nullptr);

// The reconciliation check of the year's reclassification archive (source "W" only):
// every account's shares add up exactly to its totals, and every share sits on a CEE item
// and a notes table. Nothing when the definition may go on; else the message that refuses
// it. `progress` gets (position, count) for each row read.
std::optional<QString> QuadDefnCheck(const std::function<void(int, int)>& progress = {});

// The definition state of the open year (g_fDefn, g_dDefn, g_uDefn) as the dialog shows it
// after the state record was read: a defined year lacking its date or login gets today's
// work date and this login; any flag other than "S" reads as "N" with a blank date and login.
void NormalizeDefn();
// Marks the year defined ("S", the work date, this login) or not ("N", blank date and
// login); false when it already was so (nothing changed).
bool SetDefn(bool defined);
// The form of the notes (g_Forma: "O" ordinary, "A" abbreviated, "C" abbreviated compact)
// and the abbreviated flag g_fAbb that follows it ("O" or "A").
void SetForma(const QString& forma);
// g_fAbb from g_Forma, when g_Forma names one of the forms.
void AbbOfForma();

enum class DefnStored { Stored, NoRecord, Locked };
// Stores positions 60-80 of the year's state record from the notes flags, positions 1-40
// as stored; refused when another login defined the year meanwhile (`lockedBy` gets it).
DefnStored WritDefnRecord(QString* lockedBy = nullptr);

} // namespace fer
