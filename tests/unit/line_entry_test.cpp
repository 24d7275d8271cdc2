/*
 * Drives line_entry with scripted keys and checks the text it returns, the cells it leaves and the
 * cursor it showed. The script is queued before the call, because the entry reads keys until Enter
 * returns the text, or until a break, the end of input or a terminate event throws ProgramEnd. Two
 * views are examined: last_frame is the screen as drawn for the last key wait, and session.console
 * is the live state after the call. The tests at the end use key_poll and wait_key without an
 * entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/keyboard.hpp"
#include "control/line_entry.hpp"
#include "control/session.hpp"
#include "sim/no_files.hpp"
#include "sim/sim_clock.hpp"
#include "sim/sim_printer.hpp"
#include "sim/sim_process.hpp"
#include "sim/sim_terminal.hpp"

using namespace acctstmt;

namespace {

// A complete simulated machine for one run. Members are built in the order of declaration, so the
// simulated devices must stand before platform, which is built from them, and platform before
// session.
struct Rig {
    sim::NoFiles files;
    sim::SimPrinter printer;
    sim::SimTerminal terminal;
    sim::SimClock clock;
    sim::SimProcess process;
    Platform platform{files, printer, terminal, clock, process};
    Session session{platform};

    Rig() { session.console.set_colour(2, 0); }

    // Row `row` from column `col`, `length` characters.
    std::string screen(int row, int col, int length) const {
        // Console columns count from 1, the string from 0. A length past the end of the row is cut
        // short by substr, while column 0 would turn into a huge index and throw.
        return session.console.row_text(row).substr(static_cast<std::size_t>(col - 1),
                                                    static_cast<std::size_t>(length));
    }
};

// A type of its own, so that + can join scripts and a case reads as its keys in the order they are
// pressed.
struct Keys {
    std::vector<Key> list;
};

// The left side is taken by value and that copy grows, so shared constants such as home stay
// unchanged.
Keys operator+(Keys a, const Keys& b) {
    a.list.insert(a.list.end(), b.list.begin(), b.list.end());
    return a;
}

Keys text(std::string_view s) {
    Keys k;
    // The cast to an unsigned byte keeps the value of characters such as 0x82 where char is
    // signed.
    for (char c : s) k.list.push_back(char_key(static_cast<std::uint8_t>(c)));
    return k;
}
Keys chr(int code) { return Keys{{char_key(static_cast<std::uint8_t>(code))}}; }
// Keeps the low five bits, as Ctrl does with a letter: 'R' is 0x52 and gives 0x12, 'H' gives 8.
// Upper and lower case give the same code.
Keys ctrl(char letter) { return chr(letter & 0x1F); }
Keys ext(std::uint8_t scan_code) { return Keys{{extended_key(scan_code)}}; }
Keys times(int n, const Keys& k) {
    Keys all;
    for (int i = 0; i < n; ++i) all = all + k;
    return all;
}

// bs is the same key as ctrl('H') and tab the same as ctrl('I'). Others are distinct keys with one
// effect, such as home and ctrl('K'), and the cases check that the entry treats them alike.
const Keys left = ext(scan::left), right = ext(scan::right), home = ext(scan::home),
           end = ext(scan::end), ins = ext(scan::insert), del = ext(scan::del), bs = chr(8),
           esc = chr(27), tab = chr(9), enter = chr(13), word_left = ext(scan::ctrl_left),
           word_right = ext(scan::ctrl_right), ctrl_end = ext(scan::ctrl_end);

// Adds to the end of the terminal's queue, so a second entry on the same rig can be scripted once
// the first has used up its keys.
void script(sim::SimTerminal& t, const Keys& keys) {
    for (Key k : keys.list) t.push_key(k);
}

// High enough that the longest entry does not scroll: 255 characters from row 5, column 18 end on
// row 8, so index 0 stays in the cell where it began.
constexpr int start_row = 5;
constexpr int start_col = 18;

// Where the screen cursor shows index `index` of an entry of `length` characters begun at
// (row, col): after written text, a text that ends a row leaves the cursor waiting in
// column 80.
std::pair<int, int> cursor_cell(int row, int col, int index, int length) {
    // Counts cells from 0 over rows of 80: index 3 of an entry at row 5, column 18 is 320 + 17 + 3
    // = 340, which is row 5, column 21.
    int linear = (row - 1) * 80 + (col - 1) + index;
    // Ten characters from row 5, column 71 give 320 + 70 + 10 = 400, which would be row 6, column
    // 1; one step back makes it row 5, column 80. An empty entry is left out, since it has written
    // nothing that could leave the cursor waiting.
    if (index == length && length > 0 && linear % 80 == 0) --linear;
    return {linear / 80 + 1, linear % 80 + 1};
}

struct EditCase {
    const char* name;
    Keys keys;  // Enter is added
    std::string text;
    int index;  // the cursor index when Enter is pressed
    unsigned long bells;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LineEntryEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEntryEdits, TextIndexAndBells) {
    const EditCase& c = GetParam();
    Rig rig;
    rig.session.console.set_cursor(start_row, start_col);
    // The script must finish with Enter, because running out of keys counts as the end of input
    // and throws.
    script(rig.terminal, c.keys + enter);
    const std::string result = line_entry(rig.session);
    EXPECT_EQ(result, c.text);
    // Stops the test before the dereference below if no frame was ever drawn.
    ASSERT_TRUE(rig.terminal.last_frame().has_value());
    const Console& frame = *rig.terminal.last_frame();  // as shown while Enter was awaited
    const auto [row, col] =
        cursor_cell(start_row, start_col, c.index, static_cast<int>(c.text.size()));
    EXPECT_EQ(frame.row(), row);
    EXPECT_EQ(frame.col(), col);
    EXPECT_EQ(rig.session.console.bell_count(), c.bells);
    // What the entry shows is its text.
    for (std::size_t i = 0; i < result.size(); ++i) {
        // The column 80 rule of cursor_cell is not applied here: it concerns the waiting cursor,
        // while a character's cell follows from its index alone.
        const int linear = (start_row - 1) * 80 + (start_col - 1) + static_cast<int>(i);
        EXPECT_EQ(rig.session.console.cell(linear / 80 + 1, linear % 80 + 1).ch,
                  static_cast<std::uint8_t>(result[i]))
            << "index " << i;
    }
    // A leftover key would mean that the entry returned before it reached the Enter at the end.
    EXPECT_EQ(rig.terminal.keys_left(), 0u);
}

// Exactly the greatest length an entry accepts, so one more character is refused.
const std::string a255(255, 'a');

// In left_ends_insert the index goes from 4 to 2, Ins turns insert mode on, and the next Left both
// moves to 1 and turns it off, so Z replaces b: aZcd, index 2. A tab at 7 needs one blank to reach
// 8, so the Z after it leaves the index at 9. A tab at 250 aims for 256, but five blanks reach the
// limit and the refused sixth rings once. Ctrl-J neither moves nor types; it just ends insert
// mode. The last groups separate keys that ring once per press from keys ignored in silence.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEntryEdits,
    ::testing::Values(
        EditCase{"typed_as_is", text(" Smith, j "), " Smith, j ", 10, 0},
        EditCase{"empty", Keys{}, "", 0, 0},
        EditCase{"overwrite_replaces", text("abc") + home + text("X"), "Xbc", 1, 0},
        EditCase{"insert_inserts", text("abc") + home + ins + text("X"), "Xabc", 1, 0},
        EditCase{"ctrl_r_is_ins", text("abc") + home + ctrl('R') + text("X"), "Xabc", 1, 0},
        EditCase{"ins_twice_overwrites", text("abc") + home + ins + ins + text("X"), "Xbc", 1, 0},
        // Starred keys switch insert mode off before they act.
        EditCase{"left_ends_insert", text("abcd") + left + left + ins + left + text("Z"), "aZcd", 2,
                 0},
        EditCase{"right_ends_insert", text("abcd") + left + left + ins + right + text("Z"), "abcZ",
                 4, 0},
        EditCase{"home_ends_insert", text("abcd") + left + ins + home + text("Z"), "Zbcd", 1, 0},
        EditCase{"ctrl_j_ends_insert", text("abcd") + left + left + ins + ctrl('J') + text("Z"),
                 "abZd", 3, 0},
        EditCase{"word_left_ends_insert", text("ab cd") + ins + word_left + text("Z"), "ab Zd", 4,
                 0},
        EditCase{"word_right_ends_insert", text("ab cd") + home + ins + word_right + text("Z"),
                 "ab Zd", 4, 0},
        EditCase{"esc_ends_insert", text("abcd") + ins + esc + text("xy") + home + text("Z"), "Zy",
                 1, 0},
        EditCase{"ctrl_end_ends_insert",
                 text("abcd") + home + ins + ctrl_end + text("xy") + home + text("Z"), "Zy", 1, 0},
        // Keys without a star leave insert mode as it is.
        EditCase{"del_keeps_insert", text("abcd") + left + left + ins + del + text("Z"), "abZd", 3,
                 0},
        EditCase{"backspace_keeps_insert", text("abcd") + left + left + ins + bs + text("Z"),
                 "aZcd", 2, 0},
        EditCase{"tab_keeps_insert", text("ab") + home + ins + tab + text("Z"), "        Zab", 9,
                 0},
        EditCase{"beep_keeps_insert", text("ab") + home + ins + ext(scan::up) + text("Z"), "Zab", 1,
                 1},
        // Backspace.
        EditCase{"backspace_left_of_index", text("abc") + bs, "ab", 2, 0},
        EditCase{"backspace_mid", text("abc") + left + bs, "ac", 1, 0},
        EditCase{"backspace_at_0_deletes_at_index", text("abc") + home + bs, "bc", 0, 0},
        EditCase{"backspace_on_empty", bs + bs, "", 0, 0},
        EditCase{"ctrl_h_is_backspace", text("abc") + ctrl('H'), "ab", 2, 0},
        // Del.
        EditCase{"del_at_index", text("abc") + home + del, "bc", 0, 0},
        EditCase{"del_at_end_nothing", text("abc") + del, "abc", 3, 0},
        // Left, Right, Home, End and their control keys.
        EditCase{"left_at_0_nothing", text("abc") + home + left + text("Z"), "Zbc", 1, 0},
        EditCase{"ctrl_bracket_is_left", text("abc") + chr(29) + text("Z"), "abZ", 3, 0},
        EditCase{"right_moves", text("abc") + home + right + text("Z"), "aZc", 2, 0},
        EditCase{"right_at_end_adds_blank", text("X") + right, "X ", 2, 0},
        EditCase{"ctrl_backslash_is_right", text("X") + chr(28) + chr(28), "X  ", 3, 0},
        EditCase{"ctrl_k_is_home", text("abc") + ctrl('K') + text("Z"), "Zbc", 1, 0},
        EditCase{"ctrl_n_is_end", text("abc") + home + ctrl('N') + text("Z"), "abcZ", 4, 0},
        EditCase{"enter_takes_all_wherever_index", text("abcdef") + home + right, "abcdef", 1, 0},
        // Word moves: a word is A-Z, a-z, 0-9.
        EditCase{"word_left_from_end", text("foo bar, baz") + word_left, "foo bar, baz", 9, 0},
        EditCase{"word_left_over_punctuation", text("foo bar, baz") + word_left + word_left,
                 "foo bar, baz", 4, 0},
        EditCase{"word_left_to_0", text("foo bar, baz") + times(4, word_left), "foo bar, baz", 0,
                 0},
        EditCase{"word_left_inside_word", text("hello world") + left + left + word_left,
                 "hello world", 6, 0},
        EditCase{"word_left_trailing_blanks", text("ab  ") + word_left, "ab  ", 0, 0},
        EditCase{"ctrl_b_is_word_left", text("ab cd") + ctrl('B'), "ab cd", 3, 0},
        EditCase{"word_right_to_next_word", text("foo, bar") + home + word_right, "foo, bar", 5, 0},
        EditCase{"word_right_to_end", text("foo, bar") + home + word_right + word_right, "foo, bar",
                 8, 0},
        EditCase{"word_right_at_end_nothing", text("foo") + word_right, "foo", 3, 0},
        EditCase{"word_right_from_blank", text("  x") + home + word_right, "  x", 2, 0},
        EditCase{"ctrl_f_is_word_right", text("ab cd") + home + ctrl('F'), "ab cd", 3, 0},
        EditCase{"underscore_is_not_word", text("a_b") + home + word_right, "a_b", 2, 0},
        EditCase{"pc_letters_are_not_word",
                 text("ab\x82"
                      "cd") +
                     home + word_right,
                 "ab\x82"
                 "cd",
                 3, 0},
        EditCase{"digits_are_word", text("a1b2 c") + home + word_right, "a1b2 c", 5, 0},
        // Deleting to the end and the whole text.
        EditCase{"ctrl_end_deletes_rest", text("abcdef") + home + right + right + ctrl_end, "ab", 2,
                 0},
        EditCase{"ctrl_e_is_ctrl_end", text("abcdef") + left + ctrl('E'), "abcde", 5, 0},
        EditCase{"esc_deletes_all", text("abc") + left + esc + text("xy"), "xy", 2, 0},
        EditCase{"ctrl_u_is_esc", text("abc") + ctrl('U'), "", 0, 0},
        // Tab: blanks up to the next multiple of 8.
        EditCase{"tab_from_0", tab, "        ", 8, 0},
        EditCase{"tab_from_3", text("abc") + tab, "abc     ", 8, 0},
        EditCase{"tab_from_8", text("abcdefgh") + tab, std::string("abcdefgh") + "        ", 16, 0},
        EditCase{"tab_from_7", text("abcdefg") + tab + text("Z"), "abcdefg Z", 9, 0},
        EditCase{"ctrl_i_is_tab", text("a") + ctrl('I'), "a       ", 8, 0},
        EditCase{"tab_overwrites", text("abcdefghij") + home + right + tab,
                 "a" + std::string(7, ' ') + "ij", 8, 0},
        // The 255-character limit.
        EditCase{"limit_refuses_with_beep", text(a255) + text("bc"), a255, 255, 2},
        EditCase{"limit_right_refused", text(a255) + right, a255, 255, 1},
        EditCase{"limit_tab_partly", text(std::string(250, 'a')) + tab,
                 std::string(250, 'a') + "     ", 255, 1},
        EditCase{"limit_overwrite_allowed", text(a255) + home + text("b"),
                 "b" + std::string(254, 'a'), 1, 0},
        EditCase{"limit_insert_refused", text(a255) + home + ins + text("b"), a255, 0, 1},
        // Control keys that are typed as characters.
        EditCase{"ctrl_chars_typed",
                 ctrl('A') + ctrl('D') + ctrl('O') + ctrl('P') + ctrl('Q') + ctrl('S'),
                 "\x01\x04\x0f\x10\x11\x13", 6, 0},
        EditCase{"ctrl_v_to_z_typed", ctrl('V') + ctrl('W') + ctrl('X') + ctrl('Y') + ctrl('Z'),
                 "\x16\x17\x18\x19\x1a", 5, 0},
        EditCase{"high_bytes_typed", chr(0x82) + chr(0xFF) + chr(0x7F), "\x82\xff\x7f", 3, 0},
        // Keys that only beep.
        EditCase{"beep_keys",
                 text("ab") + ext(scan::up) + ext(scan::down) + ext(scan::page_up) +
                     ext(scan::page_down) + ext(scan::ctrl_home) + ext(scan::ctrl_page_down) +
                     ctrl('G') + ctrl('L') + chr(30) + chr(31) + chr(0),
                 "ab", 2, 11},
        EditCase{"beep_alt_and_shifted_fkeys",
                 text("ab") + ext(0x1E) + ext(0x32) + ext(scan::shift_f1) + ext(scan::ctrl_f1 + 9) +
                     ext(scan::alt_f1) + ext(scan::shift_f11) + ext(scan::alt_f11 + 1),
                 "ab", 2, 7},
        // Keys that do nothing at all.
        EditCase{"nothing_keys",
                 text("ab") + left + ext(scan::f1) + ext(scan::f10) + ext(scan::f11) +
                     ext(scan::f12) + ext(scan::ctrl_up) + ext(scan::ctrl_down) +
                     ext(scan::ctrl_insert) + ext(scan::unknown) + ctrl('J'),
                 "ab", 1, 0}),
    [](const ::testing::TestParamInfo<EditCase>& param_info) {
        // GoogleTest checks these names when it registers the tests: a duplicate within the table,
        // or a character other than a letter, digit or underscore, aborts the run.
        return std::string(param_info.param.name);
    });

// --- The screen ---------------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    Keys keys;         // Enter is added
    // Thirty characters: the 16 of the prompt and the 14 cells after it, so the trailing blanks
    // count.
    std::string row5;  // row 5 from column 2 after the entry
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class LineEntryScreen : public ::testing::TestWithParam<ScreenCase> {};

// The prompt and an older, longer text on the row: the entry types over it and blanks only
// what its own text covered.
TEST_P(LineEntryScreen, KeepsWhatItDidNotCover) {
    const ScreenCase& c = GetParam();
    Rig rig;
    rig.session.console.set_cursor(5, 2);
    rig.session.console.write("ENTER LASTNAME :OLDTEXTLONG");
    // Writing left the cursor behind the old text. The entry begins wherever the cursor stands, so
    // it has to go back to column 18, the cell after the prompt.
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, c.keys + enter);
    (void)line_entry(rig.session);
    EXPECT_EQ(rig.screen(5, 2, 30), c.row5);
}

// In del_redraws_and_blanks, ABCD covers OLDT; after Home and Del, BCD is drawn one cell further
// left and the fourth cell is blanked, with EXTLONG left from the old text. esc_then_shorter shows
// that blanked cells do not get their old contents back: two blanks stand between Z and TEXTLONG.
// The last literal is split after \x01, because the D that follows would count as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEntryScreen,
    ::testing::Values(
        ScreenCase{"typed_over", text("AB"), "ENTER LASTNAME :ABDTEXTLONG   "},
        ScreenCase{"nothing_typed", Keys{}, "ENTER LASTNAME :OLDTEXTLONG   "},
        ScreenCase{"backspace_blanks_vacated_cell", text("AB") + bs,
                   "ENTER LASTNAME :A DTEXTLONG   "},
        ScreenCase{"del_redraws_and_blanks", text("ABCD") + home + del,
                   "ENTER LASTNAME :BCD EXTLONG   "},
        ScreenCase{"esc_blanks_its_text", text("ABC") + esc, "ENTER LASTNAME :   TEXTLONG   "},
        ScreenCase{"esc_then_shorter", text("ABC") + esc + text("Z"),
                   "ENTER LASTNAME :Z  TEXTLONG   "},
        ScreenCase{"ctrl_end_blanks_rest", text("ABCDE") + home + right + ctrl_end,
                   "ENTER LASTNAME :A    XTLONG   "},
        ScreenCase{"insert_pushes_right", text("ABC") + home + ins + text("Z"),
                   "ENTER LASTNAME :ZABCEXTLONG   "},
        ScreenCase{"longer_than_old", text("0123456789ABCD"), "ENTER LASTNAME :0123456789ABCD"},
        ScreenCase{"control_char_shown_as_byte", text("A") + ctrl('A'),
                   "ENTER LASTNAME :A\x01"
                   "DTEXTLONG   "}),
    [](const ::testing::TestParamInfo<ScreenCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The plain tests reuse the fixture's name without a clash, because the table's cases run under
// the suite name Keys/LineEntryScreen.
TEST(LineEntryScreen, TextKeepsTheColourPairInForce) {
    Rig rig;
    // Differs from the pair that Rig sets, so text drawn in the starting colour would fail the
    // checks.
    rig.session.console.set_colour(10, 0);
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, text("AB") + enter);
    (void)line_entry(rig.session);
    EXPECT_EQ(rig.session.console.cell(5, 18).fg, 10);
    EXPECT_EQ(rig.session.console.cell(5, 19).fg, 10);
}

// Where the text, the cursor and the line end go when an entry reaches column 80; the line
// end is written from the row that holds the cursor.
TEST(LineEntryScreen, TextAndCursorAcrossColumn80) {
    struct Shown {
        int row, col;
        std::string text;
    };
    // From column 75, six digits fill the row and four go on row 6, which puts the cursor in
    // column 5. After Home the cursor is on row 5 again, so the line end leads to row 6 although
    // the text reaches that row too. From column 71 the text ends exactly in column 80; the cursor
    // waits there and the line end goes to row 6, not 7.
    const struct {
        const char* name;
        int start_col;  // on row 5
        // Includes the Enter, unlike the scripts in the case tables.
        Keys keys;
        std::vector<Shown> shown;
        int cursor_row, cursor_col;  // in the last frame
        int after_row;               // of the console, at column 1
    } cases[] = {
        {"wraps at column 80",
         75,
         text("0123456789") + enter,
         {{5, 75, "012345"}, {6, 1, "6789 "}},
         6,
         5,
         7},
        {"the cursor follows the index back", 75, text("0123456789") + home + enter, {}, 5, 75, 6},
        {"text that ends a row leaves no empty row",
         71,
         text("0123456789") + enter,
         {{5, 71, "0123456789"}},
         5,
         80,
         6},
    };
    for (const auto& c : cases) {
        // Puts the case's name into failure messages, which would otherwise give the same line for
        // each case.
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.session.console.set_cursor(5, c.start_col);
        script(rig.terminal, c.keys);
        EXPECT_EQ(line_entry(rig.session), "0123456789");
        for (const Shown& s : c.shown)
            EXPECT_EQ(rig.screen(s.row, s.col, static_cast<int>(s.text.size())), s.text);
        EXPECT_EQ(rig.terminal.last_frame()->row(), c.cursor_row);
        EXPECT_EQ(rig.terminal.last_frame()->col(), c.cursor_col);
        EXPECT_EQ(rig.session.console.row(), c.after_row);
        EXPECT_EQ(rig.session.console.col(), 1);
    }
}

TEST(LineEntryScreen, DeletingAcrossTheWrapBlanksTheNextRow) {
    Rig rig;
    rig.session.console.set_cursor(6, 1);
    rig.session.console.write("under");
    rig.session.console.set_cursor(5, 78);
    // ABC fills columns 78 to 80 and DEF covers "und" on row 6. Deleting from the start has to
    // follow the wrap and blank both pieces, yet leave "er", which the entry never covered.
    script(rig.terminal, text("ABCDEF") + home + ctrl_end + enter);
    EXPECT_EQ(line_entry(rig.session), "");
    EXPECT_EQ(rig.screen(5, 78, 3), "   ");
    EXPECT_EQ(rig.screen(6, 1, 5), "   er");
}

TEST(LineEntryScreen, ScrollsAtTheEndOfRow24AndTheStartMovesUp) {
    Rig rig;
    // Row 25 gets text to show that the scroll leaves it alone.
    rig.session.console.set_cursor(25, 1);
    rig.session.console.write("FIXED");
    rig.session.console.set_cursor(24, 60);
    rig.session.console.write("PROMPT:");
    // 20 characters from column 67 of row 24: 14 on it, 6 on the next row.
    script(rig.terminal, text("abcdefghijklmnopqrst") + home + text("X") + enter);
    // The wrap comes at the bottom of the scrolling rows, so the prompt and the first 14
    // characters move up to row 23. The entry has to move its remembered start with them, or Home
    // and X would write into row 24.
    EXPECT_EQ(line_entry(rig.session), "Xbcdefghijklmnopqrst");
    EXPECT_EQ(rig.screen(23, 60, 21), "PROMPT:Xbcdefghijklmn");
    EXPECT_EQ(rig.screen(24, 1, 7), "opqrst ");
    EXPECT_EQ(rig.screen(25, 1, 5), "FIXED");
    // Home went to the start where it now stands: the cursor was on row 23.
    EXPECT_EQ(rig.terminal.last_frame()->row(), 23);
    EXPECT_EQ(rig.terminal.last_frame()->col(), 68);
    // The line end is written from row 23, where the cursor stood, so it leads to row 24 and
    // causes no second scroll.
    EXPECT_EQ(rig.session.console.row(), 24);
}

TEST(LineEntryScreen, BeginningAfterAFullRow24) {
    Rig rig;
    rig.session.console.set_cursor(24, 1);
    // Eighty characters leave the cursor waiting in column 80, so the scroll is still to come when
    // the entry begins.
    rig.session.console.write(std::string(80, '='));
    script(rig.terminal, text("ab") + enter);
    EXPECT_EQ(line_entry(rig.session), "ab");
    const Console& frame = *rig.terminal.last_frame();
    EXPECT_EQ(frame.row_text(23), std::string(80, '='));
    // The blank in the third cell shows that the row is new; in the old row it would be an equals
    // sign.
    EXPECT_EQ(frame.row_text(24).substr(0, 3), "ab ");
}

// --- Modes, the function-key line, drawing ------------------------------------------------

TEST(LineEntryCursor, ShapeFollowsInsertModeAndIsHiddenAfterwards) {
    Rig rig;
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, text("a") + ins + enter);
    (void)line_entry(rig.session);
    EXPECT_TRUE(rig.terminal.last_frame()->cursor_visible());
    EXPECT_EQ(rig.terminal.last_frame()->cursor_shape(), CursorShape::half_block);
    // This reads the live console, not the frame: the cursor is on while a key is awaited and off
    // once the entry has returned.
    EXPECT_FALSE(rig.session.console.cursor_visible());

    // A new rig, so that no cursor shape is carried over from the first entry.
    Rig overwrite;
    overwrite.session.console.set_cursor(5, 18);
    script(overwrite.terminal, text("a") + enter);
    (void)line_entry(overwrite.session);
    EXPECT_TRUE(overwrite.terminal.last_frame()->cursor_visible());
    EXPECT_EQ(overwrite.terminal.last_frame()->cursor_shape(), CursorShape::underline);
}

// Insert mode as the cursor shows it while Enter is awaited.
struct ModeCase {
    const char* name;
    Keys keys;
    bool insert;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class LineEntryInsertMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LineEntryInsertMode, AfterTheKeys) {
    const ModeCase& c = GetParam();
    Rig rig;
    rig.session.console.set_cursor(5, 18);
    // Left puts the index at 2 of 3, with text on both sides for the tested keys to move over or
    // delete. It has to come before Ins, since Left itself ends insert mode.
    script(rig.terminal, text("abc") + left + c.keys + enter);
    (void)line_entry(rig.session);
    EXPECT_EQ(rig.terminal.last_frame()->cursor_shape(),
              c.insert ? CursorShape::half_block : CursorShape::underline);
}

// Keys that move the index, and those that delete to the end or the whole text, end insert mode.
// Typing, Del, Backspace and Tab keep it, and so do a key that beeps, a key that does nothing and
// Ctrl-T. Two presses of Ins cancel out.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEntryInsertMode,
    ::testing::Values(
        ModeCase{"begins_off", Keys{}, false}, ModeCase{"ins_on", ins, true},
        ModeCase{"ctrl_r_on", ctrl('R'), true}, ModeCase{"ins_twice_off", ins + ins, false},
        ModeCase{"typing_keeps", ins + text("x"), true}, ModeCase{"del_keeps", ins + del, true},
        ModeCase{"backspace_keeps", ins + bs, true}, ModeCase{"tab_keeps", ins + tab, true},
        ModeCase{"beep_keeps", ins + ext(scan::down), true},
        ModeCase{"f1_keeps", ins + ext(scan::f1), true},
        ModeCase{"ctrl_t_keeps", ins + ctrl('T'), true}, ModeCase{"left_ends", ins + left, false},
        ModeCase{"right_ends", ins + right, false}, ModeCase{"home_ends", ins + home, false},
        ModeCase{"end_ends", ins + end, false}, ModeCase{"ctrl_n_ends", ins + ctrl('N'), false},
        ModeCase{"word_left_ends", ins + word_left, false},
        ModeCase{"word_right_ends", ins + word_right, false},
        ModeCase{"ctrl_end_ends", ins + ctrl_end, false}, ModeCase{"esc_ends", ins + esc, false},
        ModeCase{"ctrl_j_ends", ins + ctrl('J'), false}),
    [](const ::testing::TestParamInfo<ModeCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(LineEntryKeys, CtrlTSwitchesTheFunctionKeyLine) {
    Rig rig;
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, text("a") + ctrl('T') + enter);
    EXPECT_EQ(line_entry(rig.session), "a");
    // The switch belongs to the console and outlives the entry, so the Ctrl-T of the second entry
    // turns the line off again.
    EXPECT_TRUE(rig.session.console.function_key_line());
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, ctrl('T') + enter);
    EXPECT_EQ(line_entry(rig.session), "");
    EXPECT_FALSE(rig.session.console.function_key_line());
    EXPECT_EQ(rig.session.console.bell_count(), 0u);
}

TEST(LineEntryKeys, ScreenIsDrawnBeforeEveryKeyWait) {
    Rig rig;
    rig.session.console.set_cursor(5, 18);
    script(rig.terminal, text("abc") + left + enter);
    (void)line_entry(rig.session);
    // Three letters, Left and Enter make five waits. Fewer presents than waits would mean that a
    // key was awaited on an outdated screen.
    EXPECT_EQ(rig.terminal.waits, 5);
    EXPECT_EQ(rig.terminal.presents, 5);
}

// --- The ways out other than Enter ----------------------------------------------------------

struct EndCase {
    const char* name;
    Keys keys;
    // If this is false and keys holds no break key, the script simply runs out, which the terminal
    // reports as the end of input.
    bool terminate;    // the process is asked to end instead of a last key
    std::string row5;  // from column 2
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class LineEntryEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(LineEntryEnds, EndTheProgramWithStatus0) {
    const EndCase& c = GetParam();
    Rig rig;
    rig.session.console.set_cursor(5, 2);
    rig.session.console.write("ENTER LASTNAME :");
    script(rig.terminal, c.keys);
    if (c.terminate) rig.terminal.push_terminate();
    // Caught by hand and not with EXPECT_THROW so that the status can be read. The rig lives
    // outside the block, so its screen and terminal can be examined afterwards.
    try {
        (void)line_entry(rig.session);
        FAIL() << "the entry returned";
    } catch (const ProgramEnd& ended) {
        EXPECT_EQ(ended.status, ConsoleStatus::ended);
    }
    EXPECT_EQ(rig.screen(5, 2, static_cast<int>(c.row5.size())), c.row5);
    // One restore is required and more are allowed.
    EXPECT_GE(rig.terminal.restores, 1);
    EXPECT_FALSE(rig.session.console.cursor_visible());
}

// A break writes *Break* after the whole text, wherever the index is: SMITH with the index at 1
// still shows SMITH*Break*. Ctrl-C arrives as a character and Ctrl-Break as an extended key, with
// the same outcome. For the end of input and terminate, the blanks after SMI check that no such
// report was written.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEntryEnds,
    ::testing::Values(EndCase{"ctrl_c", text("SMI") + ctrl('C'), false,
                              "ENTER LASTNAME :SMI*Break*"},
                      EndCase{"ctrl_c_index_inside", text("SMITH") + home + right + ctrl('C'),
                              false, "ENTER LASTNAME :SMITH*Break*"},
                      EndCase{"ctrl_break", text("SMI") + ext(scan::ctrl_break), false,
                              "ENTER LASTNAME :SMI*Break*"},
                      EndCase{"end_of_input", text("SMI"), false, "ENTER LASTNAME :SMI       "},
                      EndCase{"terminate", text("SMI"), true, "ENTER LASTNAME :SMI       "}),
    [](const ::testing::TestParamInfo<EndCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(LineEntryEnds, BreakIsReportedAfterAllTheTextAcrossTheWrap) {
    Rig rig;
    rig.session.console.set_cursor(5, 75);
    // Home puts the cursor at row 5, column 75, while the text ends on row 6 after four digits.
    // The report has to start at the end of the text, row 6, column 5, and not at the cursor.
    script(rig.terminal, text("0123456789") + home + ctrl('C'));
    EXPECT_THROW((void)line_entry(rig.session), ProgramEnd);
    EXPECT_EQ(rig.screen(6, 1, 11), "6789*Break*");
    // The break stays recorded in the session after the exception has left the entry.
    EXPECT_TRUE(rig.session.trap.break_pending());
}

// --- The keyboard outside the entry ---------------------------------------------------------

TEST(Keyboard, PollReturnsTypedAheadKeysThenNone) {
    Rig rig;
    // The pause stands for a moment without a key. It has to be scripted, because an empty queue
    // means the end of input and would throw.
    rig.terminal.push_text("Y").push_pause().push_extended(scan::f1);
    EXPECT_EQ(key_poll(rig.session), std::optional<Key>(char_key('Y')));
    EXPECT_EQ(key_poll(rig.session), std::nullopt);
    EXPECT_EQ(key_poll(rig.session), std::optional<Key>(extended_key(scan::f1)));
    // Three polls, three lazy presents: the poll that found nothing counts as well.
    EXPECT_EQ(rig.terminal.lazy_presents, 3);
}

TEST(Keyboard, WaitSkipsThePauseAndDrawsFirst) {
    Rig rig;
    // The pause that makes a poll return nothing must not end a wait, which goes on to the N.
    rig.terminal.push_pause().push_text("N");
    rig.session.console.write("Q");
    EXPECT_EQ(wait_key(rig.session), char_key('N'));
    EXPECT_EQ(rig.terminal.last_frame()->cell(1, 1).ch, 'Q');
}

TEST(Keyboard, EndOfInputEndsTheProgram) {
    for (bool poll : {true, false}) {
        // Nothing is pushed, so the first read already meets the end of input.
        Rig rig;
        try {
            if (poll)
                (void)key_poll(rig.session);
            else
                (void)wait_key(rig.session);
            // ADD_FAILURE records the failure and goes on, so the restore count is still checked;
            // FAIL would leave the test.
            ADD_FAILURE() << "returned";
        } catch (const ProgramEnd& ended) {
            EXPECT_EQ(ended.status, ConsoleStatus::ended);
        }
        EXPECT_EQ(rig.terminal.restores, 1);
    }
}

}  // namespace
