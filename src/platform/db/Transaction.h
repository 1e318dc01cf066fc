#pragma once

#include "platform/db/Connection.h"
#include "types/AppError.h"

#include <utility>
#include <vector>

namespace fer::db {

namespace detail {
// A unit whose work failed: rolled back when still open (a failure of the rollback itself
// gives way to the work's).
inline void undoUnit(Connection& c) {
    if (!c.inTransaction()) return;
    try {
        c.rollbackTrans();
    } catch (const AppError&) {
    }
}
} // namespace detail

// Runs `work` as one unit of the connection: inside the caller's transaction when one is
// open, else inside one of its own, committed when `work` returns and rolled back when it
// throws (the exception then goes on to the caller). A connection that does not accept
// transactions runs `work` as it stands. A transaction whose work lets the user interface
// run (Connection::Yield) is joined by nothing: the unit is refused with Busy (LockWait.h).
template <typename F>
decltype(auto) inTransaction(Connection& c, F&& work) {
    if (c.inTransaction() && c.yielding())
        throw Busy(Connection::busyText());
    if (c.inTransaction() || !c.acceptsTransactions()) return std::forward<F>(work)();
    c.beginTrans();
    try {
        if constexpr (std::is_void_v<decltype(std::forward<F>(work)())>) {
            std::forward<F>(work)();
            c.commitTrans();
        } else {
            auto result = std::forward<F>(work)();
            c.commitTrans();
            return result;
        }
    } catch (...) {
        detail::undoUnit(c);
        throw;
    }
}

// A unit that opens with reads and closes with writes: `work` gets the record sets of `reads`
// (a std::vector<Recordset>&, in order) and returns the statements that end the unit (a
// QList<Statement>), run before the commit. On a server a unit of its own sends the reads
// with its BEGIN and the writes with its COMMIT, an exchange each. Inside the caller's
// transaction the reads and the writes run in it; otherwise as the unit above.
template <typename F> void inTransaction(Connection& c, const QList<Statement>& reads, F&& work) {
    if (c.inTransaction() && c.yielding())
        throw Busy(Connection::busyText());
    if (c.inTransaction() || !c.acceptsTransactions()) {
        std::vector<Recordset> rs = c.openRecordsets(reads);
        c.executeAll(std::forward<F>(work)(rs));
        return;
    }
    std::vector<Recordset> rs = c.beginTrans(reads);
    try {
        c.commitTrans(std::forward<F>(work)(rs));
    } catch (...) {
        detail::undoUnit(c);
        throw;
    }
}

} // namespace fer::db
