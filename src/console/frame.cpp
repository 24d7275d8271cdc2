/*
 * Copies the console into a frame and finds the rows where two frames differ. Only cells are
 * compared, so a cursor that moved or changed shape yields no row and has to be compared apart.
 */
#include "console/frame.hpp"

#include <algorithm>

namespace acctstmt {

Frame frame_of(const Console& console) {
    Frame f;
    for (int r = 1; r <= Console::rows; ++r)
        for (int c = 1; c <= Console::cols; ++c)
            f.cells[static_cast<std::size_t>((r - 1) * Console::cols + (c - 1))] =
                console.cell(r, c);
    // Takes the place where the cursor shows, not where it is stored: they differ while a wrap is
    // pending.
    f.row = console.cursor_row();
    f.col = console.cursor_col();
    f.cursor_visible = console.cursor_visible();
    f.cursor_shape = console.cursor_shape();
    return f;
}

std::vector<int> changed_rows(const Frame& shown, const Frame& wanted) {
    std::vector<int> rows;
    for (int r = 0; r < Console::rows; ++r) {
        const auto from = static_cast<std::ptrdiff_t>(r) * Console::cols;
        if (!std::equal(wanted.cells.begin() + from, wanted.cells.begin() + from + Console::cols,
                        shown.cells.begin() + from))
            rows.push_back(r);
    }
    return rows;
}

}  // namespace acctstmt
