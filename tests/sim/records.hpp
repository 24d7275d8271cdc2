/*
 * Builds record bytes by joining fields of set widths with no separator or line end; a value that
 * is too long is cut, so it cannot shift the fields after it.
 */
#pragma once
// Fixed-width records of both data files, for test fixtures.

#include <string>
#include <string_view>

namespace acctstmt::sim {

// `text` cut or blank-filled to exactly `width` bytes.
inline std::string fixed(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

struct CustomerRecord {
    std::string last_name, first_name, address_line_1, address_line_2, address_tail;

    std::string bytes() const {
        // 133 bytes in all, the last 27 of them blank.
        return fixed(last_name, 18) + fixed(first_name, 18) + fixed(address_line_1, 30) +
               fixed(address_line_2, 30) + fixed(address_tail, 10) + fixed("", 12 + 1 + 10 + 4);
    }
};

struct TransactionRecord {
    std::string first_name, last_name;
    std::string gross_amount, tax, delivery_charge, payment, quantity;
    std::string description, reference;

    std::string bytes() const {
        // 132 bytes in all. The first name comes before the last name here, the reverse of the
        // customer record.
        return fixed(first_name, 18) + fixed(last_name, 18) + fixed(gross_amount, 10) +
               fixed(tax, 10) + fixed(delivery_charge, 10) + fixed(payment, 10) +
               fixed(quantity, 5) + fixed(description, 30) + fixed("", 1) + fixed(reference, 10) +
               fixed("", 10);
    }
};

}  // namespace acctstmt::sim
