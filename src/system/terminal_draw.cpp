// The terminal's drawing: the frame it is handed, drawn as the rows that differ from what it
// shows, the cursor and its shape, the colours.
#define NCURSES_WIDECHAR 1
#include "system/linux_terminal.hpp"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; this one is a field name here.
#undef cursor_visible
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "system/terminal_signals.hpp"

namespace acctstmt {

namespace {

// PC colour number -> the terminal's (ANSI) colour number.
constexpr int pc_to_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

void LinuxTerminal::write_tty(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(tty_fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string LinuxTerminal::cursor_shape_bytes(CursorShape shape) const {
    if (!shape_set_.empty()) {
        // Blinking underline; a blinking block stands in for the half block.
        const char* s = tiparm(shape_set_.c_str(), shape == CursorShape::underline ? 3 : 1);
        return s ? std::string(s) : std::string();
    }
    if (linux_console_) return shape == CursorShape::underline ? "\033[?2c" : "\033[?4c";
    return {};
}

short LinuxTerminal::pair_for(int fg, int bg) {
    if (!colours_) return 0;
    const int key = fg * 16 + bg;
    if (auto it = pairs_.find(key); it != pairs_.end()) return it->second;
    if (next_pair_ >= COLOR_PAIRS || next_pair_ == 0x7FFF) return 0;
    const bool many = colour_count_ >= 16;
    const int f = many ? pc_to_ansi[fg] : pc_to_ansi[fg] & 7;
    const int b = many ? pc_to_ansi[bg] : pc_to_ansi[bg] & 7;
    const short pair = next_pair_++;
    init_pair(pair, static_cast<short>(f), static_cast<short>(b));
    pairs_[key] = pair;
    return pair;
}

void LinuxTerminal::draw(bool force) {
    if (terminal_signals::resized) {
        apply_resize();
        force = true;
    }
    if (LINES < Console::rows || COLS < Console::cols) {
        draw_size_notice();
        return;
    }
    const bool all = force || !drawn_valid_;
    draw_rows(all);
    if (all && (LINES > Console::rows || COLS > Console::cols)) blank_beyond_screen();

    const bool visible = frame_.cursor_visible;
    wmove(stdscr, std::min(frame_.row, LINES) - 1, std::min(frame_.col, COLS) - 1);
    if (visible != cursor_on_) {
        curs_set(visible ? 1 : 0);
        cursor_on_ = visible;
        shape_known_ = false;  // showing the cursor may have reset its shape
    }
    wrefresh(stdscr);
    if (visible && (!shape_known_ || shown_shape_ != frame_.cursor_shape || all)) {
        write_tty(cursor_shape_bytes(frame_.cursor_shape));
        shown_shape_ = frame_.cursor_shape;
        shape_known_ = true;
    }
    drawn_ = frame_;
    drawn_valid_ = true;
}

// Rows and columns would be lost without a word: a notice until it is large enough, then the
// screen in full.
void LinuxTerminal::draw_size_notice() {
    const std::string size = std::to_string(COLS) + "x" + std::to_string(LINES);
    std::string notice = "acctstmt needs 80x25; this terminal is " + size;
    if (notice.size() > static_cast<std::size_t>(COLS)) notice = "needs 80x25, is " + size;
    werase(stdscr);
    mvwaddnstr(stdscr, 0, 0, notice.c_str(), COLS);
    if (cursor_on_) curs_set(0);
    cursor_on_ = false;
    wrefresh(stdscr);
    drawn_valid_ = false;
}

// The rows that differ from what the terminal shows (all of them when `all`).
void LinuxTerminal::draw_rows(bool all) {
    const int cols = std::min(COLS, Console::cols);
    std::vector<int> rows;
    if (all) {
        for (int r = 0; r < Console::rows; ++r) rows.push_back(r);
    } else {
        rows = changed_rows(drawn_, frame_);
    }
    std::array<cchar_t, Console::cols> line{};
    for (const int r : rows) {
        if (r >= LINES) break;
        const auto first = frame_.cells.begin() + r * Console::cols;
        for (int c = 0; c < cols; ++c) {
            const Cell& cell = first[c];
            wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
            attr_t attrs = A_NORMAL;
            if (colours_ && colour_count_ < 16 && cell.fg >= 8) attrs |= A_BOLD;
            if (!colours_ && cell.bg != 0) attrs |= A_REVERSE;
            setcchar(&line[static_cast<std::size_t>(c)], text, attrs, pair_for(cell.fg, cell.bg),
                     nullptr);
        }
        mvwadd_wchnstr(stdscr, r, 0, line.data(), cols);
    }
}

// A larger terminal: what lies beyond the 80x25 screen stays blank.
void LinuxTerminal::blank_beyond_screen() {
    for (int r = 0; r < LINES; ++r) {
        if (r < Console::rows && COLS <= Console::cols) continue;
        wmove(stdscr, r, r < Console::rows ? Console::cols : 0);
        wclrtoeol(stdscr);
    }
}

void LinuxTerminal::present(const Console& console) {
    last_present_ = std::chrono::steady_clock::now();
    const unsigned long bells = console.bell_count();
    const bool ring = bells > bells_seen_;
    bells_seen_ = bells;
    if (screen_ == nullptr || restored_) return;
    frame_ = frame_of(console);
    presented_ = true;
    draw(false);
    if (ring) beep();
}

void LinuxTerminal::present_lazily(const Console& console) {
    if (std::chrono::steady_clock::now() - last_present_ >= lazy_interval_) present(console);
}

}  // namespace acctstmt
