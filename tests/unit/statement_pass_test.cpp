// The statement pass on the simulated platform: the printer bytes in full, the screen listing.
//
// Expected output is put together here from the layout tables (positions, texts, amount texts
// written out by hand), never from the code under test.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "control/session.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "output/statement_pass.hpp"
#include "sim/records.hpp"
#include "sim/sim_platform.hpp"

namespace acctstmt {
namespace {

// ---------------------------------------------------------------------------------------------
// Texts

const std::string crlf = "\r\n";
const std::string rule(80, '=');

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Cut or blank-filled to exactly `width`, as a fixed-width field holds it.
std::string fit(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, std::min(text.size(), width)));
    s.resize(width, ' ');
    return s;
}

// The layout tables write a blank as a middle dot.
std::string undot(std::string_view text) {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\xC2\xB7") == 0) {
            s += ' ';
            ++i;
        } else {
            s += text[i];
        }
    }
    return s;
}

// An amount that prints as a whole number, in the 9-position mask.
std::string amount9(long whole) {
    std::string s = std::to_string(whole) + ".00";
    return blanks(9 - s.size()) + s;
}

// ---------------------------------------------------------------------------------------------
// Records

using Customer = sim::CustomerRecord;
using Transaction = sim::TransactionRecord;

std::string bytes_of(const Customer& c) { return c.bytes(); }
std::string bytes_of(const Transaction& t) { return t.bytes(); }

std::string records_of(const std::vector<Transaction>& ts) {
    std::string s;
    for (const auto& t : ts) s += t.bytes();
    return s;
}

const Customer john{"SMITH", "JOHN", "12 HIGH STREET", "SPRINGFIELD", "IL 62701"};
const Customer jane{"DOE", "JANE", "3 LOW ROAD", "SHELBYVILLE", "IL 62565"};

// John's purchase: 15.25 gross, of which 1.25 tax and 1.50 delivery: 12.50 net.
const Transaction widget{"JOHN", "SMITH", "15.25", "1.25", "1.50", "0", "2", "WIDGET", "A1001"};
const Transaction janes{"JANE", "DOE", "99.00", "9.00", "0", "10", "7", "GADGET", "B2002"};

// ---------------------------------------------------------------------------------------------
// Expected printer output, block by block

std::string heading(std::string_view date = "12-21-2026") {
    std::string s;
    for (int i = 0; i < 4; ++i) s += blanks(39) + crlf;
    for (int i = 0; i < 5; ++i) s += crlf;
    // 1-9 "Today is ", 10-19 date, 20-28 and 29-42 blanks, 43-77 the title.
    s += "Today is " + std::string(date) + blanks(9) + blanks(14) +
         "       *** STATEMENT OF ACCOUNT ***" + crlf;
    s += crlf;
    return s;
}

std::string address_block(const Customer& c) {
    const std::string indent = blanks(7);
    return indent + "STATEMENT OF:" + crlf + crlf +                               //
           indent + fit(c.first_name, 18) + fit(c.last_name, 18) + crlf +         //
           indent + fit(c.address_line_1, 30) + crlf +                            //
           indent + fit(c.address_line_2, 30) + fit(c.address_tail, 10) + crlf +  //
           crlf + crlf + rule + crlf + crlf;
}

// The number texts as printed: the plain quantity with its sign position and trailing blank,
// the net amount in its mask (or its overflow form).
std::string printer_line(std::string_view qty, std::string_view description, std::string_view net,
                         std::string_view reference) {
    std::string s = "QTY " + std::string(qty) + "    DESC = " + fit(description, 18) + "AMOUNT   " +
                    std::string(net);
    // The zone separator stands at column 42 + q + a: up to 55 it reaches column 56, from 56
    // on it ends the line.
    if (s.size() <= 55)
        s += blanks(56 - s.size());
    else
        s += crlf;
    return s + blanks(10) + fit(reference, 10) + crlf;
}

std::string widget_line() { return printer_line(" 2 ", "WIDGET", "  12.50", "A1001"); }

struct TotalTexts {
    std::string purchases, taxes, delivery, payments, balance;  // 9-character amount texts
};

