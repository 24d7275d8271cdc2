#pragma once
// The virtual printer's line: a pseudo-terminal in raw mode, and the loop that copies what
// arrives on it into the output file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace vlpt {

struct PrinterPty {
    int master = -1;  // non-blocking, read by the capture loop
    // Held open by vlpt while the command runs, so that the line stays up while the
    // program has its printer closed (before its first byte, between opens).
    int slave = -1;
    std::string slave_path;
};

// Opens the pseudo-terminal, slave in raw mode.
acctstmt::Outcome open_printer_pty(PrinterPty& pty);
void close_printer_pty(PrinterPty& pty);

// Told of the bytes as they are taken, and of quiet spells on the line.
class CaptureListener {
public:
    virtual ~CaptureListener() = default;
    virtual void bytes(const char* data, std::size_t size) = 0;
    // How long the line may be quiet before quiet() is called; -1: not at all.
    virtual int quiet_after_ms() const = 0;
    virtual void quiet() = 0;
};

struct CaptureOptions {
    int out_fd = -1;
    // Take this many bytes, then read no more: a printer that is not ready.
    std::optional<std::uint64_t> stall_after;
    CaptureListener* listener = nullptr;
};

struct CaptureResult {
    std::uint64_t bytes = 0;   // bytes written to the output
    acctstmt::Outcome output;  // writing the output: its first failure, if any
    bool line_held = false;    // after the command, another process kept the line open too long
};

// How long, once the command has ended, the capture waits for the others that hold the line
// (a child of the command still printing) to close it.
inline constexpr int line_linger_ms = 10000;

// Copies every byte from the master to `out_fd` as it comes. Whenever `wake_fd` becomes
// readable (it is drained here) `command_ended` is asked; once it says yes, the rest that the
// command wrote is taken (unless stalled), also what others holding the line write until
// they close it (line_linger_ms at most), and the loop ends. Once the output cannot be
// written, no more is taken from the line: what would be lost is never taken as printed.
CaptureResult capture(PrinterPty& pty, const CaptureOptions& options, int wake_fd,
                      const std::function<bool()>& command_ended);

}  // namespace vlpt
