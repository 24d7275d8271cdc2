// The terminal set up and given back: the tty and its settings, the terminal type, curses, the
// glyphs and cursor shapes, the reset a signal that cannot wait writes.
#define NCURSES_WIDECHAR 1
#include "system/linux_terminal.hpp"

#include <curses.h>
#include <term.h>
// term.h names every capability as a macro; this one is a field name here.
#undef cursor_visible
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "base/whole_number.hpp"
#include "console/cp437.hpp"
#include "system/system_reason.hpp"
#include "system/terminal_signals.hpp"
#include "system/terminfo.hpp"

namespace acctstmt {

namespace {

// Only the 80x25 console is ever drawn: curses is told at most this much of a larger
// terminal, so that what it allocates stays small whatever size the terminal reports.
constexpr int most_rows = 200;
constexpr int most_cols = 400;

struct ScreenSize {
    int rows;
    int cols;
};

// A positive whole number from the environment, or 0.
int size_variable(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return 0;
    const Result<std::uint64_t> n = whole_number(name, v, 1, 100000);
    return n ? static_cast<int>(n.value()) : 0;
}

// The size curses takes: the terminal's own, bounded; for one that reports none (a serial
// line), LINES and COLUMNS say it; else none, and the terminal type's own size counts.
std::optional<ScreenSize> screen_size(int fd) {
    winsize ws{};
    ScreenSize size{0, 0};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        size = {ws.ws_row, ws.ws_col};
    else
        size = {size_variable("LINES"), size_variable("COLUMNS")};
    if (size.rows <= 0 || size.cols <= 0) return std::nullopt;
    return ScreenSize{std::min(size.rows, most_rows), std::min(size.cols, most_cols)};
}

// Runs `f` with LINES and COLUMNS set to `size` (taken out when there is none), which curses
// takes before what the terminal reports, and puts them back for the program started after.
template <typename F>
auto with_size_variables(const std::optional<ScreenSize>& size, F f) {
    std::optional<std::string> saved[2];
    const char* names[2] = {"LINES", "COLUMNS"};
    for (int i = 0; i < 2; ++i) {
        if (const char* v = std::getenv(names[i])) saved[i] = v;
        if (size)
            ::setenv(names[i], std::to_string(i == 0 ? size->rows : size->cols).c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
    auto result = f();
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            ::setenv(names[i], saved[i]->c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
    return result;
}

// The reason of a failed call, when the call left one.
std::string reason_of(int error_number) {
    return error_number == 0 ? std::string() : std::string(": ") + system_reason(error_number);
}

// Terminals known to take the standard cursor-style sequence (DECSCUSR) whether or not their
// terminfo entry says so.
bool takes_cursor_style(const std::string& term) {
    for (const char* prefix : {"tmux", "screen", "xterm", "rxvt-unicode", "vte", "gnome", "konsole",
                               "alacritty", "foot", "kitty"})
        if (term.rfind(prefix, 0) == 0) return true;
    return false;
}

// The glyphs need a UTF-8 character type; the numeric and other categories stay "C".
void use_utf8_ctype() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current && std::strcmp(current, "C") != 0 && std::strcmp(current, "POSIX") != 0 &&
        std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) return;
    std::setlocale(LC_CTYPE, "C.utf8");
}

}  // namespace

LinuxTerminal::LinuxTerminal(const LinuxTerminalSettings& settings)
    : term_(settings.term),
      decoder_(KeyDecoder::Mode::stream),
      esc_wait_ms_(settings.esc_wait_ms),
      lazy_interval_(settings.lazy_interval_ms) {
    terminal_signals::take();

    key_fd_ = settings.input_fd;
    const bool input_is_tty = ::isatty(settings.input_fd) == 1;
    if (open_display(settings) && input_is_tty) {
        // The keys come from the same terminal the screen is on.
        key_fd_ = tty_fd_;
        keys_from_tty_ = true;
        decoder_ = KeyDecoder(KeyDecoder::Mode::terminal);
    }
}

// Raw input, made sure of: no signal keys, no flow control, CR and LF kept apart. When the
// keys come from elsewhere the terminal keeps its interrupt key, so that the operator can still
// stop the program from it.
void LinuxTerminal::make_input_raw(bool keys_from_terminal) {
    termios t{};
    if (::tcgetattr(tty_fd_, &t) != 0) return;
    t.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    if (keys_from_terminal)
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    else
        t.c_lflag |= ISIG;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(tty_fd_, TCSANOW, &t);
    def_prog_mode();
    raw_termios_ = t;
    have_raw_termios_ = true;
}

// The colours, each byte's glyph as the terminal can draw it, and the cursor shapes it takes.
void LinuxTerminal::load_glyphs_and_shapes(const std::string& term) {
    if (has_colors()) {
        start_color();
        colours_ = true;
        colour_count_ = COLORS;
    }
    for (int b = 0; b < 256; ++b) {
        const char32_t g = cp437_glyph(static_cast<std::uint8_t>(b));
        const auto w = static_cast<wchar_t>(g);
        glyphs_[static_cast<std::size_t>(b)] = ::wcwidth(w) == 1 ? w : L'?';
    }

    linux_console_ = term.rfind("linux", 0) == 0;
    shape_set_ = terminfo_string("Ss");
    if (shape_set_.empty() && takes_cursor_style(term)) shape_set_ = "\033[%p1%d q";
    if (!shape_set_.empty()) {
        // Shape 0 is the terminal's own default; Se would force a steady block on xterm and tmux.
        shape_reset_ = "\033[0 q";
    } else if (linux_console_) {
        shape_reset_ = "\033[?0c";
    }
}

void LinuxTerminal::set_up_emergency_reset() {
    // For a signal that cannot wait: cancel any sequence half sent, then put back the
    // attributes, the cursor and the screen the terminal had.
    std::string reset = "\030";
    reset += terminfo_string("sgr0");
    reset += shape_reset_;
    reset += terminfo_string("cnorm");
    reset += terminfo_string("rmcup");
    terminal_signals::set_emergency_reset(tty_fd_, saved_termios_, reset);
}

bool LinuxTerminal::open_display(const LinuxTerminalSettings& settings) {
    if (settings.term.empty()) {
        no_display_ =
            "the terminal type is not set (TERM); set it to the terminal's type, "
            "for example: export TERM=xterm-256color";
        return false;
    }
    if (!open_tty(settings) || !check_terminal_type(settings.term)) return false;
    // The size is the terminal's own, bounded: LINES and COLUMNS in the environment must not
    // make the screen larger than it is, and count only where the terminal reports no size.
    errno = 0;
    screen_ = with_size_variables(
        screen_size(tty_fd_), [&] { return newterm(settings.term.c_str(), tty_file_, tty_file_); });
    if (screen_ == nullptr) {
        no_display_ = "the screen cannot be set up on this terminal" + reason_of(errno);
        std::fclose(tty_file_);
        tty_file_ = nullptr;
        ::tcsetattr(tty_fd_, TCSANOW, &saved_termios_);
        return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // the keys are decoded here, from the bytes
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    typeahead(-1);  // keys waiting must not hold back the drawing

    make_input_raw(::isatty(settings.input_fd) == 1);
    load_glyphs_and_shapes(settings.term);
    set_up_emergency_reset();

    curs_set(0);
    cursor_on_ = false;
    return true;
}

// The terminal the screen goes on, its settings saved, and a stream on it for curses.
bool LinuxTerminal::open_tty(const LinuxTerminalSettings& settings) {
    tty_fd_ = ::open(settings.tty_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty_fd_ < 0 && ::isatty(settings.input_fd) == 1) {
        // No controlling terminal, but the keys come from a terminal: the screen goes there.
        const char* name = ::ttyname(settings.input_fd);
        if (name != nullptr) tty_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (tty_fd_ < 0) {
        no_display_ = "there is no terminal to draw the screen on" + reason_of(errno);
        return false;
    }
    if (::isatty(tty_fd_) != 1 || ::tcgetattr(tty_fd_, &saved_termios_) != 0) {
        no_display_ = "the terminal cannot be set up" + reason_of(errno);
        ::close(tty_fd_);
        tty_fd_ = -1;
        return false;
    }
    have_saved_termios_ = true;

    use_utf8_ctype();
    const int file_fd = ::fcntl(tty_fd_, F_DUPFD_CLOEXEC, 3);
    tty_file_ = file_fd >= 0 ? ::fdopen(file_fd, "r+") : nullptr;
    if (tty_file_ == nullptr) {
        no_display_ = "the screen cannot be set up" + reason_of(errno);
        if (file_fd >= 0) ::close(file_fd);
        return false;
    }
    return true;
}

// A terminal type that terminfo knows and that can place the cursor.
bool LinuxTerminal::check_terminal_type(const std::string& term) {
    const auto refuse_type = [&](const std::string& why) {
        no_display_ = "the terminal type '" + term + "' " + why;
        std::fclose(tty_file_);
        tty_file_ = nullptr;
        return false;
    };
    int setup_error = 0;
    if (setupterm(term.c_str(), tty_fd_, &setup_error) != OK)
        return refuse_type(
            "is not known (TERM); set TERM to the terminal's type, for example xterm-256color "
            "or linux");
    const bool addressable = terminfo_string("cup").size() > 0;
    del_curterm(cur_term);
    if (!addressable)
        return refuse_type(
            "cannot place the cursor; run acctstmt on a screen terminal (set TERM, for example "
            "xterm-256color)");
    return true;
}

LinuxTerminal::~LinuxTerminal() {
    restore();
    if (tty_fd_ >= 0) ::close(tty_fd_);
}

void LinuxTerminal::apply_resize() {
    terminal_signals::resized = 0;
    if (const auto size = screen_size(tty_fd_)) resize_term(size->rows, size->cols);
    clearok(curscr, TRUE);
    drawn_valid_ = false;
}

void LinuxTerminal::take_back_after_stop() {
    terminal_signals::continued = 0;
    if (screen_ == nullptr || restored_) return;
    reset_prog_mode();
    if (have_raw_termios_) ::tcsetattr(tty_fd_, TCSANOW, &raw_termios_);
    // The shell wrote on the screen while the program was stopped: all of it is drawn again.
    clearok(curscr, TRUE);
    drawn_valid_ = false;
    shape_known_ = false;
    if (presented_) draw(true);
}

void LinuxTerminal::restore() {
    if (restored_) return;
    restored_ = true;
    if (screen_ != nullptr) {
        terminal_signals::clear_emergency_reset();
        curs_set(1);
        endwin();
        write_tty(shape_reset_);
        delscreen(screen_);
        screen_ = nullptr;
        std::fclose(tty_file_);
        tty_file_ = nullptr;
    }
    // Keys typed after the last read stay for whatever reads the terminal next (the menu
    // program after a hand-off).
    if (have_saved_termios_) ::tcsetattr(tty_fd_, TCSANOW, &saved_termios_);
    terminal_signals::give_back();
}

}  // namespace acctstmt
