// The terminal's keys: the bytes read from the key source, decoded, and the waits for them,
// which a request to end or a resize cuts short.
#include "system/linux_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "system/terminal_signals.hpp"

namespace acctstmt {

bool LinuxTerminal::read_keys(int timeout_ms) {
    if (input_ended_) return false;
    pollfd fds[2] = {{key_fd_, POLLIN, 0}, {terminal_signals::wake_pipe[0], POLLIN, 0}};
    const nfds_t count = terminal_signals::wake_pipe[0] >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, timeout_ms);
    if (ready <= 0) return false;
    if (count == 2 && (fds[1].revents & POLLIN)) {
        terminal_signals::drain_wake_pipe();
        if (terminal_signals::continued) take_back_after_stop();
        if (terminal_signals::resized && screen_ != nullptr && !restored_ && presented_) draw(true);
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
    if (terminal_signals::end_requested) return KeyEvent{KeyEvent::Kind::terminate, {}};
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
        while (decoder_.incomplete() && !terminal_signals::end_requested && !input_ended_) {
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

bool LinuxTerminal::termination_requested() const { return terminal_signals::end_requested != 0; }

}  // namespace acctstmt
