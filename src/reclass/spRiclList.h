#pragma once
// The entries of the lists of the reclassification windows: the key combos of the grid
// cells (CEE items of the chart, quadri, tables and rows of the notes titles) and the
// choosers of the item and table windows (what the archive holds for the open year).
// Each entry is its columns' texts. Nothing here traps a failure.
#include <QList>
#include <QString>
#include <QStringList>

namespace fer {

using ListEntries = QList<QStringList>;

// Every item of the CEE chart of g_AnnoCee and g_fAbb: its code and its description.
ListEntries LeggPCEEEntries();
// The titled quadri (quadro > 0), the tables of a quadro, the rows of a table (desni): the
// number with one leading blank, and the title.
ListEntries DesniQuadEntries();
ListEntries DesniProsEntries(qint16 quadro);
ListEntries DesniRigaEntries(qint16 quadro, qint16 prospetto);

// The CEE items found among the account rows of the year: code and description.
ListEntries ArchiveItemEntries();
// The quadri that have account rows on a table, and the tables of a quadro that have
// account rows: one column, the number in two digits, " - " and the title.
ListEntries ArchiveQuadEntries();
ListEntries ArchiveProsEntries(qint16 quadro);
// The titled tables of a quadro (desni), one column as above.
ListEntries DesniTableEntries(qint16 quadro);

// The number a chooser's text starts with (its first two characters); 0 when they are no
// number.
qint16 ChosenNumber(const QString& text);
// The number of a key typed in a cell combo; false when the text is no number that a key
// can hold (a number too large included). The empty text reads as 0.
bool KeyNumber(const QString& text, qint16& number);
// Whether a typed text names an entry of a list (column 0): equal once trimmed, numbers
// compared by value.
bool InEntries(const ListEntries& entries, const QString& text);

} // namespace fer
