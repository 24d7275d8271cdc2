/*
 * Takes records one at a time into the caller's amounts and the running totals, printing the
 * statement as they arrive. The record() calls come first, in file order, then finish(), which
 * adds any heading or totals still missing. When setup_.printed is false only the tally is kept.
 */
#include "output/statement_builder.hpp"

#include <cmath>

#include "output/statement_layout.hpp"

namespace acctstmt {

// Setup and amounts are held by reference and must outlive the builder.
StatementBuilder::StatementBuilder(PrintEngine& engine, const StatementSetup& setup,
                                   TransactionAmounts& amounts)
    : engine_(engine),
      setup_(setup),
      amounts_(amounts),
      last_whole_record_(std::floor(static_cast<double>(setup.transaction_count))),
      has_records_(static_cast<double>(setup.transaction_count) >= 1) {}

void StatementBuilder::heading_once() {
    if (heading_printed_ || !has_records_) return;
    // Set before printing, so a failure part-way does not lead to a second heading.
    heading_printed_ = true;
    StatementLayout out(engine_);
    out.heading(setup_.date);
    if (setup_.customer) out.address_block(*setup_.customer);
}

TransactionVerdict StatementBuilder::record(std::uint32_t n, TransactionFields fields) {
    if (!setup_.printed) {
        const TransactionVerdict verdict =
            tally_transaction(fields, setup_.names, amounts_, totals_);
        listed_lines_ += verdict.listed ? 1 : 0;
        return verdict;
    }
    heading_once();
    StatementLayout out(engine_);
    const TransactionVerdict verdict =
        evaluate_transaction(fields, setup_.names, amounts_, totals_);
    if (verdict.listed) {
        ++listed_lines_;
        if (setup_.screen_lines)
            out.listed_line(amounts_, fields.description(), fields.reference());
        else
            out.printer_line(amounts_, fields.description(), fields.reference());
    }
    if (verdict.matches) totals_.complete_balance();
    // Compared with the floored count: 12.5 puts the totals after record 12.
    if (static_cast<double>(n) == last_whole_record_) {
        out.totals_block(totals_, setup_.tag_message);
        totals_printed_ = true;
    }
    // Tested last, so a record that both fills the page and ends the file has its totals printed
    // before the break.
    if (verdict.listed && listed_lines_ == lines_per_first_page) out.page_break();
    return verdict;
}

void StatementBuilder::finish() {
    if (!setup_.printed) return;
    heading_once();
    StatementLayout out(engine_);
    if (has_records_ && !totals_printed_) out.totals_block(totals_, setup_.tag_message);
    out.form_feed_line();
}

}  // namespace acctstmt
