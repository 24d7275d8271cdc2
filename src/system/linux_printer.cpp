#include "system/linux_printer.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

namespace acctstmt {

namespace {

// A line printer busy with a form feed or a slow line can hold its busy signal for a few
// seconds; ten seconds rides that out with room to spare (it is also the lp driver's own
// busy time-out) and still tells the operator soon about a printer that takes nothing.
constexpr std::chrono::milliseconds default_timeout{10000};

// While a parallel port says busy there is nothing to poll on (the lp driver always
// reports ready), so it is asked again at this pace.
constexpr std::chrono::milliseconds port_retry_pause{5};

// The longest single wait on a busy device: a request to end that comes just before a wait
// begins is seen after this at the latest.
constexpr std::chrono::milliseconds stop_check_interval{100};

// Character device majors of the Linux printer drivers.
constexpr unsigned lp_major = 6;
constexpr unsigned usb_major = 180;

PrinterCondition open_failure(int error_number) {
    switch (error_number) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // no driver or no port behind the node, or a FIFO nobody reads
    case ENODEV:
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG: return PrinterCondition::unavailable;
    case EROFS:
    case EACCES:
    case EPERM: return PrinterCondition::write_protected;
    default: return PrinterCondition::io_error;
    }
}

// The condition the port's status register reports; ok when it reports none.
PrinterCondition status_failure(int status) {
    if (status & LP_PERRORP) return PrinterCondition::ok;  // no fault: the printer is fine
    if (status & LP_POUTPA) return PrinterCondition::out_of_paper;
    if (!(status & LP_PSELECD)) return PrinterCondition::timed_out;  // off-line
    return PrinterCondition::fault;
}

void pause_for(std::chrono::milliseconds pause) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(pause.count() / 1000);
    ts.tv_nsec = static_cast<long>((pause.count() % 1000) * 1000000);
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace

LinuxPrinter::LinuxPrinter(std::string redirection, std::string port_path)
    : redirected_(!redirection.empty()),
      path_(redirected_ ? std::move(redirection) : std::move(port_path)),
      timeout_(default_timeout) {}

LinuxPrinter::~LinuxPrinter() { close(); }

PrinterCondition LinuxPrinter::open() {
    if (fd_ >= 0) return PrinterCondition::ok;

    // Classify before opening: opening a FIFO or a regular file has effects of its own.
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return open_failure(errno);
    if (!S_ISCHR(st.st_mode)) return PrinterCondition::unavailable;

    // O_NONBLOCK so that neither the open nor any write can hang the program; waiting for a
    // busy printer is bounded by the time-out in write_byte().
    int fd;
    do {
        fd = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return open_failure(errno);

    auto refuse = [&](PrinterCondition condition) {
        ::close(fd);
        return condition;
    };

    if (::fstat(fd, &st) != 0) return refuse(PrinterCondition::io_error);
    if (!S_ISCHR(st.st_mode)) return refuse(PrinterCondition::unavailable);

    is_tty_ = ::isatty(fd) == 1;
    is_port_ = false;
    termios_saved_ = false;
    const unsigned major_number = major(st.st_rdev);
    if (!is_tty_ && (!redirected_ || major_number == lp_major || major_number == usb_major)) {
        int status = 0;
        is_port_ = ::ioctl(fd, LPGETSTATUS, &status) == 0;
    }
    // Without a redirection only a real printer port will do.
    if (!redirected_ && !is_port_) return refuse(PrinterCondition::unavailable);

    if (is_tty_) {
        if (::tcgetattr(fd, &saved_termios_) != 0) return refuse(PrinterCondition::io_error);
        struct termios raw = saved_termios_;
        ::cfmakeraw(&raw);
        if (::tcsetattr(fd, TCSANOW, &raw) != 0) return refuse(PrinterCondition::io_error);
        termios_saved_ = true;
    }
    if (is_port_) {
        // Report printer errors at once instead of letting the driver retry forever. The USB
        // driver forgets this on every close, so it is set on every open.
        ::ioctl(fd, LPABORT, 1);
    }
    fd_ = fd;
    return PrinterCondition::ok;
}

PrinterCondition LinuxPrinter::port_failure(PrinterCondition otherwise) const {
    int status = 0;
    if (is_port_ && ::ioctl(fd_, LPGETSTATUS, &status) == 0) {
        const PrinterCondition reported = status_failure(status);
        if (reported != PrinterCondition::ok) return reported;
    }
    return otherwise;
}

PrinterCondition LinuxPrinter::write_byte(std::uint8_t byte) {
    std::size_t written = 0;
    return write_block(std::span<const std::uint8_t>(&byte, 1), written);
}

PrinterCondition LinuxPrinter::write_block(std::span<const std::uint8_t> bytes,
                                           std::size_t& written) {
    written = 0;
    if (fd_ < 0) return PrinterCondition::unavailable;
    using clock = std::chrono::steady_clock;
    // The time-out counts from the first write the device refuses, and starts again once it
    // takes bytes: the clock is read only when a write cannot go on at once.
    std::optional<clock::time_point> deadline;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            deadline.reset();
            continue;
        }
        const int error_number = n < 0 ? errno : EAGAIN;
        if (error_number == EINTR) continue;
        if (error_number == EAGAIN || error_number == EWOULDBLOCK) {
            // Busy: wait for room, but only up to the time-out.
            const auto now = clock::now();
            if (!deadline) deadline = now + timeout_;
            if (now >= *deadline || (stop_requested_ && stop_requested_()))
                return port_failure(PrinterCondition::timed_out);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            if (is_port_) {
                pause_for(std::min(left, port_retry_pause));
            } else {
                pollfd pfd{fd_, POLLOUT, 0};
                ::poll(&pfd, 1, static_cast<int>(std::min(left, stop_check_interval).count()));
            }
            continue;
        }
        switch (error_number) {
        case ENOSPC: return PrinterCondition::out_of_paper;
        case EIO: return port_failure(PrinterCondition::io_error);
        case ENODEV:
        case ENXIO:
        case EBADF:
        case EINVAL: return PrinterCondition::unavailable;
        case EROFS:
        case EACCES:
        case EPERM: return PrinterCondition::write_protected;
        default: return PrinterCondition::io_error;
        }
    }
    return PrinterCondition::ok;
}

std::uint64_t LinuxPrinter::bytes_maybe_held() const {
    int queued = 0;
    if (fd_ >= 0 && is_tty_ && ::ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0)
        return held_at_most + static_cast<std::uint64_t>(queued);
    return held_at_most;
}

void LinuxPrinter::close() {
    if (fd_ < 0) return;
    // A terminal line used as the printer gets its own settings back.
    if (termios_saved_) ::tcsetattr(fd_, TCSANOW, &saved_termios_);
    termios_saved_ = false;
    ::close(fd_);
    fd_ = -1;
}

}  // namespace acctstmt
