#pragma once
// One customer's statement made whole in memory, by the console's statement builder, before
// any of it goes out.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/failure.hpp"
#include "base/number.hpp"
#include "batch/statement_bytes.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"

namespace acctstmt::batch {

// A customer's statement, made.
struct BuiltStatement {
    StatementBytes bytes;  // what goes to the printer; empty when it failed, and for --list
    int listed_lines = 0;
    Totals totals;
    std::optional<RuntimeFailure> failure;  // why it could not be made
    std::uint32_t failed_record = 0;        // the transaction record it failed at, if any
};

// What every statement of a run shares.
struct StatementTerms {
    std::string_view tag_message;  // code page 437 bytes; empty for none
    std::string_view date;         // the run's one date, mm-dd-yyyy
    Number transaction_count;      // the record count of master.DAT
    bool keep_bytes;               // false: only the totals and the count (--list)
};

// Makes one statement after another; each begins, takes its customer's records in file order
// and finishes. Not for two threads.
class StatementMaker {
public:
    explicit StatementMaker(const StatementTerms& terms);
    ~StatementMaker();
    StatementMaker(const StatementMaker&) = delete;
    StatementMaker& operator=(const StatementMaker&) = delete;

    // A new statement for `customer`, its bytes in the room of `spent` when given.
    void begin(const Customer& customer, StatementBytes* spent = nullptr);
    // Record `n` of master.DAT, one of the customer's; after a failure, ignored.
    void record(std::uint32_t n, std::span<const std::uint8_t> bytes);
    // The statement begun, made.
    BuiltStatement finish();

private:
    struct Parts;  // the printer kept from one statement to the next, the statement under way
    std::unique_ptr<Parts> parts_;
};

}  // namespace acctstmt::batch
