#pragma once
// "LPT1" on Linux: the character device named by the redirection (ACCTSTMT_LPT1, read by main),
// else the first parallel port.

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "platform/printer_port.hpp"

namespace acctstmt {

class LinuxPrinter : public PrinterPort {
public:
    static constexpr const char* first_port_path = "/dev/lp0";

    // `redirection`: the device path the environment names, empty when there is none.
    // `port_path` is where the first parallel port is looked for without a redirection.
    explicit LinuxPrinter(std::string redirection, std::string port_path = first_port_path);
    ~LinuxPrinter() override;
    LinuxPrinter(const LinuxPrinter&) = delete;
    LinuxPrinter& operator=(const LinuxPrinter&) = delete;

    PrinterCondition open() override;
    PrinterCondition write_byte(std::uint8_t byte) override;
    PrinterCondition write_block(std::span<const std::uint8_t> bytes,
                                 std::size_t& written) override;
    bool is_open() const override { return fd_ >= 0; }
    void close() override;
    // What the terminal driver still queues, if it says, and room for what the line or the
    // printer itself holds: held_at_most.
    std::uint64_t bytes_maybe_held() const override;

    // How long a printer that accepts nothing may hold up a byte before "Device timeout".
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

    // Asked again and again while a busy printer is waited for: once it says the process is
    // to end, the wait gives up at once ("Device timeout") instead of running out the time-out.
    void set_stop_request(std::function<bool()> requested) {
        stop_requested_ = std::move(requested);
    }

    // The device path that open() uses.
    const std::string& device_path() const { return path_; }

private:
    // What the port's status says went wrong, else `otherwise`.
    PrinterCondition port_failure(PrinterCondition otherwise) const;

    bool redirected_;
    std::string path_;
    int fd_ = -1;
    bool is_port_ = false;  // a parallel or USB printer port: status can be queried
    bool is_tty_ = false;
    bool termios_saved_ = false;
    struct termios saved_termios_ {};
    std::chrono::milliseconds timeout_;
    std::function<bool()> stop_requested_;
};

}  // namespace acctstmt
