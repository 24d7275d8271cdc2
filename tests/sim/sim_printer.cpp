/*
 * Counts each open and write before answering it from the faults a test has set, so failed calls
 * count too. Only accepted bytes are kept.
 */
#include "sim/sim_printer.hpp"

namespace acctstmt::sim {

PrinterCondition SimPrinter::open() {
    ++open_calls_;
    if (open_failures_left_ > 0) {
        --open_failures_left_;
        return open_failure_;
    }
    open_ = true;
    return PrinterCondition::ok;
}

PrinterCondition SimPrinter::write_byte(std::uint8_t byte) {
    ++attempts_;
    if (fail_all_ != PrinterCondition::ok) return fail_all_;
    // attempts_ must equal the stored number exactly; clearing it makes the fault strike once.
    if (failing_attempt_ != 0 && attempts_ == failing_attempt_) {
        failing_attempt_ = 0;
        return failing_condition_;
    }
    bytes_.push_back(static_cast<char>(byte));
    return PrinterCondition::ok;
}

void SimPrinter::close() {
    if (open_) ++close_calls_;
    open_ = false;
}

void SimPrinter::fail_open(int times, PrinterCondition condition) {
    open_failures_left_ = times;
    open_failure_ = condition;
}

void SimPrinter::fail_write(long attempt, PrinterCondition condition) {
    // Kept as an absolute number: after 3 attempts, fail_write(5) fails attempt 8.
    failing_attempt_ = attempts_ + attempt;
    failing_condition_ = condition;
}

}  // namespace acctstmt::sim
