#include "data/customer_file.hpp"

#include <algorithm>
#include <cstdint>

namespace acctstmt {

void open_customer_file(RecordFile& file) {
    file.open(customer_file_name, customer_layout.record_length);
}

Customer customer_of(CustomerFields f) {
    return {std::string(f.last_name()), std::string(f.first_name()),
            std::string(f.address_line_1()), std::string(f.address_line_2()),
            std::string(f.address_tail())};
}

NameKey name_key(CustomerFields f) {
    NameKey key{};
    std::copy(f.first_name().begin(), f.first_name().end(), key.begin());
    std::copy(f.last_name().begin(), f.last_name().end(),
              key.begin() + static_cast<std::ptrdiff_t>(f.first_name().size()));
    return key;
}

std::uint32_t FirstCustomers::add(CustomerFields record, std::uint32_t n) {
    keys_.push_back(name_key(record));
    const auto [it, fresh] = first_.emplace(key_text(keys_.back()), n);
    if (!fresh) keys_.pop_back();
    return it->second;
}

bool customer_found(const RecordFile& file, const TypedNames& names) {
    const CustomerFields f(file);
    return names_match(f.last_name(), f.first_name(), names);
}

std::optional<Customer> find_customer(RecordFile& file, Number customer_count,
                                      const TypedNames& names) {
    // The counter is compared with the count as a real. It is held as an exact whole number:
    // a single-precision counter stops growing at 2^24, which would read that record forever
    // in a file of more records.
    for (std::int64_t n = 1; static_cast<double>(n) <= static_cast<double>(customer_count); ++n) {
        file.read_record(static_cast<std::int32_t>(n));
        if (customer_found(file, names)) return customer_of(CustomerFields(file));
    }
    // The statement tests the buffer as the lookup left it.
    if (customer_found(file, names)) return customer_of(CustomerFields(file));
    return std::nullopt;
}

}  // namespace acctstmt