std::string totals_block(const TotalTexts& t, std::string_view tag = "") {
    std::string s = crlf;
    s += "TOTAL PURCHASES = $" + t.purchases + crlf;
    s += "TOTAL TAXES     = $" + t.taxes + crlf;
    s += "DELIVERY CHRGS  = $" + t.delivery + crlf;
    s += "TOTAL PAYMENTS  = $" + t.payments + crlf;
    s += crlf + crlf + rule + crlf + crlf + crlf + crlf;
    s += "BALANCE ** DUE ** TO DATE = $" + t.balance + crlf;
    s += blanks(28) + "==========" + crlf;
    if (!tag.empty()) s += crlf + crlf + crlf + std::string(tag) + crlf;
    return s;
}

const TotalTexts widget_totals{"    12.50", "     1.25", "     1.50", "     0.00", "    15.25"};
const TotalTexts zero_totals{"     0.00", "     0.00", "     0.00", "     0.00", "     0.00"};

const std::string page_break = "\f" + crlf + rule + crlf + crlf + crlf;
const std::string end_of_pass = "\f" + crlf;

// The screen line as the table places it, for amounts that fit their masks: the quantity,
// blanks to position 15, then the rest back to back.
std::string screen_line(std::string_view qty, std::string_view description, std::string_view net,
                        std::string_view tax, std::string_view payment,
                        std::string_view reference) {
    std::string s = std::string(qty) + blanks(14 - qty.size()) + fit(description, 18) +
                    std::string(net) + "   " + std::string(tax) + "   " + std::string(payment) +
                    "    " + fit(reference, 10);
    return fit(s, 80);
}

std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = bytes.find(crlf, start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    lines.push_back(bytes.substr(start));
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The simulated platform, and a run up to the end of the pass

class StatementPass : public ::testing::Test {
protected:
    sim::SimWorld world;
    sim::SimFiles& files = world.files;
    sim::SimPrinter& printer = world.printer;
    Session& session = world.session;
    Number customer_count = 0;
    Number transaction_count = 0;
    StatementRequest request;
    std::optional<acctstmt::Customer> customer;
    TransactionAmounts amounts;
    int listed_lines = -1;

    void write_data(const std::vector<Customer>& customers, const std::string& master) {
        std::string names;
        for (const auto& c : customers) names += bytes_of(c);
        files.write_file("names.dat", names);
        files.write_file("master.DAT", master);
    }

    // Start-up and one run as the run loop does them, up to the pass: files and counts, the
    // typed entries, the rule line on screen row 8, the lookup.
    void prepare(std::string_view last, std::string_view first, std::string_view tag = "") {
        open_customer_file(session.customers);
        customer_count = session.customers.record_count();
        open_transaction_file(session.transactions);
        transaction_count = session.transactions.record_count();
        session.console.clear();
        session.console.set_colour(2, 0);
        amounts.clear_for_run();
        request = {{std::string(last), std::string(first)}, std::string(tag)};
        session.console.set_cursor(8, 1);
        session.engine.print_text(rule, ItemSeparator::line_end);
        customer = find_customer(session.customers, customer_count, request.names);
    }

    void pass(const std::function<void()>& between_records = [] {}) {
        listed_lines = run_statement_pass(
            session.engine, {session.transactions, transaction_count}, request, customer,
            date_text(session.platform.clock.today()), amounts, between_records);
    }

    void run(std::string_view last, std::string_view first, std::string_view tag = "") {
        prepare(last, first, tag);
        pass();
    }

    // Runs the pass expecting it to fail with `number`.
    void run_failing(ErrorNumber number) {
        try {
            pass();
            ADD_FAILURE() << "the pass did not fail";
        } catch (const RuntimeFailure& f) {
            EXPECT_EQ(f.number(), number);
        }
    }

    const std::string& printed() const { return printer.bytes(); }
    std::string row(int r) const { return session.console.row_text(r); }
};

// ---------------------------------------------------------------------------------------------
// Whole statements

struct WholeCase {
    const char* name;
    bool customer_on_file;
    std::string tag;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const WholeCase& c, std::ostream* os) { *os << c.name; }

class WholeStatement : public StatementPass, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeStatement, PrintsEveryBlockInOrder) {
    const WholeCase& c = GetParam();
    std::vector<Customer> customers{jane};
    if (c.customer_on_file) customers.push_back(john);
    write_data(customers, records_of({janes, widget, janes}));
    run("SMITH", "JOHN", c.tag);

