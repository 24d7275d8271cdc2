#pragma once
// The console on a Linux terminal: the screen drawn through ncurses on the controlling
// terminal, the keys read and decoded here.

#include <termios.h>
#include <array>
#include <chrono>
#include <map>
#include <string>

#include "console/console.hpp"
#include "console/frame.hpp"
#include "console/key_decoder.hpp"
#include "platform/terminal.hpp"

struct screen;  // ncurses' SCREEN

namespace acctstmt {

struct LinuxTerminalSettings {
    // The terminal the screen is drawn on: the controlling terminal, so that the screen shows
    // even when standard output is redirected. Without one the console runs headless.
    std::string tty_path = "/dev/tty";
    // Where the keys come from when it is not a terminal (a redirected standard input).
    int input_fd = 0;
    // The terminal type (TERM); empty or unknown: headless.
    std::string term;
    // How long the bytes after an Esc may take to count as one key.
    int esc_wait_ms = 40;
    // The shortest time between two lazy drawings.
    int lazy_interval_ms = 50;
};

class LinuxTerminal : public Terminal {
public:
    explicit LinuxTerminal(const LinuxTerminalSettings& settings);
    ~LinuxTerminal() override;
    LinuxTerminal(const LinuxTerminal&) = delete;
    LinuxTerminal& operator=(const LinuxTerminal&) = delete;

    void present(const Console& console) override;
    void present_lazily(const Console& console) override;
    KeyEvent poll_key() override;
    KeyEvent wait_key() override;
    void discard_typeahead() override;
    void restore() override;
    bool termination_requested() const override;

    // False when there is no terminal to draw on.
    bool has_display() const { return screen_ != nullptr; }
    // Why not, in words for the operator; empty when there is a display.
    const std::string& no_display_reason() const { return no_display_; }

private:
    void make_input_raw(bool keys_from_terminal);
    void load_glyphs_and_shapes(const std::string& term);
    // What a signal that cannot wait writes and sets to give the terminal back.
    void set_up_emergency_reset();
    bool open_display(const LinuxTerminalSettings& settings);
    bool open_tty(const LinuxTerminalSettings& settings);
    bool check_terminal_type(const std::string& term);
    void draw(bool force);
    void draw_size_notice();
    void draw_rows(bool all);
    void blank_beyond_screen();
    void apply_resize();
    // The terminal taken back after the process was stopped: its settings and the screen.
    void take_back_after_stop();
    short pair_for(int fg, int bg);
    void write_tty(const std::string& bytes);
    std::string cursor_shape_bytes(CursorShape shape) const;
    // Reads what the key source has ready (waiting up to `timeout_ms`, -1 for ever); false
    // when the wait ended with nothing read.
    bool read_keys(int timeout_ms);
    std::optional<KeyEvent> ready_event();

    int tty_fd_ = -1;                // the terminal the screen is drawn on
    std::FILE* tty_file_ = nullptr;  // the same, for curses
    screen* screen_ = nullptr;       // curses' screen on it
    termios saved_termios_{};        // the settings found at the start, given back at the end
    bool have_saved_termios_ = false;
    termios raw_termios_{};  // the program's own settings, put back after a stop
    bool have_raw_termios_ = false;
    bool restored_ = false;   // given back already: the second restore does nothing
    std::string term_;        // the terminal type
    std::string no_display_;  // why there is no screen, for the message

    int key_fd_ = 0;              // where the keys come from
    bool keys_from_tty_ = false;  // the terminal itself (else a pipe or a file)
    KeyDecoder decoder_;          // bytes to keys
    bool input_ended_ = false;    // the key source has reached its end
    int esc_wait_ms_;             // how long a lone Esc waits for the rest of a sequence

    Frame frame_;               // the console as last handed over
    Frame drawn_;               // what the terminal shows
    bool drawn_valid_ = false;  // drawn_ is what the terminal shows (after a resize it is not)
    bool presented_ = false;    // frame_ holds a console: a resize can draw it again
    bool cursor_on_ = false;    // the cursor is shown
    bool shape_known_ = false;  // shown_shape_ is what the terminal shows
    CursorShape shown_shape_ = CursorShape::underline;
    unsigned long bells_seen_ = 0;       // the console's bells already rung
    std::array<wchar_t, 256> glyphs_{};  // each code page 437 byte's glyph
    std::map<int, short> pairs_;         // PC colour pairs to curses pairs made so far
    short next_pair_ = 1;                // the next curses pair to make
    bool colours_ = false;               // the terminal has colours
    int colour_count_ = 0;               // how many
    std::string shape_set_;              // the terminal's cursor-shape sequence (Ss), if it has one
    std::string shape_reset_;            // and what puts the shape back
    bool linux_console_ = false;         // the Linux console, whose cursor shapes are its own

    std::chrono::steady_clock::time_point last_present_{};  // the last lazy present drawn
    std::chrono::milliseconds lazy_interval_;  // the least time between two lazy presents
};

}  // namespace acctstmt
