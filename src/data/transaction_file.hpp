#pragma once
// master.DAT: one 132-byte record per transaction of any customer, and the per-customer
// totals and balance.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/number.hpp"
#include "data/record_file.hpp"
#include "data/record_layout.hpp"
#include "data/typed_names.hpp"

namespace acctstmt {

// The first name comes first here, unlike in names.dat.
inline constexpr RecordLayout transaction_layout{
    132, std::array<FieldSpec, 11>{{
             {"first_name", 18},
             {"last_name", 18},
             {"gross_amount", 10},
             {"tax", 10},
             {"delivery_charge", 10},
             {"payment", 10},
             {"quantity", 5},
             {"description", 30},  // "CLEARED" at its start settles the transaction
             {"unused_1", 1},
             {"reference", 10},
             {"unused_2", 10},
         }}};
static_assert(transaction_layout.total_width() == transaction_layout.record_length);
static_assert(transaction_layout.place("first_name").offset == 0 &&
              transaction_layout.place("last_name").offset == 18 &&
              transaction_layout.place("last_name").width == 18);

inline constexpr const char* transaction_file_name = "master.DAT";

// Opens master.DAT (creating it empty when it is missing) and binds the transaction fields.
void open_transaction_file(RecordFile& file);

// The transaction fields of a record: the record buffer as it stands, or any 132 bytes.
class TransactionFields {
public:
    explicit TransactionFields(std::span<const std::uint8_t> record) : record_(record) {}
    // The record in the buffer as it stands.
    TransactionFields(const RecordFile& file)
        : record_(file.buffer()) {}  // NOLINT(google-explicit-constructor)

    std::string_view first_name() const { return get(transaction_layout.place("first_name")); }
    std::string_view last_name() const { return get(transaction_layout.place("last_name")); }
    std::string_view gross_amount() const { return get(transaction_layout.place("gross_amount")); }
    std::string_view tax() const { return get(transaction_layout.place("tax")); }
    std::string_view delivery_charge() const {
        return get(transaction_layout.place("delivery_charge"));
    }
    std::string_view payment() const { return get(transaction_layout.place("payment")); }
    std::string_view quantity() const { return get(transaction_layout.place("quantity")); }
    std::string_view description() const { return get(transaction_layout.place("description")); }
    std::string_view reference() const { return get(transaction_layout.place("reference")); }
    // The first and last name side by side, as a customer's NameKey has them.
    std::string_view name_key() const {
        static constexpr FieldPlace first = transaction_layout.place("first_name");
        static constexpr FieldPlace last = transaction_layout.place("last_name");
        static_assert(last.offset == first.offset + first.width);
        return field_text(record_, {first.offset, first.width + last.width});
    }
    // Settled: the description begins with "CLEARED" (capitals, nothing before it).
    bool settled() const { return description().substr(0, 7) == "CLEARED"; }

private:
    std::string_view get(FieldPlace place) const { return field_text(record_, place); }
    std::span<const std::uint8_t> record_;
};

// The amounts of the customer's latest transaction, as the program stores them (single
// precision). They outlive their record: a new statement run clears net_amount and payment
// only, and a record of another customer changes none of them.
struct TransactionAmounts {
    Number tax = 0;
    Number delivery_charge = 0;
    Number net_amount = 0;  // gross amount less tax and delivery charge
    Number payment = 0;
    Number quantity = 0;

    void clear_for_run() { net_amount = payment = 0; }
};

// Stores the amounts of the transaction in the record buffer in the order the rules give:
// tax, delivery charge, gross (then net), payment, quantity. Raises "Overflow" or "Type
// mismatch" from a field, leaving what was stored before it.
void store_amounts(TransactionFields record, TransactionAmounts& amounts);
// The net amount as store_amounts stores it from the stored gross, tax and delivery charge.
Number net_amount(Number gross, Number tax, Number delivery_charge);

// The sums of one statement, 0 at the start of every statement run.
struct Totals {
    Number purchases = 0;  // net amounts
    Number taxes = 0;
    Number delivery = 0;
    Number payments = 0;
    Number balance_due = 0;

    // Adds a transaction of the customer, then balance_due = purchases - payments. Raises
    // "Overflow" for a total beyond the single range.
    void add(const TransactionAmounts& amounts);
    // Adds the delivery and tax totals to balance_due, one store each: after each of the
    // customer's records, once its lines are listed.
    void complete_balance();
};

struct TransactionVerdict {
    bool matches;  // the record is the customer's (by the typed names)
    bool listed;   // ... and it is not settled
};

// What a failure of store_amounts, Totals or complete_balance stopped at, for people: the field
// ("gross", "tax", "net", ...) or the total ("total purchases", "balance due").
std::string_view part_name(std::string_view part);

// Whether the record is the customer's, by the typed names.
bool transaction_matches(TransactionFields record, const TypedNames& names);

// For the record: when it is the customer's, stores its amounts and adds them to the totals;
// otherwise changes nothing and converts nothing.
TransactionVerdict evaluate_transaction(TransactionFields record, const TypedNames& names,
                                        TransactionAmounts& amounts, Totals& totals);

// A statement's sums without its printing: evaluate_transaction, then, for a record of the
// customer, complete_balance. (A printed statement lists the line between the two.)
TransactionVerdict tally_transaction(TransactionFields record, const TypedNames& names,
                                     TransactionAmounts& amounts, Totals& totals);

}  // namespace acctstmt
