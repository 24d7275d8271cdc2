// A whole program run on the simulated platform: random bytes for names.dat and master.DAT,
// random typed keys, now and then a printer fault. However it ends (hand-off, end of input,
// break, failure report), the run must end cleanly: exit status 0, the terminal given back,
// both data files exactly as they were, and well-formed printer lines when no fault was
// injected.
//
// Input layout:
//   byte 0      flags: bit 0 no names.dat, bit 1 no master.DAT, bits 2-4 printer fault kind
//   bytes 1-2   the printer write attempt that fails (little-endian), when a fault is chosen
//   bytes 3-4   length of names.dat, bytes 5-6 length of master.DAT (each cut to what is left)
//   then        names.dat bytes, master.DAT bytes, and the rest is the key script:
//               0xFF c  an extended key with scan code c; 0xFE  the operator pauses;
//               0xFD    a terminate request; any other byte, that character key.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "control/program.hpp"
#include "fuzz_check.hpp"
#include "sim/sim_platform.hpp"

namespace {

using acctstmt::fuzz::check;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t left() const { return size_ - at_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned word() {
        const unsigned lo = byte();
        return lo | (static_cast<unsigned>(byte()) << 8);
    }
    std::string_view take(std::size_t n) {
        if (n > left()) n = left();
        std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

using acctstmt::PrinterCondition;
constexpr PrinterCondition printer_faults[] = {
    PrinterCondition::ok,          PrinterCondition::timed_out,
    PrinterCondition::fault,       PrinterCondition::out_of_paper,
    PrinterCondition::unavailable, PrinterCondition::write_protected,
    PrinterCondition::io_error,    PrinterCondition::ok};

// Printer lines: every carriage return is followed by a line feed, and no line holds more
// than 80 characters before it is closed.
void check_printer_lines(const std::string& bytes) {
    int column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 13) {
            check(i + 1 < bytes.size() && bytes[i + 1] == '\n',
                  "a printer carriage return is followed by a line feed");
            column = 0;
        } else if (b == 8) {
            if (column > 0) --column;
        } else if (b >= 32) {
            ++column;
            check(column <= 80, "a printer line holds at most 80 characters");
            if (column == 80)
                check(i + 1 < bytes.size() && bytes[i + 1] == '\r',
                      "a full printer line is closed at once");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    const std::uint8_t flags = in.byte();
    const unsigned fault_attempt = in.word();
    const std::size_t names_length = in.word();
    const std::size_t master_length = in.word();
    const std::string names(in.take(names_length));
    const std::string master(in.take(master_length));
    const bool with_names = (flags & 1) == 0;
    const bool with_master = (flags & 2) == 0;
    const PrinterCondition fault = printer_faults[(flags >> 2) & 7];

    acctstmt::sim::SimWorld w;
    if (with_names) w.files.write_file("names.dat", names);
    if (with_master) w.files.write_file("master.DAT", master);
    w.files.write_file("INVOICE.exe", "#!/bin/sh\n");
    w.process.stdin_is_redirected = true;
    w.process.stdout_is_redirected = true;
    if (fault != PrinterCondition::ok)
        w.printer.fail_write(static_cast<long>(fault_attempt) + 1, fault);

    while (in.left() > 0) {
        const std::uint8_t b = in.byte();
        if (b == 0xFF) {
            w.terminal.push_extended(in.byte());
        } else if (b == 0xFE) {
            w.terminal.push_pause();
        } else if (b == 0xFD) {
            w.terminal.push_terminate();
        } else {
            w.terminal.push_char(b);
        }
    }

    int status = 0;
    bool handed_off = false;
    try {
        status = acctstmt::run_program(w.session);
    } catch (const acctstmt::sim::SimulatedExec&) {
        handed_off = true;
    }

    check(status == 0, "the program ends with exit status 0");
    check(w.terminal.restores >= 1, "the terminal is given back");
    if (handed_off) check(!w.printer.is_open(), "the printer is closed before the hand-off");
    // A missing data file is created empty; an existing one is never written.
    check(w.files.read_file("names.dat") == (with_names ? names : std::string()),
          "names.dat is left as it was");
    if (with_master || w.files.exists("master.DAT"))
        check(w.files.read_file("master.DAT") == (with_master ? master : std::string()),
              "master.DAT is left as it was");
    if (fault == PrinterCondition::ok) check_printer_lines(w.printer.bytes());
    return 0;
}
