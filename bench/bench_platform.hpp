#pragma once
// The platform of the in-process benchmarks, beside the program's own file port: a console
// that draws nowhere, a printer whose bytes are only counted and hashed, a fixed date.

#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace acctstmt::bench {

class HeadlessTerminal : public Terminal {
public:
    void present(const Console&) override {}
    void present_lazily(const Console&) override {}
    KeyEvent poll_key() override { return {KeyEvent::Kind::end_of_input, {}}; }
    KeyEvent wait_key() override { return {KeyEvent::Kind::end_of_input, {}}; }
    void discard_typeahead() override {}
    void restore() override {}
    bool termination_requested() const override { return false; }
};

// Keeps no bytes, so that memory stays flat however long the statement is.
class CountingPrinter : public PrinterPort {
public:
    PrinterCondition open() override {
        open_ = true;
        return PrinterCondition::ok;
    }
    PrinterCondition write_byte(std::uint8_t byte) override {
        ++count_;
        hash_ = (hash_ ^ byte) * 1099511628211ull;
        return PrinterCondition::ok;
    }
    bool is_open() const override { return open_; }
    void close() override { open_ = false; }

    std::uint64_t count() const { return count_; }
    std::uint64_t hash() const { return hash_; }
    void reset() {
        count_ = 0;
        hash_ = 14695981039346656037ull;
    }

private:
    bool open_ = false;
    std::uint64_t count_ = 0;
    std::uint64_t hash_ = 14695981039346656037ull;
};

class FixedClock : public Clock {
public:
    CalendarDate today() override { return {2026, 12, 21}; }
    std::string timestamp() override { return "2026-12-21T00:00:00"; }
};

class QuietProcess : public ProcessPort {
public:
    void write_stdout(std::string_view) override {}
    void write_stderr(std::string_view) override {}
    bool stdin_redirected() override { return true; }
    bool stdout_redirected() override { return true; }
    void pause_ms(int) override {}
    ProgramCondition open_program(const std::string&) override { return ProgramCondition::missing; }
    ExecFailure exec() override { return ExecFailure::other; }
};

}  // namespace acctstmt::bench
