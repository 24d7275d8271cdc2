/*
 * Edits one array of cells in place, new cells taking the colour pair in force. Text runs from
 * write through put_char, which moves on with next_row and scroll_viewport as rows fill. A filled
 * row leaves its wrap pending, and the next character, line end, cursor move or clear settles it.
 */
#include "console/console.hpp"

#include <algorithm>

#include "base/failure.hpp"

namespace acctstmt {

Console::Console() { cells_.fill(Cell{}); }

void Console::blank_row(int row) {
    for (int c = 1; c <= cols; ++c) cells_[idx(row, c)] = Cell{' ', fg_, bg_};
}

void Console::clear() {
    for (int r = 1; r <= rows; ++r) blank_row(r);
    if (function_key_line_) {
        // Ten keys, eight cells each: the number, then its label (never assigned) shown
        // reversed so that the empty slots can be seen.
        for (int k = 1; k <= 10; ++k) {
            const int base = (k - 1) * 8 + 1;
            const std::string number = std::to_string(k % 10 == 0 ? 10 : k);
            int c = base;
            for (char ch : number)
                cells_[idx(rows, c++)] = Cell{static_cast<std::uint8_t>(ch), fg_, bg_};
            // Stops one cell short to leave a gap between keys: key 1 fills columns 2-7, key 10
            // columns 75-79.
            for (; c < base + 7; ++c) cells_[idx(rows, c)] = Cell{' ', bg_, fg_};
        }
    }
    row_ = 1;
    col_ = 1;
    wrap_pending_ = false;
    ++generation_;
}

// Only cells written later take the new pair, so generation_ stays as it is.
void Console::set_colour(int fg, int bg) {
    fg_ = static_cast<std::uint8_t>(fg & 0x0F);
    bg_ = static_cast<std::uint8_t>(bg & 0x0F);
}

void Console::set_cursor(int row, int col) {
    if (row < 1 || row > rows || col < 1 || col > cols)
        raise_failure(ErrorNumber::illegal_function_call, "console.set_cursor");
    row_ = row;
    col_ = col;
    wrap_pending_ = false;
    ++generation_;
}

void Console::scroll_viewport() {
    // Rows 2-24 move up as one block: a long listing scrolls once per line.
    std::copy(cells_.begin() + idx(2, 1), cells_.begin() + idx(viewport_rows + 1, 1),
              cells_.begin());
    blank_row(viewport_rows);
}

void Console::next_row() {
    // Row 25 never scrolls: from there, as from row 24, the cursor lands on row 24.
    if (row_ >= viewport_rows) {
        scroll_viewport();
        row_ = viewport_rows;
    } else {
        ++row_;
    }
    col_ = 1;
}

void Console::put_char(std::uint8_t ch) {
    if (wrap_pending_) {
        next_row();
        wrap_pending_ = false;
    }
    cells_[idx(row_, col_)] = Cell{ch, fg_, bg_};
    if (col_ == cols)
        wrap_pending_ = true;
    else
        ++col_;
    ++generation_;
}

void Console::write(std::string_view text) {
    for (char ch : text) put_char(static_cast<std::uint8_t>(ch));
}

void Console::line_end() {
    next_row();
    // Drops a pending wrap instead of taking it, so a full row followed by a line end advances one
    // row, not two.
    wrap_pending_ = false;
    ++generation_;
}

std::string Console::row_text(int row) const {
    std::string text(cols, ' ');
    for (int c = 1; c <= cols; ++c) text[c - 1] = static_cast<char>(cells_[idx(row, c)].ch);
    return text;
}

}  // namespace acctstmt
