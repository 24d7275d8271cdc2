#pragma once
// One statement, record by record, with its rules written once: the heading before the first
// record, each record of the customer evaluated and its open ones listed, the page break after
// the 35th listed line, the totals after the last whole record of the file, the closing form
// feed. The console's pass feeds it every record of master.DAT; the month-end run only the
// customer's, since the others change nothing but where the totals come, which follows the
// record count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/number.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "data/typed_names.hpp"
#include "output/print_engine.hpp"

namespace acctstmt {

// What a statement is made for.
struct StatementSetup {
    TypedNames names;                  // the typed names the records are matched with
    std::optional<Customer> customer;  // the address block; none when no customer was found
    std::string_view tag_message;      // empty for none
    std::string_view date;             // mm-dd-yyyy
    Number transaction_count;          // the record count of master.DAT
    bool screen_lines;                 // each listed line on the screen too
    bool printed = true;               // false: only the totals and the listed count
};

class StatementBuilder {
public:
    // `amounts` hold the values of the customer's latest transaction and keep them afterwards
    // (the console carries them from one statement to the next).
    StatementBuilder(PrintEngine& engine, const StatementSetup& setup, TransactionAmounts& amounts);

    // Record n of master.DAT, the customer's or another's, in file order. A run-time failure
    // ends the statement; what was printed stays printed.
    TransactionVerdict record(std::uint32_t n, TransactionFields fields);
    // What is still owed (the heading and totals of a customer without a record past the
    // last), then the form feed line.
    void finish();

    int listed_lines() const { return listed_lines_; }
    const Totals& totals() const { return totals_; }

private:
    void heading_once();

    PrintEngine& engine_;
    const StatementSetup& setup_;
    TransactionAmounts& amounts_;
    Totals totals_;
    double last_whole_record_;  // the totals come after it
    bool has_records_;          // the count reaches record 1: heading and totals
    bool heading_printed_ = false;
    bool totals_printed_ = false;
    int listed_lines_ = 0;
};

}  // namespace acctstmt
