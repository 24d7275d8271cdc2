#pragma once
// The customers the month-end run considers, and whose statement a transaction belongs to, in
// a few bytes a customer: each pair of names is kept as a 64-bit hash. Two different pairs of
// the same hash both get the transaction; the statement's own name test keeps it from the one
// it is not for.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "data/record_stream.hpp"

namespace acctstmt::batch {

class CustomerIndex {
public:
    // Walks names.dat, its blocks hashed on every core (again when names hash alike): from
    // record `start_at` on, each pair of names once, at the first record that has it (the
    // lookup would always find that one).
    void build(RecordStream& names, std::uint32_t start_at);

    // The customers considered, in file order: their names.dat records.
    const std::vector<std::uint32_t>& records() const { return records_; }
    // Records from `start_at` on skipped because an earlier record has their names.
    std::uint32_t repeated() const { return repeated_; }

    // The customers (places in records()) whose names hash as these: the 36 bytes of a
    // transaction's first and last name. Usually one or none.
    template <typename F>
    void each_customer_of(std::string_view name_key, F f) const {
        if (slots_.empty()) return;
        const std::uint64_t h = hash_of(name_key);
        const std::uint64_t upper = h >> 32;
        for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0) return;
            if ((slot >> 32) == upper) f(static_cast<std::uint32_t>(slot & 0xFFFFFFFFu) - 1);
        }
    }

    static std::uint64_t hash_of(std::string_view name_key);

private:
    // Each pair of names' hash and first record, in no order; counts the repeats from
    // `start_at`.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> first_records(RecordStream& names,
                                                                       std::uint32_t start_at);
    // The table of the customers considered, from their hashes in file order.
    void fill_table(const std::vector<std::uint64_t>& hashes);

    std::vector<std::uint32_t> records_;
    // An open-addressed table: the upper half of a customer's hash and its place + 1; 0 for
    // an empty slot. The lower half of the hash is where it starts looking.
    std::vector<std::uint64_t> slots_;
    std::uint64_t mask_ = 0;
    std::uint32_t repeated_ = 0;
};

}  // namespace acctstmt::batch
