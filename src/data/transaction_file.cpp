#include "data/transaction_file.hpp"

#include "data/text_value.hpp"

namespace acctstmt {

namespace {

using LD = long double;

}  // namespace

void open_transaction_file(RecordFile& file) {
    file.open(transaction_file_name, transaction_layout.record_length);
    static constexpr auto widths = transaction_layout.widths();
    file.declare_fields(widths);
}

void store_amounts(TransactionFields f, TransactionAmounts& a) {
    a.tax = store_number(text_value(f.tax()), "transaction.tax");
    a.delivery_charge = store_number(text_value(f.delivery_charge()), "transaction.delivery");
    a.net_amount = store_number(text_value(f.gross_amount()), "transaction.gross");
    a.net_amount =
        store_number(LD{a.net_amount} - LD{a.tax} - LD{a.delivery_charge}, "transaction.net");
    a.payment = store_number(text_value(f.payment()), "transaction.payment");
    a.quantity = store_number(text_value(f.quantity()), "transaction.quantity");
}

void Totals::add(const TransactionAmounts& a) {
    purchases = store_number(LD{purchases} + LD{a.net_amount}, "transaction.total_purchases");
    taxes = store_number(LD{taxes} + LD{a.tax}, "transaction.total_taxes");
    payments = store_number(LD{payments} + LD{a.payment}, "transaction.total_payments");
    delivery = store_number(LD{delivery} + LD{a.delivery_charge}, "transaction.total_delivery");
    balance_due = store_number(LD{purchases} - LD{payments}, "transaction.balance");
}

void Totals::complete_balance() {
    balance_due = store_number(LD{balance_due} + LD{delivery}, "transaction.balance_delivery");
    balance_due = store_number(LD{balance_due} + LD{taxes}, "transaction.balance_taxes");
}

bool transaction_matches(TransactionFields f, const TypedNames& names) {
    return names_match(f.last_name(), f.first_name(), names);
}

TransactionVerdict evaluate_transaction(TransactionFields record, const TypedNames& names,
                                        TransactionAmounts& amounts, Totals& totals) {
    if (!transaction_matches(record, names)) return {false, false};
    store_amounts(record, amounts);
    totals.add(amounts);
    return {true, !record.settled()};
}

}  // namespace acctstmt
