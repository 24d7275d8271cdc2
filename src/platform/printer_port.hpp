#pragma once
// The first parallel printer, "LPT1", as the core sees it. Conditions, not failure numbers:
// the print engine maps them onto the failure table, as the record files map file conditions.

#include <cstddef>
#include <cstdint>
#include <span>

namespace acctstmt {

enum class PrinterCondition {
    ok,
    timed_out,        // off-line, or busy for longer than the time-out
    out_of_paper,     // the printer reports paper out
    fault,            // the printer reports a fault
    unavailable,      // no printer device there, or not a character device
    write_protected,  // the device refuses writing to us (permissions, read-only)
    io_error,         // any other failure of the device
};

class PrinterPort {
public:
    virtual ~PrinterPort() = default;

    // Opens the device for writing; after a failure the device stays closed.
    virtual PrinterCondition open() = 0;

    // Writes one byte at once.
    virtual PrinterCondition write_byte(std::uint8_t byte) = 0;

    // Writes the bytes in order, as many at a time as the device takes; `written` counts those
    // it accepted before a failure. Only programs not bound to byte-by-byte printing use it.
    virtual PrinterCondition write_block(std::span<const std::uint8_t> bytes,
                                         std::size_t& written) {
        for (written = 0; written < bytes.size(); ++written) {
            const PrinterCondition c = write_byte(bytes[written]);
            if (c != PrinterCondition::ok) return c;
        }
        return PrinterCondition::ok;
    }

    // How many of the bytes accepted last may not be on paper yet, held in the device's or the
    // printer's own buffers: whoever says where to print again counts them as not printed.
    virtual std::uint64_t bytes_maybe_held() const { return 0; }

    // Neither a pseudo-terminal nor a printer port says how much it holds: a pseudo-terminal
    // takes up to about 64 KB that nobody has read, a printer keeps its own buffer. This much of
    // the last bytes is taken to be held, by the device and by whoever reads what it took.
    static constexpr std::uint64_t held_at_most = std::uint64_t{128} << 10;

    virtual bool is_open() const = 0;

    // Closing a closed device does nothing.
    virtual void close() = 0;
};

}  // namespace acctstmt
