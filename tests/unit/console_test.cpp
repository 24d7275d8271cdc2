#include <gtest/gtest.h>

#include <string>

#include "base/failure.hpp"
#include "console/console.hpp"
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
