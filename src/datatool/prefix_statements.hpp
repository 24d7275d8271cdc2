#pragma once
// The statement the console makes for a customer's names as an operator types them: as far
// as a key types them (up to a NUL, say), without the blanks that end them there. It holds
// every transaction whose names begin so, so SMITH / JOHN also collects SMITHSON JOHN's, and
// SMITH followed by NUL bytes is typed as SMITH. check makes it for each customer whose typed
// names collect the transactions of more than one pair of names, and says where it stops.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/transaction_file.hpp"

namespace acctstmt::datatool {

class PrefixStatements {
public:
    // A customer that the lookup finds, its fields as stored.
    void add_customer(std::uint32_t record, std::string_view last, std::string_view first);
    // The name fields of a transaction record; each pair once is enough.
    void add_names(std::string_view last, std::string_view first);
    // After both: whether any customer's typed names collect others' transactions too; those
    // customers' statements are then made by feed().
    bool any_wider();
    // master.DAT again, record by record.
    void feed(std::uint32_t record, TransactionFields t);

    struct Stop {
        std::uint32_t customer;  // its names.dat record
        std::string message;     // "SMITH JOHN: typed as SMITH / JOHN, ..."
    };
    std::vector<Stop> stops() const;

private:
    struct Wide {
        std::uint32_t customer;
        std::string names;  // the customer's, for the message
        TypedNames typed;
        std::string others;  // the other names it collects, for the message
        TransactionAmounts amounts;
        Totals totals;
        std::uint32_t stopped_at = 0;
        std::string why;
    };
    struct Customer {
        std::uint32_t record;
        TypedNames typed;
        std::string last, first;  // its fields as stored
    };

    std::vector<Customer> customers_;
    // Each pair of a transaction's name fields, by last name then first: the pairs a typed last
    // name begins are one run of it.
    std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> names_;
    std::vector<Wide> wide_;
    // The wide statements each transaction's name key (its first 36 bytes) goes to, found
    // without making a text a record; the keys themselves in keys_.
    std::vector<std::string> keys_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_key_;
};

}  // namespace acctstmt::datatool
