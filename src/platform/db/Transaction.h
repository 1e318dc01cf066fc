#pragma once

#include "platform/db/Connection.h"
#include "types/AppError.h"

#include <utility>

namespace fer::db {

// Runs `work` as one unit of the connection: inside the caller's transaction when one is
// open, else inside one of its own, committed when `work` returns and rolled back when it
// throws (the exception then goes on to the caller). A connection that does not accept
// transactions runs `work` as it stands. A transaction whose work lets the user interface
// run (Connection::Yield) is joined by nothing: the unit is refused with AppError.
template <typename F>
decltype(auto) inTransaction(Connection& c, F&& work) {
    if (c.inTransaction() && c.yielding())
        throw AppError(ErrDatabase, Connection::busyText(), dbErrorSource());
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
        if (c.inTransaction()) {
            try {
                c.rollbackTrans();
            } catch (const AppError&) {
            }
        }
        throw;
    }
}

} // namespace fer::db
