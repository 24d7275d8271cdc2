#include "data/transaction_file.hpp"

#include <string_view>

#include "control/runtime.hpp"

namespace acctstmt {

namespace {

using LD = long double;

}  // namespace

void declare_transaction_fields(RecordFile& file) {
    file.declare_fields(transaction_field_widths);
}

TransactionVerdict evaluate_transaction(Runtime& rt) {
    namespace tf = transaction_fields;
    const RecordFile& f = rt.transactions;
    TransactionVerdict verdict{false, false};
    verdict.matches =
        leading_match(f.field(tf::last_name), rt.typed_last_name, rt.last_name_length) &&
        leading_match(f.field(tf::first_name), rt.typed_first_name, rt.first_name_length);
    if (verdict.matches) {
        rt.tax = store_number(text_value(f.field(tf::tax)), "transaction.tax");
        rt.delivery_charge =
            store_number(text_value(f.field(tf::delivery_charge)), "transaction.delivery");
        rt.net_amount = store_number(text_value(f.field(tf::gross_amount)), "transaction.gross");
        rt.net_amount = store_number(LD{rt.net_amount} - LD{rt.tax} - LD{rt.delivery_charge},
                                     "transaction.net");
        rt.payment = store_number(text_value(f.field(tf::payment)), "transaction.payment");
        rt.quantity = store_number(text_value(f.field(tf::quantity)), "transaction.quantity");
        rt.total_purchases = store_number(LD{rt.total_purchases} + LD{rt.net_amount},
                                          "transaction.total_purchases");
        rt.total_taxes =
            store_number(LD{rt.total_taxes} + LD{rt.tax}, "transaction.total_taxes");
        rt.total_payments =
            store_number(LD{rt.total_payments} + LD{rt.payment}, "transaction.total_payments");
        rt.total_delivery = store_number(LD{rt.total_delivery} + LD{rt.delivery_charge},
                                         "transaction.total_delivery");
        rt.balance_due = store_number(LD{rt.total_purchases} - LD{rt.total_payments},
                                      "transaction.balance");
    }
    verdict.listed = verdict.matches && f.field(tf::description).substr(0, 7) != "CLEARED";
    return verdict;
}

void complete_balance(Runtime& rt) {
    rt.balance_due = store_number(LD{rt.balance_due} + LD{rt.total_delivery},
                                  "transaction.balance_delivery");
    rt.balance_due =
        store_number(LD{rt.balance_due} + LD{rt.total_taxes}, "transaction.balance_taxes");
}

}  // namespace acctstmt
