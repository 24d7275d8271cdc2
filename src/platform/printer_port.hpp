#pragma once
// The first parallel printer, "LPT1", as the core sees it.

#include <cstdint>

namespace acctstmt {

class PrinterPort {
public:
    virtual ~PrinterPort() = default;

    // Opens the device for writing. Returns 0, or the failure number to raise
    // (68, 70, 57, ...); after a failure the device stays closed.
    virtual int open() = 0;

    // Writes one byte at once. Returns 0, or the failure number to raise (24, 25, 27, 68, ...).
    virtual int write_byte(std::uint8_t byte) = 0;

    virtual bool is_open() const = 0;

    // Closing a closed device does nothing.
    virtual void close() = 0;
};

}  // namespace acctstmt
