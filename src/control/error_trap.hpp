#pragma once
// The one error trap of the program, and the ends of the program: the failure and break
// reports and the shutdown.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.hpp"

namespace acctstmt {

struct Session;

enum class TrapState { unarmed, armed, handling };

class ErrorTrap {
public:
    TrapState state() const { return state_; }
    // From now on the first failure goes to the print-another question.
    void arm() { state_ = TrapState::armed; }
    // Records the failure as pending. True when it is caught (the run loop goes on at the
    // question, the trap now handling); false when it must end the program with a report.
    bool catches(const RuntimeFailure& failure);
    // A break ends the program with its own report; it is never a caught failure.
    void set_break_pending() { break_pending_ = true; }
    bool break_pending() const { return break_pending_; }
    std::optional<ErrorNumber> pending() const { return pending_; }

    // The failure report as written on the console, kept so that it can be written again on
    // the terminal once that is given back (the program's screen goes with it).
    void keep_shown_report(std::string line) { shown_report_ = std::move(line); }
    const std::string& shown_report() const { return shown_report_; }

private:
    TrapState state_ = TrapState::unarmed;
    std::optional<ErrorNumber> pending_;
    bool break_pending_ = false;
    std::string shown_report_;
};

// Keys from a pipe or a file run without a screen: a failure, caught or not, is also said on
// standard error, where someone sees it.
void say_without_screen(Session& session, const RuntimeFailure& failure);

// The report line on standard output: a line end, the message, " in line No line number in
// module ACCTSTMT at address XXXX:XXXX", a line end.
void write_failure_report(Session& session, const RuntimeFailure& failure);

// A failure that is not caught: the report, then shutdown(0).
[[noreturn]] void report_and_shutdown(Session& session, const RuntimeFailure& failure);

// Ctrl-C in a line entry: "*Break*" at the cursor, then shutdown(0).
[[noreturn]] void break_exit(Session& session);

// Closes everything, the key wait after a pending failure or break (not when redirected),
// the terminal given back; throws ProgramEnd{status}.
[[noreturn]] void shutdown(Session& session, ConsoleStatus status);

// The steps the shutdown and the hand-off share.

// Both record files and the printer device; never raises.
void close_all_files(Session& session) noexcept;

// When a failure or a break is pending and neither standard input nor standard output is
// redirected: "Hit any key to return to system" and one key awaited. Otherwise nothing.
// True when the process was asked to end (SIGTERM, SIGHUP) instead of a key coming.
bool await_key_if_pending(Session& session);

// The end of the program short of ending the process: all files closed, the key wait,
// the terminal given back. Never raises. True when the process was asked to end on the way
// (or before), so that nothing more may be started.
bool wind_down_and_check_end_request(Session& session) noexcept;

// The first group of every report address: it stands for the program as a whole.
inline constexpr std::uint16_t program_address = name_address("ACCTSTMT");

// How long the key wait holds off before it asks for the key, so that keys still arriving
// from before the report cannot dismiss it unread.
inline constexpr int key_wait_pause_ms = 500;

}  // namespace acctstmt
