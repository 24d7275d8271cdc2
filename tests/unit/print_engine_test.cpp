/*
 * Runs scripted print calls through a PrintEngine wired to a simulated console, printer and clock,
 * then compares the exact bytes, rows and columns that come out. The screen is the default
 * channel: select_printer() turns one print call to the printer, and a line end, end_print_call()
 * or a failure turns the engine back. Each channel keeps its own column from call to call, so one
 * line can be built by several calls. The layout table runs every script on both channels, since
 * they differ in how they treat a full line and control bytes. Later tests inject device faults
 * and check what was sent, which column is kept and where the next text goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "console/console.hpp"
#include "output/print_engine.hpp"
#include "sim/sim_clock.hpp"
#include "sim/sim_printer.hpp"

using namespace acctstmt;

namespace {

using Sep = ItemSeparator;

// A fresh set of devices for one test. The engine comes last because it is built from the members
// above it. Its callback captures this, so a copied or moved Rig would still count in the old
// object.
struct Rig {
    Console console;
    sim::SimPrinter printer;
    sim::SimClock clock;
    int lazy_presents = 0;  // screen lines handed on to be presented
    PrintEngine engine{&console, printer, [this] { ++lazy_presents; }};
};

// One channel as a script sees it: `begin` opens a print call on that channel.
struct Channel {
    PrintEngine& e;
    bool printer;
    // The screen needs no announcement, so nothing happens for it here. A script must call this
    // again after a line end or at(), because both give the printer up.
    void begin() const {
        if (printer) e.select_printer();
    }
    // Leaves the channel's line open at `col` with that many 'a's.
    void at(int col) const {
        // Ending the call sends nothing and keeps the column, so the script's own begin() starts a
        // separate call in the middle of the line. On the printer col must stay below 80, as a
        // full line is closed at once and would leave column 0.
        begin();
        e.print_text(std::string(static_cast<std::size_t>(col), 'a'), Sep::none);
        e.end_print_call();
    }
};

// n must not be negative: the cast would turn it into a huge size.
std::string a(int n) { return std::string(static_cast<std::size_t>(n), 'a'); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Line ends go between the entries only, so {"ab", "cd"} gives "ab", 13, 10, "cd", and a final ""
// stands for output that ends with a line end.
std::string printer_bytes(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) out += "\r\n";
        out += lines[i];
    }
    return out;
}

// The console returns rows at their full 80 cells, so an expected row needs its trailing blanks
// before it can be compared.
std::string padded(std::string row) {
    row.resize(80, ' ');
    return row;
}

// One script with its expected result on both channels. The screen fields are filled in only where
// the screen differs from the printer.
struct LayoutCase {
    const char* name;
    std::function<void(const Channel&)> script;
    // Printer: the lines as sent, each but the last closed by 13,10; the last one is open.
    std::vector<std::string> printer_lines;
    // Counted from 0: the column the next character will take.
    int printer_column;
    // Screen: the rows from row 1 down to the cursor's row (empty: same as the printer).
    std::vector<std::string> screen_rows;
    int screen_column;  // -1: same as the printer
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages instead of
// the object's raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

const std::string ten = "0123456789";
const std::string rule(80, '=');

// A table of cases reads best whole.
std::vector<LayoutCase> layout_cases() {  // NOLINT(readability-function-size)
    // Columns count from 0 on a line of 80. An item that would pass column 80 starts on a new
    // line, unless it is already at column 0. The printer closes a full line at once, while the
    // screen stays at column 80 until something more is printed.
    return {
        {"rule_line_then_line_end",
         [](const Channel& c) {
             c.begin();
             // The printer gets two line ends, one for the full line and one for the separator,
             // which leaves an empty line. The screen is still waiting at column 80, so the
             // separator is its only line end.
             c.e.print_text(rule, Sep::line_end);
         },
         {rule, "", ""},
         0,
         {rule, ""},
         0},
        {"ten_chars_fit_at_66",
         [](const Channel& c) {
             c.at(66);
             c.begin();
             c.e.print_text(ten, Sep::none);
         },
         {a(66) + ten},
         76,
         {},
         -1},
        {"ten_chars_at_71_start_a_new_line",
         [](const Channel& c) {
             // 71 + 10 = 81 is past 80, so the whole item moves down. From column 70 the sum is
             // exactly 80 and it stays.
             c.at(71);
             c.begin();
             c.e.print_text(ten, Sep::none);
         },
         {a(71), ten},
         10,
         {},
         -1},
        {"ten_chars_exactly_filling_the_line_at_70",
         [](const Channel& c) {
             c.at(70);
             c.begin();
             c.e.print_text(ten, Sep::line_end);
         },
         {a(70) + ten, "", ""},
         0,
         {a(70) + ten, ""},
         0},
        {"hundred_chars_from_column_0_are_broken_at_80",
         [](const Channel& c) {
             // At column 0 a new line would not help, so the text starts where it is and breaks
             // after 80 characters, leaving 20 on the next line.
             c.begin();
             c.e.print_text(std::string(100, 'x'), Sep::none);
         },
         {std::string(80, 'x'), std::string(20, 'x')},
         20,
         {},
         -1},
        {"masked_text_is_never_moved_as_a_whole",
         [](const Channel& c) {
             // Masked text skips the fit test and goes out character by character: five of them
             // fill columns 75 to 79, then "50" continues on the next line.
             c.at(75);
             c.begin();
             c.e.print_masked("1234.50", Sep::none);
         },
         {a(75) + "1234.", "50"},
         2,
         {},
         -1},
        {"plain_text_of_same_width_moves_as_a_whole",
         [](const Channel& c) {
             c.at(75);
             c.begin();
             c.e.print_text("1234.50", Sep::none);
         },
         {a(75), "1234.50"},
         7,
         {},
         -1},
        {"empty_item_with_zone_at_0_gives_14_spaces",
         [](const Channel& c) {
             c.begin();
             c.e.print_text("", Sep::next_zone);
         },
         {blanks(14)},
         14,
         {},
         -1},
        {"empty_items_fit_even_at_column_79",
         [](const Channel& c) {
             // Empty text has length 0, so 79 + 0 passes the fit test and no line end comes before
             // the "b". That "b" fills the line, which the printer closes and the screen leaves
             // waiting at column 80.
             c.at(79);
             c.begin();
             c.e.print_text("", Sep::none);
             c.e.print_text("", Sep::none);
             c.e.print_text("b", Sep::none);
         },
         {a(79) + "b", ""},
         0,
         {a(79) + "b"},
         80},
        {"empty_item_with_line_end_is_an_empty_line",
         [](const Channel& c) {
             c.begin();
             c.e.print_text("", Sep::line_end);
         },
         {"", ""},
         0,
         {},
         -1},
        {"zone_at_55_prints_one_space",
         [](const Channel& c) {
             // Zones are 14 columns wide and start at 0, 14, 28, 42 and 56. From 55 the next start
             // is one space away.
             c.at(55);
             c.begin();
             c.e.print_text("", Sep::next_zone);
         },
         {a(55) + " "},
         56,
         {},
         -1},
        {"zone_at_56_ends_the_line",
         [](const Channel& c) {
             // The zone at 56 is the last one. A separator met there or further right ends the
             // line instead of padding it.
             c.at(56);
             c.begin();
             c.e.print_text("", Sep::next_zone);
         },
         {a(56), ""},
         0,
         {},
         -1},
        {"zone_at_41_and_42",
         [](const Channel& c) {
             // The first separator goes from 41 to 42 with one space. The second starts on a zone
             // boundary and still moves a whole zone, to 56, which makes 15 blanks together.
             c.at(41);
             c.begin();
             c.e.print_text("", Sep::next_zone);
             c.e.print_text("", Sep::next_zone);
         },
         {a(41) + blanks(15)},
         56,
         {},
         -1},
        {"zone_after_a_full_row_moves_one_line",
         [](const Channel& c) {
             // The printer has already moved to column 0 when the separator comes, so it pads 14
             // blanks before the "z". The screen is at column 80, beyond the last zone, so the
             // separator becomes the line end and "z" lands in column 0.
             c.begin();
             c.e.print_masked(rule, Sep::next_zone);
             c.e.print_text("z", Sep::none);
         },
         {rule, blanks(14) + "z"},
         15,
         {rule, "z"},
         1},
        {"tab_8_at_0",
         [](const Channel& c) {
             // Tab positions count from 1 and columns from 0, so tab 8 stops at column 7.
             c.begin();
             c.e.tab_to(8);
         },
         {blanks(7)},
         7,
         {},
         -1},
        {"tab_40_at_0",
         [](const Channel& c) {
             c.begin();
             c.e.tab_to(40);
         },
         {blanks(39)},
         39,
         {},
         -1},
        {"tab_40_at_45_goes_behind",
         [](const Channel& c) {
             // The target column 39 lies behind 45, so the line is ended first and the 39 blanks
             // are printed from column 0 of the next.
             c.at(45);
             c.begin();
             c.e.tab_to(40);
         },
         {a(45), blanks(39)},
         39,
         {},
         -1},
        {"tab_40_at_39_prints_nothing",
         [](const Channel& c) {
             // The column is already 39, the target of tab 40, so there is neither a blank nor a
             // line end.
             c.at(39);
             c.begin();
             c.e.tab_to(40);
         },
         {a(39)},
         39,
         {},
         -1},
        {"tab_0_at_0",
         [](const Channel& c) {
             c.begin();
             c.e.tab_to(0);
         },
         {""},
         0,
         {},
         -1},
        {"tab_1_at_0",
         [](const Channel& c) {
             c.begin();
             c.e.tab_to(1);
         },
         {""},
         0,
         {},
         -1},
        {"tab_0_at_5",
         [](const Channel& c) {
             c.at(5);
             c.begin();
             c.e.tab_to(0);
         },
         {a(5), ""},
         0,
         {},
         -1},
        {"tab_1_at_5",
         [](const Channel& c) {
             c.at(5);
             c.begin();
             c.e.tab_to(1);
         },
         {a(5), ""},
         0,
         {},
         -1},
        {"tab_negative_at_5",
         [](const Channel& c) {
             // Positions below 1 act as position 1. Column 0 is behind column 5, so a line end is
             // all that is printed.
             c.at(5);
             c.begin();
             c.e.tab_to(-32768);
         },
         {a(5), ""},
         0,
         {},
         -1},
        {"tab_85_goes_to_column_4",
         [](const Channel& c) {
             // Positions beyond 80 wrap round: (85 - 1) mod 80 = 4, without an extra line end.
             c.begin();
             c.e.tab_to(85);
         },
         {blanks(4)},
         4,
         {},
         -1},
        {"tab_81_is_column_0_again",
         [](const Channel& c) {
             // (81 - 1) mod 80 = 0, which is behind column 3 and so costs a line end.
             c.at(3);
             c.begin();
             c.e.tab_to(81);
         },
         {a(3), ""},
         0,
         {},
         -1},
        {"tab_80_at_0",
         [](const Channel& c) {
             c.begin();
             c.e.tab_to(80);
         },
         {blanks(79)},
         79,
         {},
         -1},
        {"carriage_return_and_line_feed_inside_text",
         [](const Channel& c) {
             // On the printer a carriage return gets a line feed added and resets the column,
             // while a lone line feed passes through and leaves it: 2 for "cd" plus 2 for "ef"
             // gives 4. The screen stores both bytes as ordinary cells, so all 8 count.
             c.begin();
             c.e.print_text("ab\rcd\nef", Sep::none);
         },
         {"ab", "cd\nef"},
         4,
         {"ab\rcd\nef"},
         8},
        {"backspace_takes_one_column_unless_at_0",
         [](const Channel& c) {
             // The printer column runs 0, 1, 2, 1, 0, 0 and never drops below 0. On the screen
             // each backspace fills a cell.
             c.begin();
             c.e.print_text("\bab\b\b\b", Sep::none);
         },
         {"\bab\b\b\b"},
         0,
         {"\bab\b\b\b"},
         6},
        {"other_control_bytes_leave_the_column_but_127_counts",
         [](const Channel& c) {
             c.at(5);
             c.begin();
             // The explicit length 5 is needed because the text contains a zero byte, where a
             // plain C string would end.
             c.e.print_text(std::string("\a\x1b\0\x01\x7f", 5), Sep::none);
         },
         {a(5) + std::string("\a\x1b\0\x01\x7f", 5)},
         6,
         {a(5) + std::string("\a\x1b\0\x01\x7f", 5)},
         10},
        {"control_bytes_count_in_the_fit_test",
         [](const Channel& c) {
             // The fit test uses the length in bytes, 78 + 3 = 81, even though these bytes do not
             // move the printer column afterwards.
             c.at(78);
             c.begin();
             c.e.print_text("\a\a\a", Sep::none);
         },
         {a(78), "\a\a\a"},
         0,
         {a(78), "\a\a\a"},
         3},
        {"bytes_from_128_count_as_characters",
         [](const Channel& c) {
             c.begin();
             c.e.print_text("\x80\xff", Sep::none);
         },
         {"\x80\xff"},
         2,
         {},
         -1},
        {"form_feed_line_at_column_0",
         [](const Channel& c) {
             c.begin();
             c.e.print_text("\f", Sep::line_end);
         },
         {"\f", ""},
         0,
         {},
         -1},
        {"form_feed_fits_at_column_79",
         [](const Channel& c) {
             // One byte still fits, as 79 + 1 = 80. The printer column stays at 79, so no
             // automatic line end follows, while the screen uses up the last cell.
             c.at(79);
             c.begin();
             c.e.print_text("\f", Sep::none);
         },
         {a(79) + "\f"},
         79,
         {a(79) + "\f"},
         80},
    };
}

class PrinterLayout : public ::testing::TestWithParam<LayoutCase> {};
class ScreenLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrinterLayout, BytesAndColumn) {
    const LayoutCase& tc = GetParam();
    Rig rig;
    // Most scripts leave the print call open, so the bytes are compared without a closing line
    // end.
    tc.script(Channel{rig.engine, true});
    EXPECT_EQ(rig.printer.bytes(), printer_bytes(tc.printer_lines));
    EXPECT_EQ(rig.engine.printer_column(), tc.printer_column);
    // The screen is not touched by printer print calls.
    EXPECT_EQ(rig.console.row(), 1);
    EXPECT_EQ(rig.console.col(), 1);
    EXPECT_EQ(rig.console.row_text(1), blanks(80));
}

TEST_P(ScreenLayout, RowsAndColumn) {
    const LayoutCase& tc = GetParam();
    Rig rig;
    tc.script(Channel{rig.engine, false});
    // An empty row list or a column of -1 means that the printer's expectation holds for the
    // screen too.
    const auto& rows = tc.screen_rows.empty() ? tc.printer_lines : tc.screen_rows;
    const int column = tc.screen_column < 0 ? tc.printer_column : tc.screen_column;
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rig.console.row_text(static_cast<int>(i) + 1), padded(rows[i]))
            << "row " << i + 1;
    // Rows count from 1 and the list stops at the cursor's row, so its size is that row. This also
    // shows that a full last row has not moved the cursor down yet.
    EXPECT_EQ(rig.console.row(), static_cast<int>(rows.size()));
    EXPECT_EQ(rig.engine.screen_column(), column);
    EXPECT_EQ(rig.printer.bytes(), "");
    // Screen output must not even open the device.
    EXPECT_FALSE(rig.printer.is_open());
}

// GoogleTest uses the result as the last part of the test's name, so case names must be unique and
// made of letters, digits and underscores.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
    return param_info.param.name;
}
INSTANTIATE_TEST_SUITE_P(Cases, PrinterLayout, ::testing::ValuesIn(layout_cases()),
                         case_name<LayoutCase>);
INSTANTIATE_TEST_SUITE_P(Cases, ScreenLayout, ::testing::ValuesIn(layout_cases()),
                         case_name<LayoutCase>);

// Lines of the statement, built item by item as the statement pass prints them.
TEST(PrintEngineLines, TitleLineIs77Characters) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    // The 9 characters here and the 10 of the date reach column 19. The two zone separators go to
    // 28 and 42, and 7 leading blanks put the first star at 49: 9 + 14 + 7 = 30 blanks in all.
    e.print_text("Today is ", Sep::none);
    e.print_text(date_text(rig.clock.today()), Sep::next_zone);
    e.print_text("", Sep::next_zone);
    e.print_text("       *** STATEMENT OF ACCOUNT ***", Sep::line_end);
    const std::string line = "Today is 12-21-2026" + blanks(30) + "*** STATEMENT OF ACCOUNT ***";
    ASSERT_EQ(line.size(), 77u);
    EXPECT_EQ(rig.printer.bytes(), line + "\r\n");
    EXPECT_EQ(line.find('*'), 49u);  // printing position 50
    EXPECT_EQ(e.printer_column(), 0);
    EXPECT_FALSE(e.printer_selected());
}

// One line made by four print calls, which works only because the printer column outlives each
// call. The width of the quantity decides where the last call finds the column, and so whether the
// reference still fits on the line.
void printer_transaction_line(PrintEngine& e, const std::string& quantity) {
    e.select_printer();
    e.print_text("QTY ", Sep::none);
    e.print_text(quantity, Sep::none);
    e.end_print_call();
    e.select_printer();
    e.print_text("    DESC = ", Sep::none);
    e.print_text("WIDGET            ", Sep::none);
    e.end_print_call();
    e.select_printer();
    e.print_text("AMOUNT   ", Sep::none);
    e.print_masked("  12.50", Sep::none);
    e.end_print_call();
    e.select_printer();
    e.print_text("", Sep::next_zone);
    e.print_text("          ", Sep::none);
    e.print_text("A1001     ", Sep::line_end);
}

TEST(PrintEngineLines, PrinterTransactionLineWithOneDigitQuantity) {
    Rig rig;
    // The amount ends at column 52, the separator pads to 56, and the two items of 10 characters
    // bring the line to 76.
    printer_transaction_line(rig.engine, " 2 ");
    const std::string line =
        "QTY  2     DESC = WIDGET            AMOUNT     12.50              A1001     ";
    ASSERT_EQ(line.size(), 76u);
    EXPECT_EQ(rig.printer.bytes(), line + "\r\n");
}

TEST(PrintEngineLines, FiveDigitQuantityMovesReferenceToNextLine) {
    Rig rig;
    // Four more characters of quantity put the end of the amount at 56, the last zone, so the
    // separator ends the line and the reference goes to the next one.
    printer_transaction_line(rig.engine, " 12345 ");
    const std::string first = "QTY  12345     DESC = WIDGET            AMOUNT     12.50";
    ASSERT_EQ(first.size(), 56u);
    EXPECT_EQ(rig.printer.bytes(), first + "\r\n" + blanks(10) + "A1001     \r\n");
}

TEST(PrintEngineLines, HeadingBlankLineAfterFailedPassBeyond39BeginsWithLineEnd) {
    Rig rig;
    Channel{rig.engine, true}.at(45);
    // This empties only the simulated printer's record. The engine still holds column 45, as it
    // would after a pass that broke off in mid-line.
    rig.printer.clear_bytes();
    rig.engine.select_printer();
    rig.engine.tab_to(40);
    rig.engine.print_text("", Sep::line_end);
    EXPECT_EQ(rig.printer.bytes(), "\r\n" + blanks(39) + "\r\n");
}

TEST(PrintEngineChannels, PrinterColumnSurvivesScreenPrintCalls) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    e.print_text(a(52), Sep::none);
    e.end_print_call();
    for (int i = 0; i < 30; ++i) {
        e.print_text("screen line", Sep::next_zone);
        e.tab_to(70);
        e.print_text(ten, Sep::line_end);
    }
    EXPECT_EQ(e.printer_column(), 52);
    // The printer resumes from its own column 52, so the separator adds 4 blanks to reach 56,
    // whatever the screen did in between.
    e.select_printer();
    e.print_text("", Sep::next_zone);
    e.print_text("x", Sep::line_end);
    EXPECT_EQ(rig.printer.bytes(), a(52) + blanks(4) + "x\r\n");
}

TEST(PrintEngineChannels, ScreenColumnFollowsTheCursor) {
    Rig rig;
    // Cursor positions count from 1, so cursor column 5 is print column 4 and the next zone, 14,
    // is cursor column 15. The engine has to read the cursor afresh, because it can be moved
    // without a print call.
    rig.console.set_cursor(7, 5);
    rig.engine.print_text("", Sep::next_zone);
    EXPECT_EQ(rig.console.col(), 15);
    rig.console.set_cursor(9, 72);
    // Cursor column 72 is print column 71, where ten characters no longer fit, so they start on
    // row 10.
    rig.engine.print_text(ten, Sep::none);
    EXPECT_EQ(rig.console.row(), 10);
    EXPECT_EQ(rig.console.row_text(10), padded(ten));
}

TEST(PrintEngineChannels, EachScreenLineEndIsHandedToTheTerminal) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.print_text(a(75), Sep::none);
    e.print_text(ten, Sep::next_zone);  // fit test: one line end
    e.tab_to(1);                        // behind: one line end
    e.print_text("", Sep::line_end);    // one line end
    EXPECT_EQ(rig.lazy_presents, 3);
    e.select_printer();
    // The printer's two line ends here must not ask for the screen to be presented.
    e.print_text(rule, Sep::line_end);
    EXPECT_EQ(rig.lazy_presents, 3);
}

TEST(PrintEngineChannels, PrintCallEndReturnsToTheScreen) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    EXPECT_TRUE(e.printer_selected());
    e.print_text("p", Sep::line_end);
    EXPECT_FALSE(e.printer_selected());
    // Nothing was announced, so this goes to the screen and leaves its line open. The "t" printed
    // after the next printer call joins it there.
    e.print_text("s", Sep::none);
    e.select_printer();
    e.print_text("q", Sep::none);
    e.end_print_call();
    EXPECT_FALSE(e.printer_selected());
    e.print_text("t", Sep::none);
    EXPECT_EQ(rig.printer.bytes(), "p\r\nq");
    EXPECT_EQ(rig.console.row_text(1), padded("st"));
}

TEST(PrintEngineChannels, LongScreenListingScrollsTheViewport) {
    Rig rig;
    for (int i = 0; i < 30; ++i) rig.engine.print_text("line " + std::to_string(i), Sep::line_end);
    EXPECT_EQ(rig.console.row(), 24);
    EXPECT_EQ(rig.console.row_text(23), padded("line 29"));
    EXPECT_EQ(rig.console.row_text(1), padded("line 7"));
    EXPECT_EQ(rig.console.row_text(25), blanks(80));
}

struct DateCase {
    CalendarDate date;
    const char* text;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.text; }

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, MonthDayYear) {
    Rig rig;
    // The clock is set before it is read, so the text never depends on the real date.
    rig.clock.set(GetParam().date);
    EXPECT_EQ(date_text(rig.clock.today()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateText,
                         ::testing::Values(DateCase{{2026, 12, 21}, "12-21-2026"},
                                           DateCase{{1999, 1, 5}, "01-05-1999"},
                                           DateCase{{2000, 2, 29}, "02-29-2000"},
                                           DateCase{{2107, 10, 1}, "10-01-2107"}),
                         [](const auto& param_info) {
                             std::string name = param_info.param.text;
                             // Hyphens are not allowed in test names, so 12-21-2026 becomes
                             // date_12_21_2026.
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return "date_" + name;
                         });

// A fault injected into the n-th byte of one printer print call, printed from column 10.
struct FaultCase {
    const char* name;
    std::function<void(PrintEngine&)> print_call;
    // Counted from 1, starting after the prefix of ten 'a's. Blanks, carriage returns and line
    // feeds count like other bytes.
    long failing_byte;
    PrinterCondition condition;      // what the device answers
    ErrorNumber number;              // what the engine raises for it
    std::string bytes_after_prefix;  // what reached the device after the first 10 'a's
    // Each character that reached the device counts. A line end resets the column only after its
    // line feed, so a carriage return sent alone leaves it as it was.
    int column;                      // the printer column after the failure
};

std::vector<FaultCase> fault_cases() {
    // Two traces from column 10: tab 20 needs 9 blanks up to column 19, and when the fifth fails,
    // 4 have arrived and the column is 14. The 70 masked characters fill the line to 80, so byte
    // 71 is the carriage return of the automatic line end, and its failure leaves the column at
    // 80.
    return {
        {"third_character_of_text", [](PrintEngine& e) { e.print_text("abcdef", Sep::none); }, 3,
         PrinterCondition::fault, ErrorNumber::device_fault, "ab", 12},
        {"carriage_return_of_a_line_end", [](PrintEngine& e) { e.print_text("ab", Sep::line_end); },
         3, PrinterCondition::timed_out, ErrorNumber::device_timeout, "ab", 12},
        {"line_feed_of_a_line_end", [](PrintEngine& e) { e.print_text("ab", Sep::line_end); }, 4,
         PrinterCondition::out_of_paper, ErrorNumber::out_of_paper, "ab\r", 12},
        {"line_feed_after_a_carriage_return_in_text",
         [](PrintEngine& e) { e.print_text("x\ry", Sep::none); }, 3, PrinterCondition::io_error,
         ErrorNumber::device_io_error, "x\r", 11},
        {"space_of_a_zone_separator", [](PrintEngine& e) { e.print_text("", Sep::next_zone); }, 2,
         PrinterCondition::timed_out, ErrorNumber::device_timeout, " ", 11},
        {"space_of_a_tab", [](PrintEngine& e) { e.tab_to(20); }, 5, PrinterCondition::timed_out,
         ErrorNumber::device_timeout, "    ", 14},
        {"line_end_of_the_fit_test",
         [](PrintEngine& e) { e.print_text(std::string(75, 'z'), Sep::none); }, 1,
         PrinterCondition::timed_out, ErrorNumber::device_timeout, "", 10},
        {"automatic_line_end_after_a_full_line",
         [](PrintEngine& e) { e.print_masked(std::string(70, 'z'), Sep::none); }, 71,
         PrinterCondition::timed_out, ErrorNumber::device_timeout, std::string(70, 'z'), 80},
    };
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class PrinterFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(PrinterFault, AbandonsThePrintCallAndKeepsColumn) {
    const FaultCase& tc = GetParam();
    Rig rig;
    PrintEngine& e = rig.engine;
    Channel{e, true}.at(10);
    e.select_printer();
    // Armed after the prefix was written, so that byte 1 is the first byte of the call under test.
    // The fault strikes once, and the printing further down goes through.
    rig.printer.fail_write(tc.failing_byte, tc.condition);
    try {
        tc.print_call(e);
        // FAIL returns from the test, so the checks below run only when the expected failure was
        // raised.
        FAIL() << "no failure raised";
    } catch (const RuntimeFailure& f) {
        EXPECT_EQ(f.number(), tc.number);
    }
    EXPECT_EQ(rig.printer.bytes(), a(10) + tc.bytes_after_prefix);
    EXPECT_EQ(e.printer_column(), tc.column);
    EXPECT_FALSE(e.printer_selected());

    // What comes next without an announcement goes to the screen.
    e.print_text("on screen", Sep::line_end);
    EXPECT_EQ(rig.console.row_text(1), padded("on screen"));
    EXPECT_EQ(rig.printer.bytes(), a(10) + tc.bytes_after_prefix);

    // The next printer print call continues from the kept column; a line left full by a
    // failed automatic line end is closed before anything else goes on it.
    e.select_printer();
    e.print_text("Z", Sep::line_end);
    const std::string resumed = tc.column == 80 ? "\r\nZ\r\n" : "Z\r\n";
    EXPECT_EQ(rig.printer.bytes(), a(10) + tc.bytes_after_prefix + resumed);
    EXPECT_EQ(e.printer_column(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrinterFault, ::testing::ValuesIn(fault_cases()),
                         case_name<FaultCase>);

TEST(PrinterDevice, OpenedByTheFirstByteOnly) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    EXPECT_FALSE(rig.printer.is_open());
    // Empty text and a tab to the current column send no bytes, so the device remains closed
    // although the printer is selected.
    e.print_text("", Sep::none);
    e.tab_to(1);
    EXPECT_FALSE(rig.printer.is_open());
    e.print_text("x", Sep::none);
    EXPECT_TRUE(rig.printer.is_open());
    e.print_text("y", Sep::line_end);
    EXPECT_EQ(rig.printer.open_calls(), 1);
}

// The first `times` attempts to open the printer fail with the condition, and the one after them
// succeeds.
struct OpenFaultCase {
    int times;
    PrinterCondition condition;
    ErrorNumber number;
};

// The case as a test's parameter is shown: its number and how often the open fails.
void PrintTo(const OpenFaultCase& c, std::ostream* os) {
    *os << "error " << static_cast<int>(c.number) << " after " << c.times << " opens";
}

class PrinterOpenFault : public ::testing::TestWithParam<OpenFaultCase> {};

TEST_P(PrinterOpenFault, DeviceStaysClosedAndNextByteRetries) {
    const auto [times, condition, number] = GetParam();
    Rig rig;
    PrintEngine& e = rig.engine;
    rig.printer.fail_open(times, condition);
    for (int attempt = 1; attempt <= times; ++attempt) {
        // The failure of the previous attempt dropped the selection, so the printer has to be
        // announced again each time.
        e.select_printer();
        try {
            e.print_text("AB", Sep::line_end);
            FAIL() << "no failure raised";
        } catch (const RuntimeFailure& f) {
            EXPECT_EQ(f.number(), number);
        }
        EXPECT_FALSE(rig.printer.is_open());
        EXPECT_FALSE(e.printer_selected());
        EXPECT_EQ(e.printer_column(), 0);
        // Each print call tries to open the device once and then raises the failure. It does not
        // retry by itself.
        EXPECT_EQ(rig.printer.open_calls(), attempt);
    }
    EXPECT_EQ(rig.printer.bytes(), "");
    e.select_printer();
    e.print_text("AB", Sep::line_end);
    EXPECT_TRUE(rig.printer.is_open());
    EXPECT_EQ(rig.printer.open_calls(), times + 1);
    // Text from the failed attempts is not kept back, so "AB" appears once.
    EXPECT_EQ(rig.printer.bytes(), "AB\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterOpenFault,
    ::testing::Values(
        OpenFaultCase{1, PrinterCondition::unavailable, ErrorNumber::device_unavailable},
        OpenFaultCase{3, PrinterCondition::unavailable, ErrorNumber::device_unavailable},
        OpenFaultCase{1, PrinterCondition::write_protected, ErrorNumber::permission_denied},
        OpenFaultCase{2, PrinterCondition::io_error, ErrorNumber::device_io_error}));

TEST(PrinterDevice, FailureFromElsewhereAbandonsThePrintCall) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    e.print_text("abc", Sep::none);
    // For a failure raised outside the engine: the printer is given up without a line end, and
    // column 3 is kept because the paper still holds "abc".
    e.abandon_print_call();
    EXPECT_FALSE(e.printer_selected());
    EXPECT_EQ(e.printer_column(), 3);
    e.print_text("s", Sep::none);
    EXPECT_EQ(rig.printer.bytes(), "abc");
    EXPECT_EQ(rig.console.row_text(1), padded("s"));
}

TEST(PrinterDevice, ClosedAtTheEndAndOpenedAgainByTheNextByte) {
    Rig rig;
    PrintEngine& e = rig.engine;
    e.select_printer();
    e.print_text("a", Sep::line_end);
    e.close_printer();
    EXPECT_FALSE(rig.printer.is_open());
    EXPECT_EQ(rig.printer.close_calls(), 1);
    // Closing a printer that is already closed does nothing, so the count of close calls stays at
    // 1.
    e.close_printer();
    EXPECT_EQ(rig.printer.close_calls(), 1);
    e.select_printer();
    e.print_text("b", Sep::line_end);
    EXPECT_TRUE(rig.printer.is_open());
    EXPECT_EQ(rig.printer.bytes(), "a\r\nb\r\n");
}

}  // namespace
