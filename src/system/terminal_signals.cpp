#include "system/terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "system/ending_signals.hpp"

namespace acctstmt::terminal_signals {

volatile std::sig_atomic_t end_requested = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
int wake_pipe[2] = {-1, -1};

namespace {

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

// Whatever stopped the process (STOP, TTIN, TTOU), the shell has had the terminal since and
// may have put its own settings back.
extern "C" void on_continue_signal(int) {
    continued = 1;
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
    struct sigaction resumed = end;
    resumed.sa_handler = on_continue_signal;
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
    take(SIGCONT, resumed);
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (int s : handled) ::sigaction(s, &old_action[s], nullptr);
    handled.clear();
    handlers_installed = false;
}

}  // namespace

void take() {
    end_requested = 0;
    resized = 0;
    continued = 0;
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    install_handlers();
}

void give_back() { remove_handlers(); }

void drain_wake_pipe() {
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
}

void set_emergency_reset(int fd, const termios& settings, const std::string& bytes) {
    emergency_length = std::min(bytes.size(), sizeof emergency_bytes);
    std::memcpy(emergency_bytes, bytes.data(), emergency_length);
    emergency_termios = settings;
    emergency_fd = fd;
}

void clear_emergency_reset() { emergency_fd = -1; }

}  // namespace acctstmt::terminal_signals
