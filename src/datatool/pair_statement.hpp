#pragma once
// A pair of names' own statement, as the month-end run makes it for a customer of exactly those
// names: every transaction of the pair is the statement's, so no names are compared, and the
// amounts of each are stored anew. What it keeps is its totals and where it stopped.

#include <cstdint>
#include <optional>

#include "base/failure.hpp"
#include "data/transaction_file.hpp"

namespace acctstmt::datatool {

// A transaction's amounts as a statement stores them, or what stops the statement there:
// made on any thread, taken in file order.
struct StoredAmounts {
    TransactionAmounts amounts;
    std::optional<RuntimeFailure> failure;
};

inline StoredAmounts stored_amounts(TransactionFields t) {
    StoredAmounts s;
    try {
        store_amounts(t, s.amounts);
    } catch (const RuntimeFailure& f) {
        s.failure = f;
    }
    return s;
}

struct PairStatement {
    Totals totals;
    std::uint32_t stopped_at = 0;  // the transaction it stopped at (from 1); 0 while it runs

    // Takes the pair's next transaction, `record`: what stops the statement there, if anything.
    // A statement stopped takes no more.
    std::optional<RuntimeFailure> take(const StoredAmounts& t, std::uint32_t record) {
        if (stopped_at != 0) return std::nullopt;
        std::optional<RuntimeFailure> stop = t.failure;
        if (!stop) {
            try {
                totals.add(t.amounts);
                totals.complete_balance();
            } catch (const RuntimeFailure& f) {
                stop = f;
            }
        }
        if (stop) stopped_at = record;
        return stop;
    }
};

}  // namespace acctstmt::datatool