    const std::string expected = heading() + (c.customer_on_file ? address_block(john) : "") +
                                 widget_line() + totals_block(widget_totals, c.tag) + end_of_pass;
    EXPECT_EQ(printed(), expected);
    EXPECT_FALSE(session.engine.printer_selected());
    EXPECT_EQ(session.engine.printer_column(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeStatement,
    ::testing::Values(WholeCase{"with_address", true, ""}, WholeCase{"without_address", false, ""},
                      WholeCase{"with_tag", true, "THANK YOU FOR YOUR BUSINESS"},
                      WholeCase{"tag_of_65", true, std::string(60, 'T') + "12345"},
                      WholeCase{"tag_without_address", false, "PAY BY FRIDAY"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(StatementPass, WorkedExampleLinesStandWhereTheTableSays) {
    write_data({john}, bytes_of(widget));
    run("SMITH", "JOHN");
    const auto lines = split_lines(printed());
    // 34 numbered lines, the form feed line, and what follows its line end.
    ASSERT_EQ(lines.size(), 36u);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(lines[n - 1], blanks(39)) << n;
    for (int n : {5, 6, 7, 8, 9, 11, 13, 17, 18, 20, 22, 27, 28, 30, 31, 32})
        EXPECT_EQ(lines[n - 1], "") << n;
    EXPECT_EQ(lines[12 - 1], blanks(7) + "STATEMENT OF:");
    EXPECT_EQ(lines[19 - 1], rule);
    EXPECT_EQ(lines[21 - 1].substr(0, 4), "QTY ");
    EXPECT_EQ(lines[23 - 1].substr(0, 19), "TOTAL PURCHASES = $");
    EXPECT_EQ(lines[26 - 1].substr(0, 19), "TOTAL PAYMENTS  = $");
    EXPECT_EQ(lines[29 - 1], rule);
    EXPECT_EQ(lines[33 - 1].substr(0, 29), "BALANCE ** DUE ** TO DATE = $");
    EXPECT_EQ(lines[35 - 1], "\f");
    EXPECT_EQ(lines[36 - 1], "");
}

TEST_F(StatementPass, AddressBlockPrintsTheFieldsWhole) {
    const Customer full{"MACGILLICUDDY-JONE", "BARTHOLOMEW-JAMESX", std::string(30, 'A'),
                        std::string(29, 'B') + "C", "0123456789"};
    write_data({jane, full}, "");
    files.write_file("master.DAT", bytes_of(widget));
    run("MACGILL", "BARTH");
    const auto lines = split_lines(printed());
    ASSERT_GT(lines.size(), 16u);
    // Positions 1-7 blank; first name 8-25, last name 26-43; address lines 8-37; tail 38-47.
    EXPECT_EQ(lines[14 - 1], blanks(7) + "BARTHOLOMEW-JAMESXMACGILLICUDDY-JONE");
    EXPECT_EQ(lines[15 - 1], blanks(7) + std::string(30, 'A'));
    EXPECT_EQ(lines[16 - 1], blanks(7) + std::string(29, 'B') + "C0123456789");
}

// The sample lines of the layout, character by character. Values: quantity 2, WIDGET, net
// 12.5, tax 1.03, payment 0, reference A1001, total purchases 12.5, balance due 1234.5 (the
// balance reached through a settled record that brings delivery and tax).
TEST_F(StatementPass, SampleLinesCharacterByCharacter) {
    const Transaction sample{"JOHN", "SMITH", "13.53", "1.03", "0", "0", "2", "WIDGET", "A1001"};
    const Transaction settled{"JOHN", "SMITH", "1220.97", ".97", "1220", "0", "1", "CLEARED", "Z9"};
    write_data({john}, records_of({sample, settled}));
    run("SMITH", "JOHN");
    const auto lines = split_lines(printed());
    ASSERT_GE(lines.size(), 34u);

    struct Sample {
        int line;
        std::size_t length;
        const char* characters;
    };
    const Sample samples[] = {
        {10, 77, "Today·is·12-21-2026······························***·STATEMENT·OF·ACCOUNT·***"},
        {21, 76, "QTY··2·····DESC·=·WIDGET············AMOUNT·····12.50··············A1001·····"},
        {23, 28, "TOTAL·PURCHASES·=·$····12.50"},
        {33, 38, "BALANCE·**·DUE·**·TO·DATE·=·$··1234.50"},
        {34, 38, "····························=========="},
    };
    for (const auto& s : samples) {
        EXPECT_EQ(lines[s.line - 1], undot(s.characters)) << "line " << s.line;
        EXPECT_EQ(lines[s.line - 1].size(), s.length) << "line " << s.line;
    }
    const std::string screen =
        undot("·2············WIDGET··············12.50·······1.03········0.00····A1001·····");
    ASSERT_EQ(screen.size(), 76u);
    EXPECT_EQ(row(9), fit(screen, 80));
}

// ---------------------------------------------------------------------------------------------
// Which records are read, listed and totalled

class ShortFile : public StatementPass, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ShortFile, PrintsOnlyTheFormFeedLine) {
    // The customer's record cut short: read and zero-filled, it would be listed.
    write_data({john}, bytes_of(widget).substr(0, GetParam()));
    run("SMITH", "JOHN");
    EXPECT_EQ(printed(), end_of_pass);
    EXPECT_EQ(files.counts().read, 1);  // the lookup's only
    for (int r = 9; r <= 24; ++r) EXPECT_EQ(row(r), blanks(80)) << r;
    EXPECT_EQ(session.console.row(), 9);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortFile, ::testing::Values(0, 1, 131));

TEST_F(StatementPass, PartialLastRecordIsNeverRead) {
    const Transaction second{"JOHN", "SMITH", "3", "0", "0", "1", "1", "BOLT", "A1002"};
    // The piece at the end names the customer: read and zero-filled, it would be listed.
    write_data({john}, records_of({widget, second}) + bytes_of(widget).substr(0, 100));
    run("SMITH", "JOHN");
    const TotalTexts t{"    15.50", "     1.25", "     1.50", "     1.00", "    17.25"};
    EXPECT_EQ(printed(), heading() + address_block(john) + widget_line() +
                             printer_line(" 1 ", "BOLT", "   3.00", "A1002") + totals_block(t) +
                             end_of_pass);
}

TEST_F(StatementPass, NoTransactionOfTheCustomerGivesZeroTotals) {
    write_data({john, jane}, records_of({janes, janes}));
    run("SMITH", "JOHN");
    EXPECT_EQ(printed(), heading() + address_block(john) + totals_block(zero_totals) + end_of_pass);
    EXPECT_EQ(row(9), blanks(80));
}

TEST_F(StatementPass, SettledRecordCountsButIsNotListed) {
    Transaction settled = widget;
    settled.description = "CLEARED 11-02-2026";
    settled.payment = "20";
    Transaction not_settled = widget;  // only "CLEARED" exactly at the start settles
    not_settled.description = " CLEARED";
    not_settled.reference = "A1003";
    write_data({john}, records_of({settled, widget, not_settled}));
    run("SMITH", "JOHN");
    const TotalTexts t{"    37.50", "     3.75", "     4.50", "    20.00", "    25.75"};
    EXPECT_EQ(printed(), heading() + address_block(john) + widget_line() +
                             printer_line(" 2 ", " CLEARED", "  12.50", "A1003") + totals_block(t) +
                             end_of_pass);
    EXPECT_EQ(listed_lines, 2);
    EXPECT_EQ(row(9), screen_line(" 2 ", "WIDGET", "  12.50", "    1.25", "     0.00", "A1001"));
    EXPECT_EQ(row(10), screen_line(" 2 ", " CLEARED", "  12.50", "    1.25", "     0.00", "A1003"));
    EXPECT_EQ(row(11), blanks(80));
}

// ---------------------------------------------------------------------------------------------
// The page break after the 35th listed line

// Records by kind: L listed (the customer's), C settled (the customer's, not listed), O another
// customer's. Each listed record has its own reference so that order and place show.
std::string records_by_kind(std::string_view kinds) {
    std::string s;
    int n = 0;
    for (char k : kinds) {
        ++n;
        Transaction t{"JOHN", "SMITH", "1", "0", "0", "0", "1", "ITEM", "R" + std::to_string(n)};
        if (k == 'C') t.description = "CLEARED";
        if (k == 'O') t = janes;
        s += bytes_of(t);
    }
    return s;
}

std::string listed_lines_of(std::string_view kinds, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t i = from; i < to; ++i)
        if (kinds[i] == 'L')
            s += printer_line(" 1 ", "ITEM", "   1.00", "R" + std::to_string(i + 1));
    return s;
}

struct BreakCase {
    const char* name;
    std::string kinds;
    std::size_t break_after;  // records before the page break (npos: no break)
    bool totals_first;        // the record of the break is the last one
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class PageBreak : public StatementPass, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(PageBreak, ComesOnceAfterTheThirtyFifthListedLine) {
    const BreakCase& c = GetParam();
    write_data({john}, records_by_kind(c.kinds));
    run("SMITH", "JOHN");
    const long customer_records = static_cast<long>(
        std::count_if(c.kinds.begin(), c.kinds.end(), [](char k) { return k != 'O'; }));
    const TotalTexts t{amount9(customer_records), zero_totals.taxes, zero_totals.delivery,
                       zero_totals.payments, amount9(customer_records)};
    std::string expected = heading() + address_block(john);
    if (c.break_after == std::string::npos) {
        expected += listed_lines_of(c.kinds, 0, c.kinds.size()) + totals_block(t);
    } else if (c.totals_first) {
        expected += listed_lines_of(c.kinds, 0, c.kinds.size()) + totals_block(t) + page_break;
    } else {
        expected += listed_lines_of(c.kinds, 0, c.break_after) + page_break +
                    listed_lines_of(c.kinds, c.break_after, c.kinds.size()) + totals_block(t);
    }
    expected += end_of_pass;
    EXPECT_EQ(printed(), expected);
}

std::string repeat(char k, std::size_t n) { return std::string(n, k); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PageBreak,
    ::testing::Values(BreakCase{"listed_34", repeat('L', 34), std::string::npos, false},
                      BreakCase{"listed_35_last_record", repeat('L', 35), 35, true},
                      BreakCase{"35th_in_last_record_among_others",
                                repeat('L', 20) + "OC" + repeat('L', 14) + "O" + "CL", 39, true},
                      BreakCase{"listed_35_then_other_customer", repeat('L', 35) + "O", 35, false},
                      BreakCase{"listed_35_then_settled", repeat('L', 35) + "CC", 35, false},
                      BreakCase{"listed_36", repeat('L', 36), 35, false},
                      BreakCase{"listed_70", repeat('L', 70), 35, false},
                      BreakCase{"35th_listed_is_record_40",
                                "OOCC" + repeat('L', 10) + "O" + repeat('L', 25) + "LL", 40,
                                false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// The printer line as quantity and net amount widen

struct WidthCase {
    const char* name;
    std::string quantity, gross;  // fields; tax and delivery 0
    std::string qty_text, net_text;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class LineWidth : public StatementPass, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(LineWidth, ReferenceStaysOrMovesToTheNextLine) {
    const WidthCase& c = GetParam();
    const Transaction t{"JOHN", "SMITH", c.gross, "0", "0", "0", c.quantity, "WIDGET", "A1001"};
    write_data({}, bytes_of(t));
    run("SMITH", "JOHN");
    const std::string head = heading();
    ASSERT_EQ(printed().compare(0, head.size(), head), 0);
    const std::string line = printer_line(c.qty_text, "WIDGET", c.net_text, "A1001");
    EXPECT_EQ(printed().substr(head.size(), line.size()), line);
    // On the screen only the quantity before the zone separator differs.
    if (c.net_text.size() == 7) {
        EXPECT_EQ(row(9),
                  screen_line(c.qty_text, "WIDGET", c.net_text, "    0.00", "     0.00", "A1001"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineWidth,
    ::testing::Values(WidthCase{"one_digit", "2", "12.5", " 2 ", "  12.50"},
                      WidthCase{"four_digits", "1234", "12.5", " 1234 ", "  12.50"},
                      WidthCase{"five_digits", "12345", "12.5", " 12345 ", "  12.50"},
                      WidthCase{"negative_four_digits", "-1234", "12.5", "-1234 ", "  12.50"},
                      WidthCase{"net_overflow_fits", "2", "12345.67", " 2 ", "%12345.67"},
                      WidthCase{"net_overflow_breaks", "2", "1234567", " 2 ", "%1234567.00"},
                      WidthCase{"net_negative_overflow", "99", "-1234.5", " 99 ", "%-1234.50"},
                      WidthCase{"both_wide", "9999", "123456.78", " 9999 ", "%123456.78"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------
// Where the printer stands when the pass begins

class OpenPrinterLine : public StatementPass, public ::testing::WithParamInterface<int> {};

TEST_P(OpenPrinterLine, FirstHeadingLineStartsFromThere) {
    const int column = GetParam();
    write_data({john}, bytes_of(widget));
    prepare("SMITH", "JOHN");
    session.engine.select_printer();
    session.engine.print_text(std::string(static_cast<std::size_t>(column), 'x'),
                              ItemSeparator::none);
    session.engine.end_print_call();
    pass();
    const std::string left(static_cast<std::size_t>(column), 'x');
    const std::string first_line = column <= 39
                                       ? left + blanks(39 - static_cast<std::size_t>(column))
                                       : left + crlf + blanks(39);
    const std::string rest_of_heading = heading().substr(39);
    EXPECT_EQ(printed(), first_line + rest_of_heading + address_block(john) + widget_line() +
                             totals_block(widget_totals) + end_of_pass);
}

INSTANTIATE_TEST_SUITE_P(Columns, OpenPrinterLine, ::testing::Values(0, 1, 20, 39, 40, 45, 79));

// ---------------------------------------------------------------------------------------------
// Failures end the pass where they happen

TEST_F(StatementPass, AmountThatOverflowsEndsThePassWithoutTotals) {
    Transaction bad = widget;
    bad.gross_amount = "1E39";  // read, but beyond the single range when stored
    const Transaction second{"JOHN", "SMITH", "3", "0", "0", "1", "1", "BOLT", "A1002"};
    write_data({john}, records_of({widget, bad, second}));
    prepare("SMITH", "JOHN");
    run_failing(ErrorNumber::overflow);
    EXPECT_EQ(printed(), heading() + address_block(john) + widget_line());
    EXPECT_FALSE(session.engine.printer_selected());
    EXPECT_EQ(row(9), screen_line(" 2 ", "WIDGET", "  12.50", "    1.25", "     0.00", "A1001"));
    EXPECT_EQ(row(10), blanks(80));
}

TEST_F(StatementPass, BadTypeMarkInTheFirstRecordLeavesOnlyTheHeading) {
    Transaction bad = widget;
    bad.tax = "1.5%";
    write_data({john}, records_of({bad, widget}));
    prepare("SMITH", "JOHN");
    run_failing(ErrorNumber::type_mismatch);
    EXPECT_EQ(printed(), heading() + address_block(john));
    EXPECT_EQ(row(9), blanks(80));
}

TEST_F(StatementPass, ReadFailureEndsThePass) {
    write_data({john}, records_of({widget, widget, widget}));
    prepare("SMITH", "JOHN");
    // The first record is read from the disk, the second fails.
    files.inject_read("master.DAT", FileCondition::ok);
    files.inject_read("master.DAT", FileCondition::device_failure);
    run_failing(ErrorNumber::device_io_error);
    EXPECT_EQ(printed(), heading() + address_block(john) + widget_line());
    EXPECT_EQ(row(10), blanks(80));
}

TEST_F(StatementPass, PrinterFailureInTheTotalsKeepsWhatWasPrinted) {
    write_data({john}, records_of({widget}));
    prepare("SMITH", "JOHN");
    const std::string full =
        heading() + address_block(john) + widget_line() + totals_block(widget_totals) + end_of_pass;
    // Into the second total line.
    const std::size_t kept =
        heading().size() + address_block(john).size() + widget_line().size() + 2 + 28 + 2 + 10;
    printer.fail_write(static_cast<long>(kept) + 1, PrinterCondition::out_of_paper);
    run_failing(ErrorNumber::out_of_paper);
    EXPECT_EQ(printed(), full.substr(0, kept));
    EXPECT_FALSE(session.engine.printer_selected());
}

// The hook before each record is how a request to end stops a long pass: it runs once per
// record, before the record is read, and what it throws ends the pass there.
TEST_F(StatementPass, BetweenRecordsRunsBeforeEachRecordAndCanEndThePass) {
    write_data({john}, records_of({widget, widget, widget}));
    prepare("SMITH", "JOHN");
    int calls = 0;
    pass([&] { ++calls; });
    EXPECT_EQ(calls, 3);

    printer.clear_bytes();
    prepare("SMITH", "JOHN");
    calls = 0;
    const int reads_before = files.counts().read;
    EXPECT_THROW(pass([&] {
                     if (++calls == 2) throw ProgramEnd{ConsoleStatus::ended};
                 }),
                 ProgramEnd);
    EXPECT_EQ(files.counts().read - reads_before, 1) << "the second record is never read";
    EXPECT_EQ(printed(), heading() + address_block(john) + widget_line());
}

// ---------------------------------------------------------------------------------------------
// The screen listing

TEST_F(StatementPass, ScreenLineColumnsBelowTheRuleLine) {
    write_data({john}, records_of({widget}));
    run("SMITH", "JOHN");
    EXPECT_EQ(row(8), rule);
    const std::string r9 = row(9);
    // Positions 1-3 quantity, 15-32 description, 33-39 net, 43-50 tax, 54-62 payment, 67-76
    // reference.
    EXPECT_EQ(r9.substr(0, 3), " 2 ");
    EXPECT_EQ(r9.substr(3, 11), blanks(11));
    EXPECT_EQ(r9.substr(14, 18), fit("WIDGET", 18));
    EXPECT_EQ(r9.substr(32, 7), "  12.50");
    EXPECT_EQ(r9.substr(39, 3), "   ");
    EXPECT_EQ(r9.substr(42, 8), "    1.25");
    EXPECT_EQ(r9.substr(50, 3), "   ");
    EXPECT_EQ(r9.substr(53, 9), "     0.00");
    EXPECT_EQ(r9.substr(62, 4), "    ");
    EXPECT_EQ(r9.substr(66, 10), fit("A1001", 10));
    EXPECT_EQ(r9.substr(76), blanks(4));
    EXPECT_EQ(session.console.cell(9, 15).fg, 2);
    EXPECT_EQ(session.console.row(), 10);
    EXPECT_EQ(session.console.col(), 1);
}

TEST_F(StatementPass, WideAmountsPushTheReferenceToTheNextRow) {
    // Net and payment overflow their masks: the four blanks end at column 72 and the
    // reference no longer fits before column 80.
    const Transaction wide{"JOHN", "SMITH", "1234567", "0", "0", "1234567", "2", "WIDGET", "A1001"};
    write_data({john}, bytes_of(wide));
    run("SMITH", "JOHN");
    EXPECT_EQ(row(9), fit(" 2 " + blanks(11) + fit("WIDGET", 18) + "%1234567.00" + "   " +
                              "    0.00" + "   " + "%1234567.00" + "    ",
                          80));
    EXPECT_EQ(row(10), fit("A1001", 80));
    EXPECT_EQ(row(11), blanks(80));
}

TEST_F(StatementPass, ReferenceEndingAtColumnEightyLeavesNoEmptyRow) {
    // Net 11 characters instead of 7: the reference ends exactly at column 80.
    const Transaction wide{"JOHN", "SMITH", "1234567", "0", "0", "0", "2", "WIDGET", "ABCDEFGHIJ"};
    write_data({john}, bytes_of(wide));
    run("SMITH", "JOHN");
    EXPECT_EQ(row(9), " 2 " + blanks(11) + fit("WIDGET", 18) + "%1234567.00" + "   " + "    0.00" +
                          "   " + "     0.00" + "    " + "ABCDEFGHIJ");
    EXPECT_EQ(session.console.row(), 10);
    EXPECT_EQ(session.console.col(), 1);
}

struct ScrollCase {
    int listed;
    int rule_row;  // where the rule line stands after the pass
};

// The case as a test's parameter is shown: by its count of listed lines.
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.listed << " lines listed"; }

class ScreenScroll : public StatementPass, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScreenScroll, ListingScrollsRowsOneToTwentyFour) {
    const ScrollCase& c = GetParam();
    write_data({john}, records_by_kind(std::string(static_cast<std::size_t>(c.listed), 'L')));
    session.console.toggle_function_key_line();
    run("SMITH", "JOHN");
    EXPECT_EQ(row(c.rule_row), rule);
    for (int i = 1; i <= c.listed; ++i)
        EXPECT_EQ(row(c.rule_row + i), screen_line(" 1 ", "ITEM", "   1.00", "    0.00",
                                                   "     0.00", "R" + std::to_string(i)))
            << "line " << i;
    const int cursor_row = c.rule_row + c.listed + 1;
    EXPECT_EQ(session.console.row(), cursor_row);
    for (int r = cursor_row; r <= 24; ++r) EXPECT_EQ(row(r), blanks(80)) << r;
    // Row 25 never scrolls.
    EXPECT_EQ(row(25).substr(0, 1), "1");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenScroll,
                         ::testing::Values(ScrollCase{1, 8}, ScrollCase{15, 8}, ScrollCase{16, 7},
                                           ScrollCase{20, 3}, ScrollCase{22, 1}));

}  // namespace
}  // namespace acctstmt
