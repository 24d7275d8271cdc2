#pragma once
// The statement the console makes for a customer's names as an operator types them: as far
// as a key types them (up to a NUL, say), without the blanks that end them there. It holds
// every transaction whose names begin so, so SMITH / JOHN also collects SMITHSON JOHN's, and
// SMITH followed by NUL bytes is typed as SMITH. Such a statement is made where it collects the
// transactions of more than one pair of names (else it is that pair's own statement), once for
// customers typed alike; check says where each stops, and a change is refused where one it
// reaches stops after it and not before.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "datatool/name_table.hpp"
#include "datatool/pair_statement.hpp"

namespace acctstmt::datatool {

class TypedStatements {
public:
    // What a pair of the table is to a file: held by its transactions, and reached by the work
    // at hand (check reaches every one; a change the pairs whose transactions it touches, held
    // before it or after it). A pair neither held nor reached (a customer's alone) is passed by.
    enum Mark : std::uint8_t { held = 1, reached = 2 };

    // `pairs` with their marks, both kept as they are while the statements are made.
    TypedStatements(const NameTable& pairs, const PerName<std::uint8_t>& marks);

    // A customer whose typed names collect more than one pair held, one of them reached.
    struct Candidate {
        std::uint32_t record;
        TypedNames typed;
        std::string names;  // the customer's, for people
        NameKey own;
        std::vector<std::uint32_t> pairs;  // those held that it collects
    };
    // A customer of names.dat as a candidate, or none. Several threads may ask at once.
    std::optional<Candidate> consider(std::uint32_t record, CustomerFields customer) const;
    // The candidates in file order: each one's statement is made unless a customer before was
    // typed alike.
    void add(Candidate candidate);
    void add_customer(std::uint32_t record, CustomerFields customer) {
        if (std::optional<Candidate> c = consider(record, customer)) add(std::move(*c));
    }
    // Whether any statement is to be made.
    bool any() const { return !statements_.empty(); }
    // Whether a pair's transactions go to any statement (asked once the candidates are in).
    bool collects(std::uint32_t pair) const { return by_pair_.count(pair) != 0; }

    // The file's transactions, in file order: the record (from 1), its pair's number, and its
    // amounts as stored.
    void feed(std::uint32_t record, std::uint32_t pair, const StoredAmounts& amounts,
              TransactionFields t);
    void feed(std::uint32_t record, std::uint32_t pair, TransactionFields t) {
        if (collects(pair)) feed(record, pair, stored_amounts(t), t);
    }

    struct Stop {
        std::uint32_t customer;   // its names.dat record, the first typed alike
        std::string typed;        // the typed names' bytes, last name, NUL, first name
        std::string names;        // the customer's, for people
        std::string typed_shown;  // "SMITH / JOHN", for people
        std::string others;       // the other pairs it holds, for people
        std::uint32_t at;         // the transaction it stops at (from 1)
        std::string why;          // "total purchases: Overflow"
    };
    // Where the statements stop, in the customers' order.
    std::vector<Stop> stops() const;

private:
    struct Statement {
        std::uint32_t customer;
        std::string names;
        TypedNames typed;
        std::string others;
        PairStatement sums;
        std::string why;
    };
    // The pairs the typed names begin, by their numbers.
    std::vector<std::uint32_t> collected(const TypedNames& typed) const;

    const NameTable& pairs_;
    const PerName<std::uint8_t>& marks_;
    std::vector<std::uint32_t> order_;    // the pairs held or reached, by last name, then first
    std::vector<std::uint32_t> reached_;  // the pairs reached, when they are few
    std::vector<Statement> statements_;
    std::unordered_set<std::string> typed_before_;  // the typed names of those made
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_pair_;  // pair: statements
};

}  // namespace acctstmt::datatool
