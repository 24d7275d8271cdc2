#pragma once
// master.DAT: one 132-byte record per transaction of any customer, and the per-customer
// totals and balance.

#include <array>
#include <cstddef>

#include "data/record_file.hpp"

namespace acctstmt {

struct Runtime;

// Field indices of a transaction record, in declaration order. The first name comes first
// here, unlike in names.dat.
namespace transaction_fields {
inline constexpr std::size_t first_name = 0;
inline constexpr std::size_t last_name = 1;
inline constexpr std::size_t gross_amount = 2;
inline constexpr std::size_t tax = 3;
inline constexpr std::size_t delivery_charge = 4;
inline constexpr std::size_t payment = 5;
inline constexpr std::size_t quantity = 6;
inline constexpr std::size_t description = 7;  // 30 wide; "CLEARED" at its start settles it
inline constexpr std::size_t transaction_field_9 = 8;
inline constexpr std::size_t reference = 9;
inline constexpr std::size_t transaction_field_11 = 10;
}  // namespace transaction_fields

inline constexpr std::array<int, 11> transaction_field_widths{18, 18, 10, 10, 10, 10,
                                                              5,  30, 1,  10, 10};

// Binds the eleven transaction fields to the file's record buffer.
void declare_transaction_fields(RecordFile& file);

struct TransactionVerdict {
    bool matches;  // the record is the customer's (by the typed names)
    bool listed;   // ... and its description does not begin with "CLEARED"
};

// For the record in the transaction buffer: when it is the customer's, stores tax,
// delivery_charge, net_amount, payment and quantity and adds them to the totals and
// balance_due; otherwise changes nothing and converts nothing. Raises 6 or 13 from a numeric
// field of the customer's record, leaving what was already stored.
TransactionVerdict evaluate_transaction(Runtime& rt);

// Adds the delivery and tax totals to balance_due, one store each. The caller runs it only
// for a record that matched, after that record's listed lines.
void complete_balance(Runtime& rt);

}  // namespace acctstmt
