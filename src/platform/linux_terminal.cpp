#define NCURSES_WIDECHAR 1
#include "platform/linux_terminal.hpp"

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

#include "console/cp437.hpp"
#include "platform/ending_signals.hpp"

namespace acctstmt {

namespace {

// What the signal handlers share with the terminal. There is one controlling terminal, so at
// most one LinuxTerminal holds these at a time.
volatile std::sig_atomic_t end_requested = 0;
volatile std::sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};
int emergency_fd = -1;
termios emergency_termios{};
char emergency_bytes[512];
std::size_t emergency_length = 0;

// The signals that end the program as a normal shutdown would.
constexpr int end_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The program's own faults. For them and every other signal that ends the process, the
// terminal is given back first, then the signal does what it would have done.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int max_signal = 64;
struct sigaction old_action[max_signal + 1];  // by signal number
std::vector<int> handled;                     // the signals given a handler here
bool handlers_installed = false;

void wake() {
    const int saved = errno;
    if (wake_pipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
    }
    errno = saved;
}

// Async-signal-safe: the terminal's reset sequences and its settings as they were found.
void emergency_restore() {
    if (emergency_fd < 0) return;
    std::size_t done = 0;
    while (done < emergency_length) {
        const ssize_t n = ::write(emergency_fd, emergency_bytes + done, emergency_length - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::tcsetattr(emergency_fd, TCSANOW, &emergency_termios);
}

extern "C" void on_end_signal(int) {
    if (end_requested) {
        // Asked again while the program has not come round to a key wait: end now.
        emergency_restore();
        ::_exit(0);
    }
    end_requested = 1;
    wake();
}

extern "C" void on_resize_signal(int) {
    resized = 1;
    wake();
}

extern "C" void on_crash_signal(int sig) {
    emergency_restore();
    emergency_fd = -1;
    // SA_RESETHAND put the default action back: the signal does what it would have done.
    ::raise(sig);
}

bool is_end_signal(int s) {
    return std::find(std::begin(end_signals), std::end(end_signals), s) != std::end(end_signals);
}

void install_handlers() {
    if (handlers_installed) return;
    struct sigaction end {};
    sigemptyset(&end.sa_mask);
    end.sa_flags = SA_RESTART;
    end.sa_handler = on_end_signal;
    struct sigaction resize = end;
    resize.sa_handler = on_resize_signal;
    struct sigaction crash = end;
    crash.sa_handler = on_crash_signal;
    crash.sa_flags = SA_RESETHAND | SA_NODEFER;
    const auto take = [](int s, const struct sigaction& sa) {
        if (s > max_signal) return;
        ::sigaction(s, &sa, &old_action[s]);
        handled.push_back(s);
    };
    handled.clear();
    for (int s : ending_signals()) take(s, is_end_signal(s) ? end : crash);
    for (int s : fault_signals) take(s, crash);
    take(SIGWINCH, resize);
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (int s : handled) ::sigaction(s, &old_action[s], nullptr);
    handled.clear();
    handlers_installed = false;
}

void drain_wake_pipe() {
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

// A terminfo string, or empty when the terminal lacks it; padding marks removed.
std::string capability(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                p = close;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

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
    if (v == nullptr || *v == '\0') return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return *end == '\0' && n > 0 && n <= 100000 ? static_cast<int>(n) : 0;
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
    return error_number == 0 ? std::string() : std::string(": ") + std::strerror(error_number);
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

// PC colour number -> the terminal's (ANSI) colour number.
constexpr int pc_to_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

}  // namespace

LinuxTerminal::LinuxTerminal(const LinuxTerminalSettings& settings)
    : term_(settings.term),
      decoder_(KeyDecoder::Mode::stream),
      esc_wait_ms_(settings.esc_wait_ms),
      lazy_interval_(settings.lazy_interval_ms) {
    end_requested = 0;
    resized = 0;
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    install_handlers();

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
    shape_set_ = capability("Ss");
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
    reset += capability("sgr0");
    reset += shape_reset_;
    reset += capability("cnorm");
    reset += capability("rmcup");
    if (reset.size() > sizeof emergency_bytes) reset.resize(sizeof emergency_bytes);
    std::memcpy(emergency_bytes, reset.data(), reset.size());
    emergency_length = reset.size();
    emergency_termios = saved_termios_;
    emergency_fd = tty_fd_;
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
    const bool addressable = capability("cup").size() > 0;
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

void LinuxTerminal::apply_resize() {
    resized = 0;
    if (const auto size = screen_size(tty_fd_)) resize_term(size->rows, size->cols);
    clearok(curscr, TRUE);
    drawn_valid_ = false;
}

void LinuxTerminal::draw(bool force) {
    if (resized) {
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

bool LinuxTerminal::read_keys(int timeout_ms) {
    if (input_ended_) return false;
    pollfd fds[2] = {{key_fd_, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const nfds_t count = wake_pipe[0] >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready <= 0) return false;
    if (count == 2 && (fds[1].revents & POLLIN)) {
        drain_wake_pipe();
        if (resized && screen_ != nullptr && !restored_ && presented_) draw(true);
    }
    if (fds[0].revents == 0) return false;
    // A redirected input is read byte by byte: what this program does not take is left for
    // the program started after it.
    std::uint8_t buf[256];
    const std::size_t want = keys_from_tty_ ? sizeof buf : 1;
    const ssize_t n = ::read(key_fd_, buf, want);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
        // The end of the input, or the terminal hung up.
        input_ended_ = true;
        decoder_.flush();
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i]);
    return true;
}

std::optional<KeyEvent> LinuxTerminal::ready_event() {
    if (end_requested) return KeyEvent{KeyEvent::Kind::terminate, {}};
    if (auto key = decoder_.next_key()) return KeyEvent{KeyEvent::Kind::key, *key};
    if (input_ended_) return KeyEvent{KeyEvent::Kind::end_of_input, {}};
    return std::nullopt;
}

KeyEvent LinuxTerminal::poll_key() {
    if (auto event = ready_event()) return *event;
    while (read_keys(0)) {
        if (decoder_.has_key()) break;
    }
    // An Esc, or part of a sequence: the rest is on its way, or it was a lone Esc.
    if (decoder_.incomplete()) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(esc_wait_ms_);
        while (decoder_.incomplete() && !end_requested && !input_ended_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            read_keys(static_cast<int>(left.count()));
        }
        if (decoder_.incomplete()) decoder_.flush();
    }
    if (auto event = ready_event()) return *event;
    return KeyEvent{};
}

KeyEvent LinuxTerminal::wait_key() {
    for (;;) {
        if (auto event = ready_event()) return *event;
        if (decoder_.incomplete()) {
            KeyEvent event = poll_key();  // waits out the Esc
            if (event.kind != KeyEvent::Kind::none) return event;
            continue;
        }
        read_keys(-1);
    }
}

void LinuxTerminal::discard_typeahead() {
    // A redirected input is a script, not keys typed ahead: it is kept.
    if (!keys_from_tty_) return;
    decoder_.reset();
    ::tcflush(tty_fd_, TCIFLUSH);
    std::uint8_t buf[256];
    const int flags = ::fcntl(tty_fd_, F_GETFL);
    ::fcntl(tty_fd_, F_SETFL, flags | O_NONBLOCK);
    while (::read(tty_fd_, buf, sizeof buf) > 0) {
    }
    ::fcntl(tty_fd_, F_SETFL, flags);
}

bool LinuxTerminal::termination_requested() const { return end_requested != 0; }

void LinuxTerminal::restore() {
    if (restored_) return;
    restored_ = true;
    if (screen_ != nullptr) {
        emergency_fd = -1;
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
    remove_handlers();
}

}  // namespace acctstmt
