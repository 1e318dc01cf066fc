#pragma once
// A count of the statements that write (and of the rollbacks) run by the connections of
// this process: what is kept from the archives between two actions is read again once the
// count moved.
#include <QtGlobal>

namespace fer::db {

quint64 writesSoFar();

} // namespace fer::db
