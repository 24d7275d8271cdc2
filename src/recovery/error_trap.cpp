#include "recovery/error_trap.hpp"

#include <cstdio>
#include <string>

#include "control/runtime.hpp"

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
void report_line_end(Runtime& rt) {
    if (rt.platform.process.stdout_redirected())
        rt.platform.process.write_stdout("\n");
    else
        rt.console.line_end();
}

void report_text(Runtime& rt, std::string_view text) {
    if (rt.platform.process.stdout_redirected())
        rt.platform.process.write_stdout(text);
    else
        rt.console.write(text);
}

void present_report(Runtime& rt) {
    if (!rt.platform.process.stdout_redirected()) rt.platform.terminal.present(rt.console);
}

}  // namespace

bool ErrorTrap::take(const RuntimeFailure& failure) {
    pending_ = failure.number();
    if (state_ != TrapState::armed) return false;
    state_ = TrapState::handling;
    return true;
}

void write_failure_report(Runtime& rt, const RuntimeFailure& failure) {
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

    report_line_end(rt);
    report_text(rt, line);
    report_line_end(rt);
    present_report(rt);
    if (!rt.platform.process.stdout_redirected()) rt.trap.keep_shown_report(line);
}

void report_and_shutdown(Runtime& rt, const RuntimeFailure& failure) {
    // The report never goes through a print statement, even one that was under way.
    rt.engine.abandon_statement();
    write_failure_report(rt, failure);
    shutdown(rt, 0);
}

void break_exit(Runtime& rt) {
    rt.platform.terminal.discard_typeahead();
    rt.trap.set_break_pending();
    rt.engine.abandon_statement();
    report_text(rt, "*Break*");
    present_report(rt);
    shutdown(rt, 0);
}

void close_all_files(Runtime& rt) noexcept {
    // Past this point nothing may raise: a file that will not close is left to the system.
    try {
        rt.customers.close();
    } catch (...) {
    }
    try {
        rt.transactions.close();
    } catch (...) {
    }
    try {
        rt.engine.close_printer();
    } catch (...) {
    }
}

bool await_key_if_pending(Runtime& rt) {
    if (!rt.trap.pending()) return false;
    ProcessPort& process = rt.platform.process;
    if (process.stdin_redirected() || process.stdout_redirected()) return false;

    Terminal& terminal = rt.platform.terminal;
    rt.console.line_end();
    rt.console.write("Hit any key to return to system");
    terminal.present(rt.console);
    process.pause_ms(key_wait_pause_ms);
    terminal.discard_typeahead();
    // An end of input or a request to terminate ends the wait just as a key does.
    const KeyEvent answer = terminal.wait_key();
    rt.console.line_end();
    terminal.present(rt.console);
    return answer.kind == KeyEvent::Kind::terminate;
}

bool give_up(Runtime& rt) noexcept {
    close_all_files(rt);
    bool asked_to_end = false;
    // Whatever goes wrong on the way out, the terminal is given back.
    try {
        asked_to_end = await_key_if_pending(rt);
        rt.platform.terminal.present(rt.console);
    } catch (...) {
    }
    try {
        rt.platform.terminal.restore();
        // The program's screen leaves with the terminal; the report must not leave with it.
        const std::string& report = rt.trap.shown_report();
        if (!report.empty()) rt.platform.process.write_stdout(report + "\n");
    } catch (...) {
    }
    return asked_to_end || rt.platform.terminal.termination_requested();
}

void shutdown(Runtime& rt, int exit_status) {
    (void)give_up(rt);
    throw ProgramEnd{exit_status};
}

}  // namespace acctstmt
