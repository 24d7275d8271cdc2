/*
 * Builds one customer's statement by driving the print engine into a memory buffer. begin() resets
 * the state of the previous statement and prints heading and address, add() takes the records in
 * file order, and finish() hands over the bytes. A RuntimeFailure at any of these steps is stored
 * in the result; later records are then ignored and no bytes are delivered. begin() must come
 * first, as it creates the engine the others use.
 */
#include "batch/statement_builder.hpp"

#include <cmath>

#include "output/statement_layout.hpp"

namespace acctstmt::batch {

StatementBuilder::StatementBuilder(Clock& clock) : clock_(clock) {}

// The statement pass of the console program, walked over the customer's records only: the
// records of others change nothing in it but the place of the totals, which follow the last
// whole record of the file, whoever's it is.
void StatementBuilder::begin(const Customer& customer, Number transaction_count,
                             std::string_view tag_message) {
    printer_.bytes.clear();
    engine_.emplace(console_, printer_, clock_, terminal_);
    engine_->set_block_writes(true);
    result_ = {};
    names_ = {customer.last_name, customer.first_name};
    tag_message_ = tag_message;
    amounts_ = {};
    const double count = transaction_count;
    // A count of 3.5 makes record 3 the last whole one; a count below 1 prints neither heading nor
    // totals.
    last_whole_record_ = std::floor(count);
    has_records_ = count >= 1;
    totals_printed_ = false;
    if (!has_records_) return;
    try {
        StatementLayout out(*engine_);
        out.heading();
        out.address_block(customer);
    } catch (const RuntimeFailure& failure) {
        result_.failure = failure;
    }
}

void StatementBuilder::add(const CustomerTransaction& t) {
    if (result_.failure) return;
    try {
        StatementLayout out(*engine_);
        const TransactionFields record(t.bytes);
        const TransactionVerdict verdict =
            evaluate_transaction(record, names_, amounts_, result_.totals);
        if (!verdict.matches) return;
        if (verdict.listed) {
            ++result_.listed_lines;
            out.printer_line(amounts_, record.description(), record.reference());
        }
        result_.totals.complete_balance();
        // Totals belong right after the file's last whole record, ahead of a page break that the
        // same record may cause. With a count of 3, a customer with records 1 and 3 gets them
        // here; one with records 1 and 2 gets them in finish().
        if (static_cast<double>(t.record) == last_whole_record_) {
            out.totals_block(result_.totals, tag_message_);
            totals_printed_ = true;
        }
        // Without the test on listed, a later matching record that prints no line would break the
        // page again while the count still stands at the limit.
        if (verdict.listed && result_.listed_lines == lines_per_first_page) out.page_break();
    } catch (const RuntimeFailure& failure) {
        result_.failure = failure;
        result_.failed_record = t.record;
    }
}

BuiltStatement StatementBuilder::finish() {
    if (!result_.failure) {
        try {
            StatementLayout out(*engine_);
            if (has_records_ && !totals_printed_) out.totals_block(result_.totals, tag_message_);
            out.form_feed_line();
            result_.bytes = std::move(printer_.bytes);
        } catch (const RuntimeFailure& failure) {
            result_.failure = failure;
        }
    }
    // Drops the part already printed when the statement failed, and empties the string after the
    // move.
    printer_.bytes.clear();
    return std::move(result_);
}

BuiltStatement StatementBuilder::build(const Customer& customer,
                                       std::span<const CustomerTransaction> transactions,
                                       Number transaction_count, std::string_view tag_message) {
    begin(customer, transaction_count, tag_message);
    for (const CustomerTransaction& t : transactions) add(t);
    return finish();
}

}  // namespace acctstmt::batch
