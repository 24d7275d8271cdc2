#pragma once
// The 80x25 text console as a cell model, free of I/O: the terminal side draws it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace acctstmt {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;

    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { underline, half_block };

class Console {
public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int viewport_rows = 24;  // rows 1-24 scroll; row 25 is fixed

    Console();

    // Every row blank in the current pair (row 25 holds the function-key line while it is
    // switched on); the cursor to row 1, column 1.
    void clear();
    void set_colour(int fg, int bg);
    // Raises "Illegal function call" outside rows 1-25, columns 1-80.
    void set_cursor(int row, int col);
    // Each byte takes one cell, control bytes included; nothing is interpreted.
    void write(std::string_view text);
    void put_char(std::uint8_t ch);
    // Column 1 of the next row, scrolling rows 1-24 from row 24.
    void line_end();
    void beep() { ++bell_count_; }

    int row() const { return row_; }                     // 1-based
    int col() const { return col_; }                     // 1-based
    bool wrap_pending() const { return wrap_pending_; }  // a row was just filled
    // Where the cursor shows: the first cell of the next row while a full row waits for its
    // wrap (on the last row it stays where it is).
    int cursor_row() const { return wrap_pending_ && row_ < rows ? row_ + 1 : row_; }
    int cursor_col() const { return wrap_pending_ && row_ < rows ? 1 : col_; }
    // The screen channel's 0-based column: 80 while the cursor waits after a full row.
    int channel_column() const { return wrap_pending_ ? cols : col_ - 1; }

    int fg() const { return fg_; }
    const Cell& cell(int row, int col) const { return cells_[idx(row, col)]; }
    // The characters of a row, 80 bytes.
    std::string row_text(int row) const;

    unsigned long bell_count() const { return bell_count_; }

    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return cursor_shape_; }
    void show_cursor(CursorShape shape) {
        cursor_visible_ = true;
        cursor_shape_ = shape;
    }
    void hide_cursor() { cursor_visible_ = false; }

    bool function_key_line() const { return function_key_line_; }
    void toggle_function_key_line() { function_key_line_ = !function_key_line_; }

    // Raised by every change; lets the terminal skip drawing an unchanged screen.
    unsigned long generation() const { return generation_; }

private:
    static int idx(int row, int col) { return (row - 1) * cols + (col - 1); }
    void next_row();
    void scroll_viewport();
    void blank_row(int row);

    std::array<Cell, rows * cols> cells_{};
    int row_ = 1;
    int col_ = 1;
    bool wrap_pending_ = false;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    unsigned long bell_count_ = 0;
    bool cursor_visible_ = false;
    CursorShape cursor_shape_ = CursorShape::underline;
    bool function_key_line_ = false;
    unsigned long generation_ = 0;
};

}  // namespace acctstmt
