#pragma once
// names.dat: one 133-byte record per customer, and the lookup by the typed names.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/number.hpp"
#include "data/record_file.hpp"
#include "data/record_layout.hpp"
#include "data/typed_names.hpp"

namespace acctstmt {

inline constexpr RecordLayout customer_layout{133, std::array<FieldSpec, 9>{{
                                                       {"last_name", 18},
                                                       {"first_name", 18},
                                                       {"address_line_1", 30},
                                                       {"address_line_2", 30},
                                                       {"address_tail", 10},
                                                       {"unused_1", 12},
                                                       {"unused_2", 1},
                                                       {"unused_3", 10},
                                                       {"unused_4", 4},
                                                   }}};
static_assert(customer_layout.total_width() == customer_layout.record_length);

inline constexpr const char* customer_file_name = "names.dat";

// Opens names.dat (creating it empty when it is missing) and binds the customer fields.
void open_customer_file(RecordFile& file);

// The customer fields of a record: the record buffer as it stands, or any 133 bytes.
class CustomerFields {
public:
    explicit CustomerFields(std::span<const std::uint8_t> record) : record_(record) {}
    // The record in the buffer as it stands.
    CustomerFields(const RecordFile& file)
        : record_(file.buffer()) {}  // NOLINT(google-explicit-constructor)

    std::string_view last_name() const { return get(customer_layout.place("last_name")); }
    std::string_view first_name() const { return get(customer_layout.place("first_name")); }
    std::string_view address_line_1() const { return get(customer_layout.place("address_line_1")); }
    std::string_view address_line_2() const { return get(customer_layout.place("address_line_2")); }
    std::string_view address_tail() const { return get(customer_layout.place("address_tail")); }

private:
    std::string_view get(FieldPlace place) const { return field_text(record_, place); }
    std::span<const std::uint8_t> record_;
};

// A customer as the statement prints it: the fields exactly as stored, full width.
struct Customer {
    std::string last_name;
    std::string first_name;
    std::string address_line_1;
    std::string address_line_2;
    std::string address_tail;
};

// The customer in a record.
Customer customer_of(CustomerFields record);

// A customer's pair of names as master.DAT holds them, the first name before the last: a
// transaction's first 36 bytes are its customer's key.
using NameKey = std::array<char, 36>;
NameKey name_key(CustomerFields customer);
inline std::string_view key_text(const NameKey& key) { return {key.data(), key.size()}; }
// A transaction's key, from its name fields side by side (TransactionFields::name_key).
inline NameKey key_of(std::string_view names) {
    NameKey key{};
    std::copy_n(names.begin(), std::min(names.size(), key.size()), key.begin());
    return key;
}
// Name keys in a hashed table.
struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const {
        return std::hash<std::string_view>()(key_text(key));
    }
};

// The pairs of names of names.dat, each with the first record that has it: the one the lookup
// finds for those names typed in full.
class FirstCustomers {
public:
    // Room for this many records; the keys are never moved after that.
    explicit FirstCustomers(std::size_t records) { keys_.reserve(records); }
    // The first record with this record's names: `n` itself when none came before.
    std::uint32_t add(CustomerFields record, std::uint32_t n);
    bool has(std::string_view key) const { return first_.count(key) != 0; }
    // The first record with these names, or 0 when none has them.
    std::uint32_t first(std::string_view key) const {
        const auto it = first_.find(key);
        return it == first_.end() ? 0 : it->second;
    }

private:
    std::vector<NameKey> keys_;  // what the map's views look at
    std::unordered_map<std::string_view, std::uint32_t> first_;
};

// Evaluated on the record buffer as it stands: both name fields begin with the typed names.
bool customer_found(const RecordFile& file, const TypedNames& names);

// Reads records from the first on until one satisfies customer_found, and returns that
// customer. When none does, the buffer keeps the last record read (nothing is read when
// customer_count < 1) and there is no customer, unless that buffer itself matches.
std::optional<Customer> find_customer(RecordFile& file, Number customer_count,
                                      const TypedNames& names);

}  // namespace acctstmt
