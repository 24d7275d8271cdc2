#include "output/statement_pass.hpp"

#include <cstdint>

#include "output/statement_builder.hpp"

namespace acctstmt {

int run_statement_pass(PrintEngine& engine, TransactionSource transactions,
                       const StatementRequest& request, const std::optional<Customer>& customer,
                       const std::string& date, TransactionAmounts& amounts,
                       const std::function<void()>& between_records) {
    const StatementSetup setup{request.names, customer,           request.tag_message,
                               date,          transactions.count, true};
    StatementBuilder statement(engine, setup, amounts);
    // The counter is compared with the real record count, so a trailing piece shorter than a
    // record is never read. It is held as an exact whole number: a single-precision counter
    // stops growing at 2^24 and would print that record for ever.
    const double count = transactions.count;
    for (std::int32_t r = 1; static_cast<double>(r) <= count; ++r) {
        between_records();
        transactions.file.read_record(r);
        statement.record(static_cast<std::uint32_t>(r), TransactionFields(transactions.file));
    }
    statement.finish();
    return statement.listed_lines();
}

}  // namespace acctstmt
