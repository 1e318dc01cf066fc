#pragma once
// The titles of the notes (table desni of the common database): the title of a section,
// of a table of it and of a row of the table; and the group code of a title, kept as the
// group in two digits followed by the sub-group digit ("123" for group 12, sub-group 3;
// "070" for group 7 without a sub-group; empty for no group).
// Lookups run on the common connection with bound values; failures reach the caller.
#include "common/SaveGuard.h"

#include <QString>

namespace fer {

// Titles (empty when any number is 0 or no title is kept).
QString DescQuad(int quadro);
QString DescPros(int quadro, int prospetto);
void DescRiga(int quadro, int prospetto, int riga, QString& title);

// The stored group code of a group and a sub-group (empty when the group is below 1).
QString GruppoText(int group, int subGroup);
// The group and the sub-group of a stored code, as the boxes show them (both empty when
// the code is not a positive whole number).
void GruppoSplit(const QString& stored, QString& group, QString& subGroup);

// The row key of a title (0 when there is none).
qint64 DesniKey(int quadro, int prospetto, int riga);
// The stored title of a key as a set to compare (what a new title's save reads before it
// starts and again under its lock).
ReadSet DesniStored(int quadro, int prospetto, int riga);

} // namespace fer
