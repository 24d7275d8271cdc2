#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/failure.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/frame.hpp"

using namespace acctstmt;

TEST(Console, FullRowWaitsInColumn80AndLineEndMovesOnce) {
    Console c;
    c.set_cursor(3, 1);
    c.write(std::string(80, '='));
    EXPECT_EQ(c.row(), 3);
    EXPECT_EQ(c.col(), 80);
    EXPECT_TRUE(c.wrap_pending());
    EXPECT_EQ(c.channel_column(), 80);
    c.line_end();
    EXPECT_EQ(c.row(), 4);
    EXPECT_EQ(c.col(), 1);
    EXPECT_EQ(c.row_text(4), std::string(80, ' '));
}

// The cursor shows where the next character goes: after a full row, the next row's first cell.
TEST(Console, CursorShowsAtTheNextRowWhileAFullRowWaits) {
    const struct {
        int row, col, length;
        int shown_row, shown_col;
    } cases[] = {
        {5, 18, 62, 5, 80},   // one short of the end
        {5, 18, 63, 6, 1},    // ends at column 80
        {24, 1, 80, 25, 1},   // the last scrolling row
        {25, 1, 80, 25, 80},  // nothing below the last row
    };
    for (const auto& c : cases) {
        Console con;
        con.set_cursor(c.row, c.col);
        con.write(std::string(static_cast<std::size_t>(c.length), 'x'));
        EXPECT_EQ(con.cursor_row(), c.shown_row) << c.row << "," << c.length;
        EXPECT_EQ(con.cursor_col(), c.shown_col) << c.row << "," << c.length;
    }
}

TEST(Console, NextCharacterAfterFullRowGoesToNextRow) {
    Console c;
    c.set_cursor(1, 79);
    c.write("abc");
    EXPECT_EQ(c.row_text(1).substr(78), "ab");
    EXPECT_EQ(c.cell(2, 1).ch, 'c');
    EXPECT_EQ(c.row(), 2);
    EXPECT_EQ(c.col(), 2);
}

TEST(Console, ScrollKeepsRow25AndBlanksInCurrentPair) {
    Console c;
    c.set_cursor(25, 1);
    c.write("FIXED");
    c.set_cursor(1, 1);
    c.write("lost");
    c.set_cursor(2, 1);
    c.write("kept");
    c.set_colour(2, 0);
    c.set_cursor(24, 1);
    c.write("bottom");
    c.line_end();
    EXPECT_EQ(c.row(), 24);
    EXPECT_EQ(c.row_text(1).substr(0, 4), "kept");
    EXPECT_EQ(c.row_text(23).substr(0, 6), "bottom");
    EXPECT_EQ(c.row_text(24), std::string(80, ' '));
    EXPECT_EQ(c.cell(24, 1).fg, 2);
    EXPECT_EQ(c.row_text(25).substr(0, 5), "FIXED");
}

TEST(Console, FullLastViewportRowScrollsOnlyWithTheNextCharacter) {
    Console c;
    c.set_cursor(24, 1);
    c.write(std::string(80, 'x'));
    EXPECT_EQ(c.row_text(24), std::string(80, 'x'));
    c.put_char('y');
    EXPECT_EQ(c.row_text(23), std::string(80, 'x'));
    EXPECT_EQ(c.cell(24, 1).ch, 'y');
}

TEST(Console, ClearUsesCurrentPairAndHomesCursor) {
    Console c;
    c.set_colour(2, 0);
    c.set_cursor(10, 10);
    c.write("x");
    c.clear();
    EXPECT_EQ(c.row(), 1);
    EXPECT_EQ(c.col(), 1);
    EXPECT_EQ(c.cell(10, 10), (Cell{' ', 2, 0}));
    EXPECT_EQ(c.cell(25, 1), (Cell{' ', 2, 0}));
}

TEST(Console, FunctionKeyLineShowsOnRow25AtNextClear) {
    Console c;
    c.toggle_function_key_line();
    EXPECT_EQ(c.cell(25, 1).ch, ' ');
    c.clear();
    EXPECT_EQ(c.cell(25, 1).ch, '1');
    EXPECT_EQ(c.cell(25, 9).ch, '2');
    c.toggle_function_key_line();
    c.clear();
    EXPECT_EQ(c.row_text(25), std::string(80, ' '));
}

TEST(Console, CursorOutsideScreenIsIllegalFunctionCall) {
    Console c;
    for (auto [r, col] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
        try {
            c.set_cursor(r, col);
            FAIL() << r << "," << col;
        } catch (const RuntimeFailure& f) {
            EXPECT_EQ(f.number(), ErrorNumber::illegal_function_call);
        }
    }
    EXPECT_NO_THROW(c.set_cursor(25, 80));
}

// A terminal draws only the rows whose cells changed; the cursor alone changes no row.
TEST(Frame, ChangedRowsAreTheRowsThatDiffer) {
    Console c;
    const Frame before = frame_of(c);
    EXPECT_TRUE(changed_rows(before, before).empty());
    c.set_cursor(3, 5);
    EXPECT_TRUE(changed_rows(before, frame_of(c)).empty());
    EXPECT_EQ(frame_of(c).row, 3);
    EXPECT_EQ(frame_of(c).col, 5);
    c.write("AB");
    c.set_cursor(25, 80);
    c.write("Z");
    const Frame after = frame_of(c);
    EXPECT_EQ(changed_rows(before, after), (std::vector<int>{2, 24}));
    EXPECT_EQ(changed_rows(after, before), (std::vector<int>{2, 24}));
    c.set_colour(4, 1);
    c.set_cursor(3, 5);
    c.write("A");  // the same character in other colours
    EXPECT_EQ(changed_rows(after, frame_of(c)), (std::vector<int>{2}));
}

// The one UTF-8 reader: what it takes, and the forms that are not UTF-8 though they decode.
TEST(CodePage, Utf8CharacterTakesOnlyWellFormedCharacters) {
    const struct {
        std::string text;
        char32_t code_point;  // 0: refused
        std::size_t length;
    } cases[] = {
        {"A", U'A', 1},
        {"\xC3\xBC", U'\u00FC', 2},
        {"\xE2\x82\xAC", U'\u20AC', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xC3", 0, 0},              // cut short
        {"\x80", 0, 0},              // a continuation byte alone
        {"\xC3\x41", 0, 0},          // a lead byte without its continuation
        {"\xC0\xAF", 0, 0},          // "/" in two bytes
        {"\xE0\x80\xAF", 0, 0},      // "/" in three
        {"\xED\xA0\x80", 0, 0},      // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        const auto character = utf8_character(c.text, 0);
        if (c.code_point == 0) {
            EXPECT_FALSE(character.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(character.has_value()) << c.text;
        EXPECT_EQ(character->first, c.code_point);
        EXPECT_EQ(character->second, c.length);
    }
    // Nor does a longer form of a glyph's character become its byte.
    EXPECT_FALSE(cp437_from_utf8("\xE0\x83\xBC").has_value());  // U+00FC in three bytes
    EXPECT_EQ(cp437_from_utf8("\xC3\xBC"), std::optional<std::string>("\x81"));
}
