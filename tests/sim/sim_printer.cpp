#include "sim/sim_printer.hpp"

namespace acctstmt::sim {

int SimPrinter::open() {
    ++open_calls_;
    if (open_failures_left_ > 0) {
        --open_failures_left_;
        return open_failure_number_;
    }
    open_ = true;
    return 0;
}

int SimPrinter::write_byte(std::uint8_t byte) {
    ++attempts_;
    if (fail_all_ != 0) return fail_all_;
    if (failing_attempt_ != 0 && attempts_ == failing_attempt_) {
        failing_attempt_ = 0;
        return failing_number_;
    }
    bytes_.push_back(static_cast<char>(byte));
    return 0;
}

void SimPrinter::close() {
    if (open_) ++close_calls_;
    open_ = false;
}

void SimPrinter::fail_open(int times, int number) {
    open_failures_left_ = times;
    open_failure_number_ = number;
}

void SimPrinter::fail_write(long attempt, int number) {
    failing_attempt_ = attempts_ + attempt;
    failing_number_ = number;
}

}  // namespace acctstmt::sim
