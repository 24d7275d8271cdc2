#pragma once
// Which of master.DAT's records are whose, gathered while it is read once and handed back
// customer by customer, each customer's in file order: the record numbers, not the records,
// which are read again as each statement is made. What does not fit the memory budget is
// sorted in runs and spilled to a scratch file, then merged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/transaction_file.hpp"
#include "platform/scratch_file.hpp"

namespace acctstmt::batch {

// Makes the scratch file when the first run spills.
using ScratchMaker = std::function<Result<std::unique_ptr<ScratchFile>>()>;

class RecordSort {
public:
    // An entry: the customer's place and the record number.
    struct Entry {
        std::uint32_t customer;
        std::uint32_t record;
    };

    RecordSort(std::size_t budget_bytes, ScratchMaker make_scratch);

    // In record order. Empty, or what went wrong with the scratch file.
    Outcome add(std::uint32_t customer, std::uint32_t record);
    // After the last add: ready to hand the entries back.
    Outcome finish();
    // The next entry in (customer, record) order, or none after the last.
    Outcome next(const Entry*& entry);

private:
    void sort_run();
    Outcome spill();
    // A run on the scratch file, read back through a small buffer of its keys.
    struct Run {
        std::uint64_t offset;  // of its next key not yet in the buffer
        std::uint64_t end;
        std::vector<std::uint64_t> buffer;
        std::size_t at = 0;  // the next key of the buffer
    };
    Outcome refill(Run& run);
    // Which of two runs' next entries comes later: the heap keeps the earliest on top.
    struct Later {
        const std::vector<Run>* runs;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    std::size_t budget_entries_;
    std::size_t run_buffer_;  // keys of a run read back at a time
    ScratchMaker make_scratch_;
    std::unique_ptr<ScratchFile> scratch_;
    std::uint64_t scratch_length_ = 0;
    std::vector<std::uint64_t> keys_;  // the run being gathered: customer << 32 | record
    std::size_t in_memory_at_ = 0;     // with no spill: the next of keys_
    std::vector<Run> runs_;
    std::vector<std::size_t> heap_;  // runs by their next entry, smallest first
    Entry taken_{};                  // the entry handed out last from the runs
};

}  // namespace acctstmt::batch
