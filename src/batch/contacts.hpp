#pragma once
// The customers' mail addresses, from a CSV (or JSON lines) file of their own with the columns
// last_name, first_name and email: names.dat has no room for them. A row belongs to the
// customer whose names the listings show so.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"

namespace acctstmt::batch {

class Contacts {
public:
    // The rows of the file's text; fails with "LINE: why" when it is malformed or lacks a
    // column.
    static Result<Contacts> read(std::string_view text);

    // A customer of names.dat, in file order, with its names as the listings show them: the
    // first record of a pair of names is its customer.
    void see_customer(std::uint32_t record, const std::string& last, const std::string& first);

    // What the rows that are not used, or not as they stand, are said with, in line order:
    // "LINE: why". Once every customer has been seen.
    std::vector<Failed> notes() const;

    // The address to mail customer `record`'s statement to; empty when it has none, or none
    // that may be used.
    std::string_view address_of(std::uint32_t record) const;

    // Why customer `record` has no address, for the dry run: "no address", or the line of the
    // file `file_name` that made its address unusable ("FILE:LINE: why").
    std::string why_none(std::uint32_t record, std::string_view file_name) const;

private:
    struct Row {
        std::size_t line;
        std::string last;
        std::string first;
        std::string email;
    };
    // The rows of one pair of names.
    struct Entry {
        std::vector<Row> rows;
        std::string address;       // the one to use; empty: none
        std::string why_none;      // when rows gave one that is not used
        std::size_t why_line = 0;  // the row that made it unusable
        std::uint32_t record = 0;  // the customer; 0: none seen
    };
    void settle(Entry& e);

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> by_names_;
    std::unordered_map<std::uint32_t, std::size_t> by_record_;
};

}  // namespace acctstmt::batch
