#pragma once
// The range of accounts that one memorandum account stands for, shared by the balance
// document and the XBRL instance: a group code ("xx0000000") covers every account of the
// group, a sub-group code ("xxxx00000") every account of the sub-group, any other code
// only itself. The balance of the range is the one SaldCont computes over it.
#include <QString>

namespace fer {

// The first and the last code of the range of `conto`.
void RangOrdi(const QString& conto, QString& dal, QString& al);

} // namespace fer
