/*
 * Keeps its own descriptor on the terminal, the settings found at the start and four escape
 * sequences, and uses them to pass the terminal back and forth while the command is stopped. The
 * order matters: suspend saves the command's settings and sets the flag without which resume does
 * nothing. When no usable terminal is found fd_ stays -1, and give_back, suspend and resume return
 * at once.
 */
#include "vlpt/shared_terminal.hpp"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "system/terminfo.hpp"

namespace vlpt {

namespace {

int terminal_fd() {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) return tty;
    // Duplicates the first standard stream that is a terminal, so the destructor closes the copy
    // and not the stream itself.
    for (int fd = 0; fd <= 2; ++fd)
        if (::isatty(fd) == 1) return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return -1;
}

// Compared field by field because a termios may hold padding; line speeds take no part.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

}  // namespace

SharedTerminal::SharedTerminal() {
    fd_ = terminal_fd();
    if (fd_ < 0) return;
    if (::tcgetattr(fd_, &start_) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The standard sequences where the type is unknown: most terminals take them.
    leave_screen_ = "\033[?1049l";
    enter_screen_ = "\033[?1049h";
    show_cursor_ = "\033[?25h";
    plain_ = "\033[0m";
    const char* term = std::getenv("TERM");
    int error = 0;
    if (term != nullptr && *term != '\0' && setupterm(term, fd_, &error) == OK) {
        leave_screen_ = acctstmt::terminfo_string("rmcup");
        enter_screen_ = acctstmt::terminfo_string("smcup");
        show_cursor_ = acctstmt::terminfo_string("cnorm");
        plain_ = acctstmt::terminfo_string("sgr0");
        // Comes after the four lookups, since terminfo strings belong to the current terminal
        // entry freed here.
        del_curterm(cur_term);
    }
}

SharedTerminal::~SharedTerminal() {
    if (fd_ >= 0) ::close(fd_);
}

void SharedTerminal::write_all(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void SharedTerminal::give_back() {
    if (fd_ < 0) return;
    // Sent before the settings change; TCSADRAIN then waits until this output has gone out.
    write_all(plain_ + show_cursor_ + leave_screen_);
    ::tcsetattr(fd_, TCSADRAIN, &start_);
}

void SharedTerminal::suspend() {
    if (fd_ < 0 || ::tcgetattr(fd_, &command_) != 0) return;
    // A screen program gives the terminal back itself before it stops, and takes it again
    // when it goes on; it must not find its settings overwritten then.
    if (same_settings(command_, start_)) return;
    suspended_ = true;
    give_back();
}

bool SharedTerminal::resume() {
    if (fd_ < 0 || !suspended_) return false;
    // Cleared first, so a second resume without a new suspend returns false.
    suspended_ = false;
    ::tcsetattr(fd_, TCSADRAIN, &command_);
    write_all(enter_screen_);
    return true;
}

}  // namespace vlpt
