#include "output/statement_pass.hpp"

#include <cmath>
#include <cstdint>

#include "output/statement_layout.hpp"

namespace acctstmt {

int run_statement_pass(PrintEngine& engine, TransactionSource transactions,
                       const StatementRequest& request, const std::optional<Customer>& customer,
                       TransactionAmounts& amounts, const std::function<void()>& between_records) {
    StatementLayout out(engine);
    Totals totals;
    int listed_lines = 0;
    // The counter is compared with the real record count, so a trailing piece shorter than a
    // record is never read. It is held as an exact whole number: a single-precision counter
    // stops growing at 2^24 and would print that record for ever.
    const double count = transactions.count;
    const double last_whole_record = std::floor(count);
    for (std::int32_t r = 1; static_cast<double>(r) <= count; ++r) {
        between_records();
        if (r == 1) {
            out.heading();
            if (customer) out.address_block(*customer);
        }
        transactions.file.read_record(r);
        const TransactionVerdict verdict =
            evaluate_transaction(transactions.file, request.names, amounts, totals);
        if (verdict.listed) {
            ++listed_lines;
            const TransactionFields fields(transactions.file);
            out.listed_line(amounts, fields.description(), fields.reference());
        }
        if (verdict.matches) totals.complete_balance();
        if (static_cast<double>(r) == last_whole_record)
            out.totals_block(totals, request.tag_message);
        if (verdict.listed && listed_lines == lines_per_first_page) out.page_break();
    }
    out.form_feed_line();
    return listed_lines;
}

}  // namespace acctstmt
