/*
 * Turns a customer's transaction records into stored amounts and running totals. A record is first
 * matched by name; its text fields are then converted, the net is worked out, and the results go
 * into the totals. Each conversion and store carries a step string, which part_name later turns
 * into words for people. Totals::add must come before complete_balance, once each per matching
 * record.
 */
#include "data/transaction_file.hpp"

#include <utility>

#include "base/failure.hpp"
#include "data/text_value.hpp"

namespace acctstmt {

namespace {

// Sums and differences are taken at the 64-bit significand before each store.
using Wide = long double;

// A field's text, read and stored; a failure of either is that of the field.
Number stored_field(std::string_view text, const char* step) {
    try {
        return store_number(text_value(text), step);
    } catch (RuntimeFailure& f) {
        // text_value raises under its own steps, such as "text_value.overflow", so the field's
        // step is added here; catching by reference lets the bare throw pass on the same object.
        f.name_part(step);
        throw;
    }
}

}  // namespace

void open_transaction_file(RecordFile& file) {
    file.open(transaction_file_name, transaction_layout.record_length);
}

void store_amounts(TransactionFields f, TransactionAmounts& a) {
    a.tax = stored_field(f.tax(), "transaction.tax");
    a.delivery_charge = stored_field(f.delivery_charge(), "transaction.delivery");
    // net_amount holds the gross until the next line; if that line raises, the gross stays there.
    a.net_amount = stored_field(f.gross_amount(), "transaction.gross");
    a.net_amount = net_amount(a.net_amount, a.tax, a.delivery_charge);
    a.payment = stored_field(f.payment(), "transaction.payment");
    a.quantity = stored_field(f.quantity(), "transaction.quantity");
}

Number net_amount(Number gross, Number tax, Number delivery_charge) {
    return store_number(Wide{gross} - Wide{tax} - Wide{delivery_charge}, "transaction.net");
}

void Totals::add(const TransactionAmounts& a) {
    purchases = store_number(Wide{purchases} + Wide{a.net_amount}, "transaction.total_purchases");
    taxes = store_number(Wide{taxes} + Wide{a.tax}, "transaction.total_taxes");
    payments = store_number(Wide{payments} + Wide{a.payment}, "transaction.total_payments");
    delivery = store_number(Wide{delivery} + Wide{a.delivery_charge}, "transaction.total_delivery");
    // Recomputed from the sums, which drops the delivery and taxes complete_balance added for the
    // previous record.
    balance_due = store_number(Wide{purchases} - Wide{payments}, "transaction.balance");
}

// With gross 100, tax 8, delivery 5 and payment 50, add leaves 87 - 50 = 37; this makes it 42,
// then 50. A second call without add between would count both twice.
void Totals::complete_balance() {
    balance_due = store_number(Wide{balance_due} + Wide{delivery}, "transaction.balance_delivery");
    balance_due = store_number(Wide{balance_due} + Wide{taxes}, "transaction.balance_taxes");
}

std::string_view part_name(std::string_view part) {
    // The keys must equal the step strings used above.
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"transaction.tax", "tax"},
        {"transaction.delivery", "delivery"},
        {"transaction.gross", "gross"},
        {"transaction.net", "net"},
        {"transaction.payment", "payment"},
        {"transaction.quantity", "quantity"},
        {"transaction.total_purchases", "total purchases"},
        {"transaction.total_taxes", "total taxes"},
        {"transaction.total_payments", "total payments"},
        {"transaction.total_delivery", "total delivery charges"},
        {"transaction.balance", "balance due"},
        {"transaction.balance_delivery", "balance due"},
        {"transaction.balance_taxes", "balance due"},
    };
    for (const auto& [step, name] : names)
        if (step == part) return name;
    // An unknown step comes back as the caller's own view.
    return part;
}

bool transaction_matches(TransactionFields f, const TypedNames& names) {
    return names_match(f.last_name(), f.first_name(), names);
}

TransactionVerdict evaluate_transaction(TransactionFields record, const TypedNames& names,
                                        TransactionAmounts& amounts, Totals& totals) {
    // Returning before any conversion keeps another customer's unreadable amount from raising
    // here.
    if (!transaction_matches(record, names)) return {false, false};
    store_amounts(record, amounts);
    totals.add(amounts);
    // A settled record still counts in the totals; it is only left unlisted.
    return {true, !record.settled()};
}

TransactionVerdict tally_transaction(TransactionFields record, const TypedNames& names,
                                     TransactionAmounts& amounts, Totals& totals) {
    const TransactionVerdict verdict = evaluate_transaction(record, names, amounts, totals);
    if (verdict.matches) totals.complete_balance();
    return verdict;
}

}  // namespace acctstmt
