#pragma once
// The customers' transactions, gathered while master.DAT is read once and handed back customer
// by customer, each customer's in file order. What does not fit the memory budget is sorted in
// runs and spilled to a scratch file, then merged.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "data/transaction_file.hpp"
#include "platform/scratch_file.hpp"

namespace acctstmt::batch {

// Makes the scratch file when the first run spills.
using ScratchMaker = std::function<Result<std::unique_ptr<ScratchFile>>()>;

class RecordSort {
public:
    static constexpr std::size_t record_length = transaction_layout.record_length;

    // An entry: the customer's place, the record number, the record's bytes.
    struct Entry {
        std::uint32_t customer;
        std::uint32_t record;
        std::array<std::uint8_t, record_length> bytes;
    };

    RecordSort(std::size_t budget_bytes, ScratchMaker make_scratch);

    // In record order. Empty, or what went wrong with the scratch file.
    Outcome add(std::uint32_t customer, std::uint32_t record, std::span<const std::uint8_t> bytes);
    // After the last add: ready to hand the entries back.
    Outcome finish();
    // The next entry in (customer, record) order, or none after the last.
    Outcome next(const Entry*& entry);

private:
    void sort_run();
    Outcome spill();
    // A run on the scratch file, read back through a small buffer.
    struct Run {
        std::uint64_t offset;  // of its next entry not yet in the buffer
        std::uint64_t end;
        std::vector<Entry> buffer;
        std::size_t at = 0;  // the next entry of the buffer
    };
    Outcome refill(Run& run);
    // Which of two runs' next entries comes later: the heap keeps the earliest on top.
    struct Later {
        const std::vector<Run>* runs;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    std::size_t budget_entries_;
    ScratchMaker make_scratch_;
    std::unique_ptr<ScratchFile> scratch_;
    std::uint64_t scratch_length_ = 0;
    std::vector<Entry> entries_;        // the run being gathered
    std::vector<std::uint64_t> order_;  // customer << 32 | place in entries_
    std::size_t in_memory_at_ = 0;      // with no spill: the next of order_
    std::vector<Run> runs_;
    std::vector<std::size_t> heap_;  // runs by their next entry, smallest first
    Entry taken_{};                  // the entry handed out last from the runs
};

}  // namespace acctstmt::batch
