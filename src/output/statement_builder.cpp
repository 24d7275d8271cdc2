#include "output/statement_builder.hpp"

#include <cmath>

#include "output/statement_layout.hpp"

namespace acctstmt {

StatementBuilder::StatementBuilder(PrintEngine& engine, const StatementSpec& spec,
                                   TransactionAmounts& amounts)
    : engine_(engine),
      spec_(spec),
      amounts_(amounts),
      last_whole_record_(std::floor(static_cast<double>(spec.transaction_count))),
      has_records_(static_cast<double>(spec.transaction_count) >= 1) {}

void StatementBuilder::heading_once() {
    if (heading_printed_ || !has_records_ || !spec_.printed) return;
    heading_printed_ = true;
    StatementLayout out(engine_);
    out.heading(spec_.date);
    if (spec_.customer) out.address_block(*spec_.customer);
}

TransactionVerdict StatementBuilder::record(std::uint32_t n, TransactionFields fields) {
    if (!spec_.printed) {
        const TransactionVerdict verdict =
            evaluate_transaction(fields, spec_.names, amounts_, totals_);
        listed_lines_ += verdict.listed ? 1 : 0;
        if (verdict.matches) totals_.complete_balance();
        return verdict;
    }
    heading_once();
    StatementLayout out(engine_);
    const TransactionVerdict verdict = evaluate_transaction(fields, spec_.names, amounts_, totals_);
    if (verdict.listed) {
        ++listed_lines_;
        if (spec_.screen_lines)
            out.listed_line(amounts_, fields.description(), fields.reference());
        else
            out.printer_line(amounts_, fields.description(), fields.reference());
    }
    if (verdict.matches) totals_.complete_balance();
    if (static_cast<double>(n) == last_whole_record_) {
        out.totals_block(totals_, spec_.tag_message);
        totals_printed_ = true;
    }
    if (verdict.listed && listed_lines_ == lines_per_first_page) out.page_break();
    return verdict;
}

void StatementBuilder::finish() {
    if (!spec_.printed) return;
    heading_once();
    StatementLayout out(engine_);
    if (has_records_ && !totals_printed_) out.totals_block(totals_, spec_.tag_message);
    out.form_feed_line();
}

}  // namespace acctstmt
