#pragma once
// A printer that keeps every byte it accepts, with faults that a test can inject.
//
//   SimPrinter printer;
//   printer.fail_open(2, 68);        // the next two opens fail with 68, the third succeeds
//   printer.fail_write(5, 27);       // the 5th write attempt from now fails with 27 (once)
//   ... run the code ...
//   printer.bytes()                  // what reached the device, in order

#include <cstdint>
#include <string>

#include "platform/printer_port.hpp"

namespace acctstmt::sim {

class SimPrinter : public PrinterPort {
public:
    int open() override;
    int write_byte(std::uint8_t byte) override;
    bool is_open() const override { return open_; }
    void close() override;

    // The next `times` opens fail with `number`.
    void fail_open(int times, int number);
    // The `attempt`-th write attempt from now (1 = the next one) fails with `number`; that byte
    // is not kept, later ones are. One such fault at a time; a new call replaces it.
    void fail_write(long attempt, int number);
    // Every write attempt from now on fails with `number` (0 lifts it).
    void fail_all_writes(int number) { fail_all_ = number; }

    // The bytes accepted so far, in order.
    const std::string& bytes() const { return bytes_; }
    void clear_bytes() { bytes_.clear(); }

    long write_attempts() const { return attempts_; }
    int open_calls() const { return open_calls_; }
    int close_calls() const { return close_calls_; }

private:
    bool open_ = false;
    int open_failures_left_ = 0;
    int open_failure_number_ = 0;
    long failing_attempt_ = 0;
    int failing_number_ = 0;
    int fail_all_ = 0;
    long attempts_ = 0;
    int open_calls_ = 0;
    int close_calls_ = 0;
    std::string bytes_;
};

}  // namespace acctstmt::sim
