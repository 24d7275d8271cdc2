#include "vlpt/capture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "system/system_reason.hpp"

namespace vlpt {

namespace {

acctstmt::Failed describe(const char* what) {
    return acctstmt::failed(std::string(what) + ": " + acctstmt::system_reason());
}

class Copier {
public:
    explicit Copier(const CaptureOptions& options) : options_(options) {}

    // Takes no more bytes: told to stall, or the output cannot be written (the command's
    // printer then fails as a printer that takes nothing does, and its own trap says so).
    bool stalled() const {
        return !result_.output || (options_.stall_after && result_.bytes >= *options_.stall_after);
    }

    // How many bytes may be read now.
    std::size_t room(std::size_t buffer_size) const {
        if (!options_.stall_after) return buffer_size;
        const std::uint64_t left = *options_.stall_after - result_.bytes;
        return left < buffer_size ? static_cast<std::size_t>(left) : buffer_size;
    }

    void put(const char* data, std::size_t size) {
        result_.bytes += size;
        if (options_.listener != nullptr) options_.listener->bytes(data, size);
        while (size > 0 && result_.output) {
            const ssize_t n = ::write(options_.out_fd, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                result_.output = describe("cannot write the output");
                break;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    enum class Read { data, empty, closed };

    // One read from the master.
    Read read_once(int master) {
        char buffer[65536];
        const std::size_t want = room(sizeof buffer);
        if (want == 0) return Read::empty;
        const ssize_t n = ::read(master, buffer, want);
        if (n > 0) {
            put(buffer, static_cast<std::size_t>(n));
            return Read::data;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return Read::empty;
        // EIO: no slave is open any more. That is the normal end.
        return Read::closed;
    }

    CaptureResult& result() { return result_; }

private:
    const CaptureOptions& options_;
    CaptureResult result_;
};

void drain_wake(int wake_fd) {
    char buffer[64];
    while (::read(wake_fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

acctstmt::Outcome open_printer_pty(PrinterPty& pty) {
    // The reason first: closing must not change errno before it is read.
    const auto refuse = [&pty](const char* what) {
        acctstmt::Failed failure = describe(what);
        close_printer_pty(pty);
        return failure;
    };
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) return describe("cannot open a pseudo-terminal");
    if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0)
        return refuse("cannot unlock the pseudo-terminal");
    const char* name = ::ptsname(pty.master);
    if (name == nullptr) return refuse("cannot name the pseudo-terminal");
    pty.slave_path = name;
    pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return refuse("cannot open the pseudo-terminal's device");
    // Raw both ways: whatever opens the device gets its bytes through untranslated, even a
    // writer that never sets the line up itself.
    termios raw{};
    if (::tcgetattr(pty.slave, &raw) != 0)
        return refuse("cannot read the pseudo-terminal's settings");
    ::cfmakeraw(&raw);
    if (::tcsetattr(pty.slave, TCSANOW, &raw) != 0)
        return refuse("cannot put the pseudo-terminal in raw mode");
    const int flags = ::fcntl(pty.master, F_GETFL);
    if (flags < 0 || ::fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) != 0)
        return refuse("cannot set up the pseudo-terminal");
    return {};
}

void close_printer_pty(PrinterPty& pty) {
    if (pty.slave >= 0) ::close(pty.slave);
    if (pty.master >= 0) ::close(pty.master);
    pty.slave = pty.master = -1;
}

CaptureResult capture(PrinterPty& pty, const CaptureOptions& options, int wake_fd,
                      const std::function<bool()>& command_ended) {
    Copier copier(options);
    bool line_up = true;
    bool ended = command_ended();
    while (!ended) {
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {pty.master, POLLIN, 0}};
        const bool watch_line = line_up && !copier.stalled();
        const int timeout = options.listener != nullptr ? options.listener->quiet_after_ms() : -1;
        const int n = ::poll(fds, watch_line ? 2 : 1, timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // cannot wait any more: take what there is and end
        }
        if (n == 0) {
            options.listener->quiet();
            continue;
        }
        if (watch_line && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // Read until the line is empty, so a fast writer is never held up by us.
            for (;;) {
                const auto r = copier.read_once(pty.master);
                if (r == Copier::Read::data) continue;
                if (r == Copier::Read::closed) line_up = false;
                break;
            }
        }
        if (fds[0].revents & POLLIN) {
            drain_wake(wake_fd);
            ended = command_ended();
        }
    }

    // The command has ended. Let go of our end of the slave and take what is still in the
    // line (a read waits for bytes still on their way through the terminal layer), until it
    // is empty or no slave is left.
    if (pty.slave >= 0) ::close(pty.slave);
    pty.slave = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(line_linger_ms);
    while (line_up && !copier.stalled()) {
        const auto r = copier.read_once(pty.master);
        if (r == Copier::Read::data) continue;
        if (r == Copier::Read::closed) break;  // no one holds the line any more
        // A child of the command may still be printing: its bytes are the printout's too.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            copier.result().line_held = true;
            break;
        }
        pollfd line{pty.master, POLLIN, 0};
        if (::poll(&line, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    }
    return copier.result();
}

}  // namespace vlpt
