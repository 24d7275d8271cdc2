/*
 * Checks how one customer's purchases, taxes, delivery charges and payments are picked out of
 * fixed-width records and summed in single precision. Each test describes records as plain texts,
 * has load() lay them out in a simulated file and open it, sets the typed names, and lets pass()
 * evaluate the records in order. The amounts of the last matching record, the running totals and
 * one verdict per record stay in the fixture for the checks. load() must come before pass(), while
 * typed names last across loads until type() is called again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "data/transaction_file.hpp"
#include "sim/records.hpp"
#include "sim/sim_files.hpp"

using namespace acctstmt;

namespace {

// Amounts are texts, not numbers, so a test can put blanks, type marks or unreadable input into a
// field exactly as a record would hold it.
struct Tx {
    std::string first, last, gross, tax, delivery, payment, quantity, description, reference;
};

// first 18, last 18, four amounts of 10, quantity 5, description 30, 1, reference 10, 10.
std::string record_of(const Tx& t) {
    // The widths add up to 132 bytes. The bar and the tildes stand outside the fields under test
    // and occur in no expected value, so a reference read one byte off would pick one up and fail
    // the comparison.
    return sim::fixed(t.first, 18) + sim::fixed(t.last, 18) + sim::fixed(t.gross, 10) +
           sim::fixed(t.tax, 10) + sim::fixed(t.delivery, 10) + sim::fixed(t.payment, 10) +
           sim::fixed(t.quantity, 5) + sim::fixed(t.description, 30) + "|" +
           sim::fixed(t.reference, 10) + std::string(10, '~');
}

class Transactions : public ::testing::Test {
protected:
    // Declared before the record file, which is constructed from it: members are built in this
    // order and destroyed in reverse, so the files outlive their reader.
    sim::SimFiles files;
    RecordFile transactions{files};
    Number transaction_count = 0;
    TypedNames names;
    TransactionAmounts amounts;
    Totals sums;
    std::vector<TransactionVerdict> verdicts;

    void load(const std::vector<Tx>& records) {
        // Closed first because the next line replaces the files this reader was opened on.
        // Starting from an empty set also means that records of an earlier load never add to the
        // new ones.
        transactions.close();
        files = {};
        std::string data;
        for (const auto& r : records) data += record_of(r);
        files.write_file("master.DAT", data);
        open_transaction_file(transactions);
        transaction_count = transactions.record_count();
    }

    // Last name first, the opposite of the order in Tx and in the record.
    void type(const std::string& last, const std::string& first) { names = {last, first}; }

    // A new run's values, then what the statement pass does per record, without the printing.
    void pass() {
        // Without this reset, a second pass in the same test would add to the first one's totals.
        amounts.clear_for_run();
        sums = {};
        verdicts.clear();
        // Records are numbered from 1, so a count of 0 runs no iteration and leaves the totals at
        // zero.
        for (std::int32_t r = 1; static_cast<Number>(r) <= transaction_count; ++r) {
            transactions.read_record(r);
            const TransactionVerdict v = evaluate_transaction(transactions, names, amounts, sums);
            verdicts.push_back(v);
            // The balance is brought up to date only after a matching record was evaluated in
            // full. When the evaluation throws, neither the verdict nor the balance step for that
            // record happens.
            if (v.matches) sums.complete_balance();
        }
    }

    const Totals& totals() const { return sums; }

    // Totals reached before the failure stay in sums, so a test can look at them afterwards.
    ErrorNumber failure_of_pass() {
        try {
            pass();
        } catch (const RuntimeFailure& f) {
            return f.number();
        }
        return ErrorNumber{};  // none
    }
};

// Compares exactly, without a tolerance; the expected figures have to be the very single-precision
// values the rounding steps produce.
void expect_totals(const Totals& got, const Totals& want) {
    EXPECT_EQ(got.purchases, want.purchases);
    EXPECT_EQ(got.taxes, want.taxes);
    EXPECT_EQ(got.delivery, want.delivery);
    EXPECT_EQ(got.payments, want.payments);
    EXPECT_EQ(got.balance_due, want.balance_due);
}

// The gross amount includes tax and delivery: 100 - 7 - 3 gives a net of 90 for purchases, and 90
// + 7 + 3 - 0 a balance of 100.
const Tx purchase{"JOHN", "SMITH", "100.00", "7.00", "3.00", "0", "2", "WIDGETS", "A1001"};
const Tx paid{"JOHN", "SMITH", "0", "0", "0", "60.00", "", "PAYMENT", "A1002"};

TEST_F(Transactions, FieldsOfTheLayout) {
    load({purchase});
    transactions.read_record(std::int32_t{1});
    const TransactionFields f(transactions);
    EXPECT_EQ(f.first_name(), sim::fixed("JOHN", 18));
    EXPECT_EQ(f.last_name(), sim::fixed("SMITH", 18));
    EXPECT_EQ(f.gross_amount(), sim::fixed("100.00", 10));
    EXPECT_EQ(f.tax(), sim::fixed("7.00", 10));
    EXPECT_EQ(f.delivery_charge(), sim::fixed("3.00", 10));
    EXPECT_EQ(f.payment(), sim::fixed("0", 10));
    EXPECT_EQ(f.quantity(), sim::fixed("2", 5));
    EXPECT_EQ(f.description(), sim::fixed("WIDGETS", 30));
    EXPECT_EQ(f.reference(), sim::fixed("A1001", 10));
}

TEST_F(Transactions, WorkedTotalsAndBalance) {
    load({purchase});
    type("SMITH", "JOHN");
    pass();
    EXPECT_EQ(amounts.net_amount, 90.0f);
    EXPECT_EQ(amounts.tax, 7.0f);
    EXPECT_EQ(amounts.delivery_charge, 3.0f);
    EXPECT_EQ(amounts.quantity, 2.0f);
    expect_totals(totals(), {90, 7, 3, 0, 100});

    // The new file holds both records, and pass() starts from zero, so purchases are 90 and not
    // 180. The payment brings the balance to 100 - 60 = 40, and the net amount is 0 because the
    // last record has no gross.
    load({purchase, paid});
    pass();
    expect_totals(totals(), {90, 7, 3, 60, 40});
    EXPECT_EQ(amounts.payment, 60.0f);
    EXPECT_EQ(amounts.net_amount, 0.0f);
}

TEST_F(Transactions, SettledRecordCountsButIsNotListed) {
    const Tx settled{"JOHN", "SMITH", "50.00", "0", "0", "50.00", "1", "CLEARED INV 7", "A1003"};
    load({purchase, settled});
    type("SMITH", "JOHN");
    pass();
    ASSERT_EQ(verdicts.size(), 2u);
    EXPECT_TRUE(verdicts[1].matches);
    EXPECT_FALSE(verdicts[1].listed);
    // Purchases are 90 + 50 and payments 50, so the balance is 140 + 7 + 3 - 50 = 100: the settled
    // record cancels itself out.
    expect_totals(totals(), {140, 7, 3, 50, 100});
}

TEST_F(Transactions, WhichDescriptionsAreSettled) {
    struct Case {
        std::string description;
        bool listed;
    };
    // Only the first seven characters decide, in capitals and from the first column: CLEAREDX is
    // settled, while a leading blank or a missing last letter keeps the record listed.
    const Case cases[] = {
        {"CLEARED", false}, {"CLEARED 2024", false}, {"CLEAREDX", false},
        {"Cleared", true},  {" CLEARED", true},      {"CLEARE", true},
        {"", true},         {"CLEA RED", true},      {"WIDGET CLEARED", true},
    };
    type("SMITH", "JOHN");
    for (const auto& c : cases) {
        Tx t = purchase;
        t.description = c.description;
        load({t});
        pass();
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_TRUE(verdicts[0].matches);
        EXPECT_EQ(verdicts[0].listed, c.listed) << '"' << c.description << '"';
        EXPECT_EQ(sums.purchases, 90.0f) << "counted either way";
    }
}

TEST_F(Transactions, WhichRecordsMatchTheTypedNames) {
    struct Case {
        std::string first, last;  // of the record
        bool matches;
    };
    // What is typed must begin the record's field, in the same case. JO finds JOHN and JOAN but
    // not J, which is shorter than the typed text, and both names have to fit.
    const Case cases[] = {
        {"JOHN", "SMITH", true},  {"JOAN", "SMITH", true},  {"JOHN", "SMIRNOFF", true},
        {"JO", "SMI", true},      {"J", "SMITH", false},    {"JOHN", "SMYTHE", false},
        {"SMITH", "JOHN", false}, {"john", "SMITH", false}, {" JOHN", "SMITH", false},
        {"JOHN", "", false},
    };
    type("SMI", "JO");
    for (const auto& c : cases) {
        Tx t = purchase;
        t.first = c.first;
        t.last = c.last;
        load({t});
        pass();
        ASSERT_EQ(verdicts.size(), 1u);
        EXPECT_EQ(verdicts[0].matches, c.matches) << c.first << " / " << c.last;
        EXPECT_EQ(verdicts[0].listed, c.matches);
        expect_totals(totals(), c.matches ? Totals{90, 7, 3, 0, 100} : Totals{0, 0, 0, 0, 0});
    }
}

TEST_F(Transactions, PrefixNamesCollectSeveralCustomers) {
    load({{"JOAN", "SMITH", "10", "0", "0", "0", "1", "A", "R1"},
          {"JOHN", "SMIRNOFF", "20", "0", "0", "0", "1", "B", "R2"},
          {"JOHN", "JONES", "40", "0", "0", "0", "1", "C", "R3"}});
    type("SMI", "JO");
    pass();
    expect_totals(totals(), {30, 0, 0, 0, 30});
    type("SMITH", "JOAN");
    pass();
    expect_totals(totals(), {10, 0, 0, 0, 10});
}

TEST_F(Transactions, NegativeAndBlankAmounts) {
    load({purchase,
          {"JOHN", "SMITH", "", "", "", "-25.00", "", "REFUND", "R"},
          {"JOHN", "SMITH", "  ", "abc", "$5", "  - 5", "", "ODD", "R"}});
    type("SMITH", "JOHN");
    pass();
    // Blank, "abc" and "$5" count as 0, and "  - 5" reads as -5. Payments are -25 - 5 = -30, and
    // subtracting them raises the balance from 100 to 130.
    expect_totals(totals(), {90, 7, 3, -30, 130});
    EXPECT_EQ(amounts.tax, 0.0f);
    EXPECT_EQ(amounts.quantity, 0.0f);
}

TEST_F(Transactions, AnotherCustomersGarbageChangesNothing) {
    // Several of these texts fail when converted, and a failure would escape pass() and fail the
    // test. Finishing therefore shows that the names are compared before any such amount is read.
    const Tx garbage{"MARY", "JONES", "1E400", "5.5%", "&", "%", "E%", "X", "R"};
    load({purchase, garbage, {"MARY", "JONES", "1E39", "ABC", "9E99", "-1E39", "77", "Y", "R"}});
    type("SMITH", "JOHN");
    pass();
    EXPECT_FALSE(verdicts[1].matches);
    EXPECT_FALSE(verdicts[2].matches);
    expect_totals(totals(), {90, 7, 3, 0, 100});
    // The per-record values keep those of the customer's last record.
    EXPECT_EQ(amounts.tax, 7.0f);
    EXPECT_EQ(amounts.delivery_charge, 3.0f);
    EXPECT_EQ(amounts.net_amount, 90.0f);
    EXPECT_EQ(amounts.quantity, 2.0f);
}

TEST_F(Transactions, CustomersBadAmountFailsMidway) {
    struct Case {
        Tx record;
        ErrorNumber number;
        // What the evaluation had stored before it failed.
        Number tax, delivery, net;
    };
    const Number untouched = -1;  // tax, delivery and net start at this in every case
    // The cases trace the order of storing: tax, then delivery, then net. In the last one
    // net_amount already holds the gross of 3E38 when subtracting a tax of -3E38 gives 6E38,
    // beyond single precision, so the gross is what remains.
    const Case cases[] = {
        {{"JOHN", "SMITH", "1", "5.5%", "0", "0", "0", "", ""},
         ErrorNumber::type_mismatch,
         untouched,
         untouched,
         untouched},
        {{"JOHN", "SMITH", "1", "1E400", "0", "0", "0", "", ""},
         ErrorNumber::overflow,
         untouched,
         untouched,
         untouched},
        {{"JOHN", "SMITH", "1", "2", "1E39", "0", "0", "", ""},
         ErrorNumber::overflow,
         2,
         untouched,
         untouched},
        {{"JOHN", "SMITH", "40000%", "2", "3", "0", "0", "", ""},
         ErrorNumber::type_mismatch,
         2,
         3,
         untouched},
        {{"JOHN", "SMITH", "10", "2", "3", "-1E39", "0", "", ""}, ErrorNumber::overflow, 2, 3, 5},
        {{"JOHN", "SMITH", "10", "2", "3", "0", "1.5%", "", ""},
         ErrorNumber::type_mismatch,
         2,
         3,
         5},
        {{"JOHN", "SMITH", "3E38", "-3E38", "0", "0", "0", "", ""},
         ErrorNumber::overflow,
         static_cast<float>(-3e38),
         0,
         static_cast<float>(3e38)},
    };
    type("SMITH", "JOHN");
    for (const auto& c : cases) {
        load({c.record});
        // Set before the clearing on purpose: the first case still expects -1 in both, so
        // clear_for_run() has to leave them alone. net_amount is set after it and starts at -1
        // whatever the clearing does.
        amounts.tax = amounts.delivery_charge = untouched;
        amounts.clear_for_run();
        sums = {};
        amounts.net_amount = untouched;
        transactions.read_record(std::int32_t{1});
        ErrorNumber number{};
        try {
            (void)evaluate_transaction(transactions, names, amounts, sums);
        } catch (const RuntimeFailure& f) {
            number = f.number();
        }
        EXPECT_EQ(number, c.number) << c.record.gross << "|" << c.record.tax;
        EXPECT_EQ(amounts.tax, c.tax);
        EXPECT_EQ(amounts.delivery_charge, c.delivery);
        EXPECT_EQ(amounts.net_amount, c.net);
    }
}

TEST_F(Transactions, GrowingTotalOverflows) {
    load({{"JOHN", "SMITH", "3E38", "0", "0", "0", "0", "", ""},
          {"JOHN", "SMITH", "3E38", "0", "0", "0", "0", "", ""}});
    type("SMITH", "JOHN");
    EXPECT_EQ(failure_of_pass(), ErrorNumber::overflow);
    // The second addition would give 6E38, above the single-precision limit of about 3.4E38; the
    // total keeps the first record's value.
    EXPECT_EQ(sums.purchases, static_cast<float>(3e38));
}

TEST_F(Transactions, NetAmountIsRoundedOnceAfterBothSubtractions) {
    // 2^25 - 1 - 1 is a single-precision number; 2^25 - 1 is not, and would round back up to
    // 2^25 if it were stored between the subtractions.
    load({{"JOHN", "SMITH", "33554432", "1", "1", "0", "0", "", ""}});
    type("SMITH", "JOHN");
    pass();
    EXPECT_EQ(amounts.net_amount, 33554430.0f);
}

TEST_F(Transactions, BalanceIsRoundedAfterEachOfItsSteps) {
    // Purchases 2^24, delivery 1, taxes 1: each addition to 2^24 rounds back down to it (a tie
    // to even), so the balance stays 2^24; one rounding of the sum would give 2^24 + 2.
    load({{"JOHN", "SMITH", "16777218", "1", "1", "0", "0", "", ""}});
    type("SMITH", "JOHN");
    pass();
    // The gross of 16777218 less 1 and 1 is exactly 2^24, from where neighbouring single-precision
    // numbers lie 2 apart.
    EXPECT_EQ(sums.purchases, 16777216.0f);
    EXPECT_EQ(sums.balance_due, 16777216.0f);
}

TEST_F(Transactions, NoRecordOfTheCustomerLeavesZeros) {
    load({purchase, paid});
    type("NOBODY", "HERE");
    pass();
    expect_totals(totals(), {0, 0, 0, 0, 0});
    for (const auto& v : verdicts) EXPECT_FALSE(v.matches || v.listed);
}

}  // namespace
