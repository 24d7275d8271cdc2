#include "control/error_trap.hpp"

#include <cstdio>
#include <string>

#include "control/session.hpp"

namespace acctstmt {

namespace {

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

// Report texts go to the standard output. While that is the console they are written on the
// console model at its cursor, so that they appear on the screen in their place; once it is
// redirected they go to the process's own standard output instead, with "\n" line ends.
void report_line_end(Session& session) {
    if (session.platform.process.stdout_redirected())
        session.platform.process.write_stdout("\n");
    else
        session.console.line_end();
}

void report_text(Session& session, std::string_view text) {
    if (session.platform.process.stdout_redirected())
        session.platform.process.write_stdout(text);
    else
        session.console.write(text);
}

void present_report(Session& session) {
    if (!session.platform.process.stdout_redirected())
        session.platform.terminal.present(session.console);
}

}  // namespace

bool ErrorTrap::catches(const RuntimeFailure& failure) {
    pending_ = failure.number();
    if (state_ != TrapState::armed) return false;
    state_ = TrapState::handling;
    return true;
}

namespace {

// The report line of a failure, as the screen shows it.
std::string report_line(const RuntimeFailure& failure) {
    std::string line(failure_message(failure.number()));
    line += " in ";
    line += "line ";
    line += "No line number in ";
    line += "module ";
    line += "ACCTSTMT";
    line += " at address ";
    line += hex4(program_address);
    line += ':';
    line += hex4(failure.step_address());
    return line;
}

}  // namespace

void say_without_screen(Session& session, const RuntimeFailure& failure) {
    ProcessPort& process = session.platform.process;
    if (process.stdin_redirected())
        process.write_stderr("acctstmt: " + report_line(failure) + "\n");
}

void write_failure_report(Session& session, const RuntimeFailure& failure) {
    const std::string line = report_line(failure);
    report_line_end(session);
    report_text(session, line);
    report_line_end(session);
    present_report(session);
    if (!session.platform.process.stdout_redirected()) {
        session.trap.keep_shown_report(line);
        say_without_screen(session, failure);
    }
}

void report_and_shutdown(Session& session, const RuntimeFailure& failure) {
    write_failure_report(session, failure);
    shutdown(session, ConsoleStatus::ended);
}

void break_exit(Session& session) {
    session.platform.terminal.discard_typeahead();
    session.trap.set_break_pending();
    report_text(session, "*Break*");
    present_report(session);
    // As the failure report: the line must outlive the program's screen.
    if (!session.platform.process.stdout_redirected()) {
        std::string line = session.console.row_text(session.console.row());
        line.erase(line.find_last_not_of(' ') + 1);
        session.trap.keep_shown_report(line);
    }
    shutdown(session, ConsoleStatus::ended);
}

void close_all_files(Session& session) noexcept {
    // Past this point nothing may raise: a file that will not close is left to the system.
    try {
        session.customers.close();
    } catch (...) {
    }
    try {
        session.transactions.close();
    } catch (...) {
    }
    try {
        session.engine.close_printer();
    } catch (...) {
    }
}

bool await_key_if_pending(Session& session) {
    if (!session.trap.pending() && !session.trap.break_pending()) return false;
    ProcessPort& process = session.platform.process;
    if (process.stdin_redirected() || process.stdout_redirected()) return false;

    Terminal& terminal = session.platform.terminal;
    session.console.line_end();
    terminal.present(session.console);
    process.pause_ms(key_wait_pause_ms);
    terminal.discard_typeahead();
    // Asked for only now: the first key typed once it shows is the answer, none before it.
    session.console.write("Hit any key to return to system");
    terminal.present(session.console);
    // An end of input or a request to terminate ends the wait just as a key does.
    const KeyEvent answer = terminal.wait_key();
    session.console.line_end();
    terminal.present(session.console);
    return answer.kind == KeyEvent::Kind::terminate;
}

bool wind_down_and_check_end_request(Session& session) noexcept {
    close_all_files(session);
    bool asked_to_end = false;
    // Whatever goes wrong on the way out, the terminal is given back.
    try {
        asked_to_end = await_key_if_pending(session);
        session.platform.terminal.present(session.console);
    } catch (...) {
    }
    try {
        session.platform.terminal.restore();
        // The program's screen leaves with the terminal; the report must not leave with it.
        const std::string& report = session.trap.shown_report();
        if (!report.empty()) session.platform.process.write_stdout(report + "\n");
    } catch (...) {
    }
    return asked_to_end || session.platform.terminal.termination_requested();
}

void shutdown(Session& session, ConsoleStatus status) {
    (void)wind_down_and_check_end_request(session);
    throw ProgramEnd{status};
}

}  // namespace acctstmt
