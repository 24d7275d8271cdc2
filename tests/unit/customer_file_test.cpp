/*
 * Checks the search for a customer in names.dat, which runs through the records in file order and
 * leaves the last one read in the file's buffer. A test writes the file into a simulated
 * directory, opens it to get the record count, sets the typed names and then searches. Whether a
 * customer was found is judged from the buffer and the typed names, not from a stored answer, so
 * the tests compare the buffer and the number of reads as well as the result. The edge cases are
 * short files, incomplete last records and a count that rounds up.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "data/customer_file.hpp"
#include "sim/records.hpp"
#include "sim/sim_files.hpp"

using namespace acctstmt;

namespace {

// last 18, first 18, address 30 + 30 + 10, then 27 bytes never read.
std::string customer(const std::string& last, const std::string& first,
                     const std::string& address = "1 HIGH STREET") {
    // The widths add up to 18 + 18 + 30 + 30 + 10 + 27 = 133 bytes, the record length the lookup
    // counts in. The fields therefore start at 0, 18, 36, 66 and 96.
    return sim::fixed(last, 18) + sim::fixed(first, 18) + sim::fixed(address, 30) +
           sim::fixed("SPRINGFIELD", 30) + sim::fixed("12345", 10) + std::string(27, '~');
}

std::string buffer_text(const RecordFile& f) {
    // Built from pointer and size, because the buffer can hold zero bytes and a plain C string
    // would end at the first one.
    return {reinterpret_cast<const char*>(f.buffer().data()), f.buffer().size()};
}

class CustomerLookup : public ::testing::Test {
protected:
    // Must be declared before customers, which is constructed from it.
    sim::SimFiles files;
    RecordFile customers{files};
    Number customer_count = 0;
    TypedNames names;
    std::optional<Customer> found;

    // Has to follow the writing of names.dat and come before find(), because the count taken here
    // is the limit of the search.
    void open_names() {
        open_customer_file(customers);
        customer_count = customers.record_count();
    }

    void type(const std::string& last, const std::string& first) { names = {last, first}; }
    void find() { found = find_customer(customers, customer_count, names); }
    // The namespace is spelled out because the member's own name hides the function it calls.
    bool customer_found() const { return acctstmt::customer_found(customers, names); }
};

TEST_F(CustomerLookup, FieldsOfTheLayout) {
    files.write_file("names.dat", customer("SMITH", "JOHN", "1 HIGH STREET"));
    open_names();
    customers.read_record(std::int32_t{1});
    const CustomerFields f(customers);
    EXPECT_EQ(f.last_name(), sim::fixed("SMITH", 18));
    EXPECT_EQ(f.first_name(), sim::fixed("JOHN", 18));
    EXPECT_EQ(f.address_line_1(), sim::fixed("1 HIGH STREET", 30));
    EXPECT_EQ(f.address_line_2(), sim::fixed("SPRINGFIELD", 30));
    EXPECT_EQ(f.address_tail(), sim::fixed("12345", 10));
}

// One file and one pair of typed names. The records are joined without separators, so a record's
// place in the vector is its place in the file.
struct LookupCase {
    const char* what;
    std::vector<std::string> records;
    std::string last;
    std::string first;
    int found;  // 1-based record found; 0: none, and the buffer holds the last record
};

// A typed name matches when the field begins with it, blanks and case included. SMI and JO fit
// both SMITH/JOAN and SMIRNOFF/JOHN, so whichever stands first in the file is found. A name of 19
// characters is longer than the field and cannot match, while its first 18 can.
TEST_F(CustomerLookup, FirstMatchingRecordInFileOrder) {
    const std::string name19 = "ABCDEFGHIJKLMNOPQRS";
    const LookupCase cases[] = {
        {"same names twice: the first",
         {customer("JONES", "MARY"), customer("SMITH", "JOHN", "A"),
          customer("SMITH", "JOHN", "B")},
         "SMITH",
         "JOHN",
         2},
        {"prefixes: SMITH/JOAN before SMIRNOFF/JOHN",
         {customer("SMITH", "JOAN"), customer("SMIRNOFF", "JOHN")},
         "SMI",
         "JO",
         1},
        {"prefixes: SMIRNOFF/JOHN first",
         {customer("SMIRNOFF", "JOHN"), customer("SMITH", "JOAN")},
         "SMI",
         "JO",
         1},
        {"both names must match",
         {customer("SMITH", "MARY"), customer("JONES", "JOHN"), customer("SMITH", "JOHN")},
         "SMITH",
         "JOHN",
         3},
        {"19 characters never match an 18-character field",
         {customer(name19, "JOHN")},
         name19,
         "JOHN",
         0},
        {"18 characters match a full field",
         {customer(name19, "JOHN")},
         name19.substr(0, 18),
         "JOHN",
         1},
        {"case differs", {customer("SMITH", "JOHN")}, "smith", "JOHN", 0},
        {"blanks at the end must stand in the field",
         {customer("SMITHSON", "JOHN"), customer("SMITH", "JOHN")},
         "SMITH ",
         "JOHN",
         2},
        {"leading blank", {customer("SMITH", "JOHN")}, " SMITH", "JOHN", 0},
        {"no match in three records",
         {customer("A", "B"), customer("C", "D"), customer("E", "F")},
         "SMITH",
         "JOHN",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        customers.close();
        // Starts the directory and its read counter afresh, which the per-case read count below
        // relies on. The record file is closed first because it works on this directory.
        files = {};
        std::string data;
        for (const auto& r : c.records) data += r;
        files.write_file("names.dat", data);
        open_names();
        type(c.last, c.first);
        find();
        // A search that succeeds stops at its record, one that fails ends on the last. With SMITH
        // JOHN second of three the buffer holds record 2 after 2 reads; with no match in three it
        // holds record 3 after 3 reads.
        const int expected_record = c.found ? c.found : static_cast<int>(c.records.size());
        EXPECT_EQ(buffer_text(customers), c.records[static_cast<std::size_t>(expected_record - 1)]);
        EXPECT_EQ(customer_found(), c.found != 0);
        ASSERT_EQ(found.has_value(), c.found != 0);
        if (found) {
            const std::string& record = c.records[static_cast<std::size_t>(c.found - 1)];
            EXPECT_EQ(found->last_name, record.substr(0, 18));
            EXPECT_EQ(found->first_name, record.substr(18, 18));
            EXPECT_EQ(found->address_line_1, record.substr(36, 30));
            EXPECT_EQ(found->address_line_2, record.substr(66, 30));
            EXPECT_EQ(found->address_tail, record.substr(96, 10));
        }
        EXPECT_EQ(files.counts().read, expected_record) << "records read";
    }
}

TEST_F(CustomerLookup, NothingIsReadWhenTheCountIsBelowOne) {
    // Each size is short of one whole record: 132 / 133 is about 0.99, still below 1. No read
    // takes place, and the buffer keeps the 133 zero bytes it has after opening.
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{132}}) {
        SCOPED_TRACE(bytes);
        customers.close();
        files = {};
        files.write_file("names.dat", customer("SMITH", "JOHN").substr(0, bytes));
        open_names();
        type("SMITH", "JOHN");
        find();
        EXPECT_EQ(files.counts().read, 0);
        EXPECT_FALSE(customer_found());
        EXPECT_EQ(buffer_text(customers), std::string(133, '\0'));
    }
    // A zero-filled buffer matches a typed name made of zero bytes only.
    type(std::string(2, '\0'), std::string(2, '\0'));
    EXPECT_TRUE(customer_found());
}

TEST_F(CustomerLookup, IncompleteLastPieceIsNeverExamined) {
    // The file has 366 bytes, and 366 / 133 is about 2.75, so two records are read. The 100-byte
    // piece holds both names in full and would match if it were examined.
    files.write_file("names.dat", customer("A", "B") + customer("C", "D") +
                                      customer("SMITH", "JOHN").substr(0, 100));
    open_names();
    type("SMITH", "JOHN");
    find();
    EXPECT_FALSE(customer_found());
    EXPECT_EQ(files.counts().read, 2);
    EXPECT_EQ(buffer_text(customers), customer("C", "D"));
}

TEST_F(CustomerLookup, ALaterRunThatFindsNobodyLeavesTheLastRecord) {
    files.write_file("names.dat", customer("SMITH", "JOHN") + customer("JONES", "MARY"));
    open_names();
    type("SMITH", "JOHN");
    find();
    ASSERT_TRUE(customer_found());
    type("NOBODY", "HERE");
    find();
    EXPECT_FALSE(customer_found());
    EXPECT_EQ(buffer_text(customers), customer("JONES", "MARY"));
    // Only the typed names change here, without a new search, so they are compared with JONES MARY
    // still in the buffer.
    type("SMITH", "JOHN");
    EXPECT_FALSE(customer_found()) << "the earlier customer is gone from the buffer";
}

TEST_F(CustomerLookup, RoundedCountReachesTheIncompleteLastRecord) {
    // 131072 whole records and a piece of 132 bytes: the count rounds to 131073, so the piece
    // is read, zero-filled, and may match.
    const std::uint64_t whole = 131072;
    // Single-precision numbers from 131072 up lie 1/64 apart. The true count, about 131072.9925,
    // is nearer to 131073 than to 131072.9844, so it rounds up.
    files.make_sparse("names.dat", whole * 133 + 132);
    {
        // Opened for both reading and writing so that the existing file keeps its length. The
        // enclosing block closes the stream, so the bytes are in the file before it is opened for
        // the search.
        std::fstream out(files.path("names.dat"), std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(whole * 133));
        out << customer("SMITH", "JOHN").substr(0, 132);
    }
    open_names();
    ASSERT_EQ(customer_count, 131073.0f);
    type("SMITH", "JOHN");
    find();
    EXPECT_TRUE(customer_found());
    EXPECT_EQ(files.counts().read, 131073);
    EXPECT_EQ(buffer_text(customers), customer("SMITH", "JOHN").substr(0, 132) + '\0');
}

}  // namespace
