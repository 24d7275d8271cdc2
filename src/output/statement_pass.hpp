#pragma once
// The statement pass: one walk over the transaction file that prints the statement of account
// and lists the customer's open transactions on the screen.

#include <functional>
#include <optional>
#include <string>

#include "base/number.hpp"
#include "data/customer_file.hpp"
#include "data/record_file.hpp"
#include "data/transaction_file.hpp"
#include "data/typed_names.hpp"
#include "output/print_engine.hpp"

namespace acctstmt {

// What the operator asked for in one statement run.
struct StatementRequest {
    TypedNames names;
    std::string tag_message;  // at most 65 characters; empty for none
};

// The open transaction file and the record count taken when it was opened.
struct TransactionSource {
    RecordFile& file;
    Number count;
};

// The console's pass: every record of master.DAT, one positioned read each, through the
// statement builder, the listed lines on both channels. `date` is mm-dd-yyyy. `amounts` holds
// the values of the customer's latest transaction and keeps them afterwards. `between_records`
// runs before each record (it may end the program). A run-time failure ends the pass at once;
// what was printed stays printed. Returns the number of listed lines.
int run_statement_pass(PrintEngine& engine, TransactionSource transactions,
                       const StatementRequest& request, const std::optional<Customer>& customer,
                       const std::string& date, TransactionAmounts& amounts,
                       const std::function<void()>& between_records);

}  // namespace acctstmt
