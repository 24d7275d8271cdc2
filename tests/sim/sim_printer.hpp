#pragma once
// A printer that keeps every byte it accepts, with faults that a test can inject.
//
//   SimPrinter printer;
//   printer.fail_open(2, PrinterCondition::unavailable);   // two opens fail, the third succeeds
//   printer.fail_write(5, PrinterCondition::out_of_paper); // the 5th write from now fails (once)
//   ... run the code ...
//   printer.bytes()                  // what reached the device, in order

#include <cstdint>
#include <string>

#include "platform/printer_port.hpp"

namespace acctstmt::sim {

class SimPrinter : public PrinterPort {
public:
    PrinterCondition open() override;
    PrinterCondition write_byte(std::uint8_t byte) override;
    bool is_open() const override { return open_; }
    void close() override;
    std::uint64_t bytes_maybe_held() const override { return held_; }

    // How many of the last accepted bytes the device says it may still hold.
    void hold(std::uint64_t bytes) { held_ = bytes; }

    // The next `times` opens fail with `condition`.
    void fail_open(int times, PrinterCondition condition);
    // The `attempt`-th write attempt from now (1 = the next one) fails with `condition`; that byte
    // is not kept, later ones are. One such fault at a time; a new call replaces it.
    void fail_write(long attempt, PrinterCondition condition);
    // Every write attempt from now on fails with `condition` (ok lifts it).
    void fail_all_writes(PrinterCondition condition) { fail_all_ = condition; }

    // The bytes accepted so far, in order.
    const std::string& bytes() const { return bytes_; }
    void clear_bytes() { bytes_.clear(); }

    long write_attempts() const { return attempts_; }
    int open_calls() const { return open_calls_; }
    int close_calls() const { return close_calls_; }

private:
    bool open_ = false;
    int open_failures_left_ = 0;
    PrinterCondition open_failure_ = PrinterCondition::ok;
    long failing_attempt_ = 0;
    PrinterCondition failing_condition_ = PrinterCondition::ok;
    PrinterCondition fail_all_ = PrinterCondition::ok;
    long attempts_ = 0;
    int open_calls_ = 0;
    int close_calls_ = 0;
    std::string bytes_;
    std::uint64_t held_ = 0;
};

}  // namespace acctstmt::sim
