#pragma once
// How the programs end, as their exit statuses: one table for the console program, one for
// the tools (the month-end run and the data tool). The man pages list the same numbers.

#include <optional>

namespace acctstmt {

// The console program normally never ends itself: it becomes the menu program.
enum class ConsoleStatus : int {
    ended = 0,               // the operator or a signal ended it, or a failure was reported
    exec_out_of_memory = 8,  // the menu program could not be started for want of memory
    exec_failed = 255,       // the menu program could not be started
};

enum class ToolStatus : int {
    ok = 0,
    findings = 1,       // some statements could not be made; the data tool found errors
    unusable = 2,       // the command line or the data files cannot be used
    output_failed = 3,  // what was made could not be written (printer, file, PDF)
};

// A tool's end: its status, or the signal that stopped it.
struct ToolEnd {
    ToolEnd(ToolStatus how = ToolStatus::ok)
        : status(how) {}  // NOLINT(google-explicit-constructor)
    static ToolEnd stopped_by(int signal_number) {
        ToolEnd end;
        end.signal = signal_number;
        return end;
    }

    ToolStatus status;
    std::optional<int> signal;  // stopped by this signal between two pieces of work

    // The exit status: 128 + the signal when one stopped it.
    int exit_code() const { return signal ? 128 + *signal : static_cast<int>(status); }
};

inline int exit_code(ToolStatus status) { return static_cast<int>(status); }
inline int exit_code(ConsoleStatus status) { return static_cast<int>(status); }

}  // namespace acctstmt
