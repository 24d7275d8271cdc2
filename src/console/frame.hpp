#pragma once
// What a terminal shows of the console: its cells and its cursor. A terminal draws the
// difference of two frames, the one it shows and the one it is handed.

#include <array>
#include <vector>

#include "console/console.hpp"

namespace acctstmt {

struct Frame {
    std::array<Cell, Console::rows * Console::cols> cells{};
    int row = 1;  // the cursor, 1-based
    int col = 1;
    bool cursor_visible = false;
    CursorShape cursor_shape = CursorShape::underline;
};

// The console as it stands.
Frame frame_of(const Console& console);

// The rows (0-based) whose cells differ from `shown` in `wanted`, top to bottom.
std::vector<int> changed_rows(const Frame& shown, const Frame& wanted);

}  // namespace acctstmt
