// The error trap, the failure and break reports, and the shutdown, on the simulated platform.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "control/error_trap.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "sim/sim_platform.hpp"

namespace acctstmt {
namespace {

using sim::SimWorld;

const std::string report_middle = " in line No line number in module ACCTSTMT at address ";
const std::string key_prompt = "Hit any key to return to system";

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The screen row's text without the blanks that fill it to 80 columns.
std::string trimmed_row(const Console& console, int row) {
    std::string text = console.row_text(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Everything the shutdown must let go of: both record files and the printer.
void open_everything(SimWorld& w) {
    open_customer_file(w.session.customers);
    open_transaction_file(w.session.transactions);
    ASSERT_EQ(w.printer.open(), PrinterCondition::ok);
}

void expect_everything_closed(SimWorld& w) {
    EXPECT_FALSE(w.session.customers.is_open());
    EXPECT_FALSE(w.session.transactions.is_open());
    EXPECT_EQ(w.files.handles_open(), 0);
    EXPECT_FALSE(w.printer.is_open());
}

// Runs a step that must end the program, and returns the status it ended with.
template <class Step>
int program_end_status(Step step) {
    try {
        step();
    } catch (const ProgramEnd& end) {
        return exit_code(end.status);
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
}

// ---- The trap's state table.

TEST(ErrorTrap, CatchesOnlyTheFirstFailureAfterItIsArmed) {
    struct Case {
        const char* name;
        bool arm;
        int earlier_failures;  // taken before the one under test
        bool caught;
        TrapState after;
    };
    const Case cases[] = {
        {"unarmed", false, 0, false, TrapState::unarmed},
        {"unarmed, after a failure", false, 1, false, TrapState::unarmed},
        {"armed", true, 0, true, TrapState::handling},
        {"handling", true, 1, false, TrapState::handling},
        {"handling, long after", true, 3, false, TrapState::handling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ErrorTrap trap;
        EXPECT_FALSE(trap.pending().has_value());
        if (c.arm) trap.arm();
        for (int i = 0; i < c.earlier_failures; ++i)
            (void)trap.catches(RuntimeFailure(ErrorNumber::out_of_paper, "test.earlier"));
        EXPECT_EQ(trap.catches(RuntimeFailure(ErrorNumber::file_not_found, "test.now")), c.caught);
        EXPECT_EQ(trap.state(), c.after);
        // The failure stays pending, caught or not; the latest one is what is pending.
        ASSERT_TRUE(trap.pending().has_value());
        EXPECT_EQ(*trap.pending(), ErrorNumber::file_not_found);
    }
}

TEST(ErrorTrap, ABreakIsPendingButNoFailure) {
    ErrorTrap trap;
    trap.arm();
    trap.set_break_pending();
    EXPECT_TRUE(trap.break_pending());
    EXPECT_FALSE(trap.pending().has_value());
    EXPECT_EQ(trap.state(), TrapState::armed);  // a break is never caught
}

// ---- The report line.

struct MessageCase {
    int number;
    const char* message;
};

const MessageCase message_cases[] = {
    {5, "Illegal function call"},   {6, "Overflow"},
    {7, "Out of memory"},           {13, "Type mismatch"},
    {24, "Device timeout"},         {25, "Device fault"},
    {27, "Out of paper"},           {53, "File not found"},
    {57, "Device I/O error"},       {63, "Bad record number"},
    {64, "Bad file name"},          {67, "Too many files"},
    {68, "Device unavailable"},     {70, "Permission denied"},
    {71, "Disk not ready"},         {72, "Disk-media error"},
    {75, "Path/File access error"}, {76, "Path not found"},
    {255, "Unprintable error"},     {1, "Unprintable error"},
    {99, "Unprintable error"},
};

TEST(FailureReport, RedirectedOutputGetsTheWholeLine) {
    for (const MessageCase& c : message_cases) {
        SCOPED_TRACE(c.number);
        SimWorld w;
        w.process.stdout_is_redirected = true;
        w.session.console.write("SCREEN TEXT");
        const RuntimeFailure failure(static_cast<ErrorNumber>(c.number), "test.report_step");
        write_failure_report(w.session, failure);

        const std::string& out = w.process.stdout_text;
        ASSERT_GE(out.size(), 2u);
        EXPECT_EQ(out.front(), '\n');
        EXPECT_EQ(out.back(), '\n');
        const std::string line = out.substr(1, out.size() - 2);
        EXPECT_EQ(line, c.message + report_middle + hex4(program_address) + ":" +
                            hex4(failure.step_address()));
        // Nothing of it went onto the screen.
        EXPECT_EQ(trimmed_row(w.session.console, 1), "SCREEN TEXT");
        EXPECT_EQ(w.session.console.row(), 1);
    }
}

TEST(FailureReport, OnTheConsoleItStartsOnTheNextRowAndEndsTheLine) {
    for (const MessageCase& c : message_cases) {
        SCOPED_TRACE(c.number);
        SimWorld w;
        w.session.console.set_cursor(10, 30);
        w.session.console.write("typed");
        const RuntimeFailure failure(static_cast<ErrorNumber>(c.number), "test.report_step");
        write_failure_report(w.session, failure);

        const std::string line =
            c.message + report_middle + hex4(program_address) + ":" + hex4(failure.step_address());
        // A line longer than the screen is wide goes on at column 1 of the row below.
        const int rows = static_cast<int>((line.size() + 79) / 80);
        std::string shown;
        for (int r = 11; r < 11 + rows; ++r) shown += w.session.console.row_text(r);
        EXPECT_EQ(shown.substr(0, line.size()), line);
        EXPECT_EQ(shown.find_first_not_of(' ', line.size()), std::string::npos);
        EXPECT_EQ(trimmed_row(w.session.console, 10), std::string(29, ' ') + "typed");
        EXPECT_EQ(w.session.console.row(), 11 + rows);
        EXPECT_EQ(w.session.console.col(), 1);
        EXPECT_TRUE(w.process.stdout_text.empty());
        // It is on the screen, not just in the model.
        ASSERT_TRUE(w.terminal.last_frame().has_value());
        EXPECT_EQ(w.terminal.last_frame()->row_text(11), w.session.console.row_text(11));
    }
}

TEST(FailureReport, AddressNamesTheProgramAndTheFailingStep) {
    const std::regex address_form("[0-9A-F]{4}:[0-9A-F]{4}");
    auto address_of = [](int number, std::string_view step) {
        SimWorld w;
        w.process.stdout_is_redirected = true;
        write_failure_report(w.session, RuntimeFailure(static_cast<ErrorNumber>(number), step));
        const std::string& out = w.process.stdout_text;
        const std::size_t at = out.find(" at address ");
        return out.substr(at + 12, out.size() - at - 13);
    };
    const std::string a = address_of(27, "print_engine.write");
    const std::string b = address_of(53, "print_engine.write");
    const std::string c = address_of(27, "hand_off.open");
    const std::string d = address_of(27, "record_file.read");
    for (const std::string& s : {a, b, c, d}) EXPECT_TRUE(std::regex_match(s, address_form)) << s;
    EXPECT_EQ(a, b);  // the step decides, not the number
    EXPECT_NE(a, c);
    EXPECT_NE(c, d);
    EXPECT_EQ(a.substr(0, 4), c.substr(0, 4));  // the first group is the program's
    EXPECT_EQ(c.substr(0, 4), d.substr(0, 4));
}

TEST(FailureReport, FailureUnderwayOnThePrinterIsReportedOnTheScreen) {
    SimWorld w;
    w.session.engine.select_printer();
    w.session.engine.print_text("HEADING", ItemSeparator::none);
    const std::string printed = w.printer.bytes();
    // As the run loop does it: the print call under way is abandoned, and the trap, not
    // armed, hands the failure back for the report.
    const RuntimeFailure failure(ErrorNumber::out_of_paper, "test.print");
    w.session.engine.abandon_print_call();
    ASSERT_FALSE(w.session.trap.catches(failure));
    const int status = program_end_status([&] { report_and_shutdown(w.session, failure); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(w.printer.bytes(), printed);  // nothing more reached the printer
    EXPECT_FALSE(w.session.engine.printer_selected());
    EXPECT_EQ(trimmed_row(w.session.console, 2).substr(0, 12), "Out of paper");
    // The report's own line end, then the prompt's: an empty row between them.
    EXPECT_EQ(trimmed_row(w.session.console, 3), "");
    EXPECT_EQ(trimmed_row(w.session.console, 4), key_prompt);
    expect_everything_closed(w);
}

// The program's screen goes when the terminal is given back: a report shown only there is
// written once more, on the terminal's own screen, after it. Redirected, it is written once.
TEST(FailureReport, OutlivesTheProgramsScreen) {
    struct Case {
        const char* name;
        bool stdin_redirected;
        bool stdout_redirected;
    };
    const Case cases[] = {
        {"console", false, false},
        {"input redirected", true, false},
        {"output redirected", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        w.process.stdin_is_redirected = c.stdin_redirected;
        w.process.stdout_is_redirected = c.stdout_redirected;
        const RuntimeFailure failure(ErrorNumber::file_not_found, "test.step");
        ASSERT_FALSE(w.session.trap.catches(failure));
        const std::string line = "File not found" + report_middle + hex4(program_address) + ":" +
                                 hex4(failure.step_address());

        EXPECT_EQ(program_end_status([&] { report_and_shutdown(w.session, failure); }), 0);
        if (c.stdout_redirected)
            EXPECT_EQ(w.process.stdout_text, "\n" + line + "\n");
        else
            EXPECT_EQ(w.process.stdout_text, line + "\n");
    }
}

// The break line goes with the program's screen like the failure report, so it too is written
// once more on the terminal's own screen after the terminal is given back.
TEST(Shutdown, WritesTheBreakLineAgainAfterTheScreenIsGone) {
    SimWorld w;
    w.session.console.write("ENTER LASTNAME :");
    EXPECT_EQ(program_end_status([&] { break_exit(w.session); }), 0);
    EXPECT_EQ(w.process.stdout_text, "ENTER LASTNAME :*Break*\n");
}

// ---- The shutdown.

TEST(Shutdown, KeyIsAwaitedOnlyAfterAFailureOrBreakAndOnlyOnTheConsole) {
    enum class Pending { none, failure, break_key };
    struct Case {
        const char* name;
        Pending pending;
        bool stdin_redirected;
        bool stdout_redirected;
        bool waits;
    };
    const Case cases[] = {
        {"normal end", Pending::none, false, false, false},
        {"failure", Pending::failure, false, false, true},
        {"break", Pending::break_key, false, false, true},
        {"failure, input redirected", Pending::failure, true, false, false},
        {"failure, output redirected", Pending::failure, false, true, false},
        {"break, both redirected", Pending::break_key, true, true, false},
        {"normal end, redirected", Pending::none, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        open_everything(w);
        w.process.stdin_is_redirected = c.stdin_redirected;
        w.process.stdout_is_redirected = c.stdout_redirected;
        if (c.pending == Pending::failure)
            (void)w.session.trap.catches(RuntimeFailure(ErrorNumber::out_of_paper, "test.step"));
        if (c.pending == Pending::break_key) w.session.trap.set_break_pending();
        w.session.console.set_cursor(5, 1);
        w.session.console.write("LAST LINE");
        // Keys typed before the prompt, then (after a pause) the one that answers it, then
        // one that must be left for whoever reads next.
        w.terminal.push_text("ab").push_pause().push_char('k').push_pause().push_char('z');

        EXPECT_EQ(program_end_status([&] { shutdown(w.session, ConsoleStatus::ended); }), 0);

        expect_everything_closed(w);
        EXPECT_GE(w.terminal.restores, 1);
        EXPECT_EQ(w.terminal.waits, c.waits ? 1 : 0);
        if (c.waits) {
            EXPECT_EQ(trimmed_row(w.session.console, 6), key_prompt);
            EXPECT_EQ(w.process.pauses, std::vector<int>{key_wait_pause_ms});
            EXPECT_GE(w.terminal.discards, 1);
            // The prompt shows only once the keys typed before it are gone: the first key
            // typed after it is the answer.
            ASSERT_TRUE(w.terminal.frame_at_discard().has_value());
            EXPECT_EQ(trimmed_row(*w.terminal.frame_at_discard(), 6), "");
            EXPECT_EQ(trimmed_row(*w.terminal.frame_at_discard(), 5), "LAST LINE");
            EXPECT_EQ(w.terminal.keys_left(), 2u);  // the pause and 'z'
            // The key is not shown, and a line end follows the prompt.
            EXPECT_EQ(trimmed_row(w.session.console, 7), "");
            EXPECT_EQ(w.session.console.row(), 7);
            EXPECT_EQ(w.session.console.col(), 1);
            ASSERT_TRUE(w.terminal.last_frame().has_value());
            EXPECT_EQ(w.terminal.last_frame()->row_text(6), w.session.console.row_text(6));
        } else {
            EXPECT_TRUE(w.process.pauses.empty());
            EXPECT_EQ(trimmed_row(w.session.console, 6), "");
            EXPECT_EQ(w.terminal.keys_left(), 6u);
        }
        EXPECT_EQ(w.process.stdout_text.find(key_prompt), std::string::npos);
    }
}

TEST(Shutdown, PassesTheExitStatusOn) {
    for (ConsoleStatus status :
         {ConsoleStatus::ended, ConsoleStatus::exec_out_of_memory, ConsoleStatus::exec_failed}) {
        SimWorld w;
        EXPECT_EQ(program_end_status([&] { shutdown(w.session, status); }), exit_code(status));
    }
}

TEST(Shutdown, EndOfInputOrTerminateAnswersTheKeyWait) {
    struct Case {
        const char* name;
        bool terminate;
    };
    for (const Case& c : {Case{"end of input", false}, Case{"terminate", true}}) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        (void)w.session.trap.catches(RuntimeFailure(ErrorNumber::device_io_error, "test.step"));
        if (c.terminate) w.terminal.push_terminate();
        EXPECT_EQ(program_end_status([&] { shutdown(w.session, ConsoleStatus::ended); }), 0);
        EXPECT_EQ(w.terminal.waits, 1);
        EXPECT_GE(w.terminal.restores, 1);
    }
}

TEST(Shutdown, ClosesWhatIsOpenEvenWhenOnlyPartOfItWas) {
    SimWorld w;
    open_customer_file(w.session.customers);  // master.DAT and printer not
    EXPECT_EQ(program_end_status([&] { shutdown(w.session, ConsoleStatus::ended); }), 0);
    expect_everything_closed(w);
    EXPECT_EQ(w.printer.bytes(), "");
}

// ---- The break report.

TEST(BreakExit, WordFollowsTheTypedTextOnThePromptRow) {
    struct Case {
        const char* name;
        bool stdout_redirected;
    };
    for (const Case& c : {Case{"console", false}, Case{"output redirected", true}}) {
        SCOPED_TRACE(c.name);
        SimWorld w;
        open_everything(w);
        w.process.stdout_is_redirected = c.stdout_redirected;
        w.session.console.set_cursor(3, 1);
        w.session.console.write("ENTER LASTNAME :SMI");
        // Typed ahead of the break, typed during the pause, the answering key, one left over.
        w.terminal.push_text("JON").push_pause().push_text("xy").push_pause().push_char('k');
        w.terminal.push_pause().push_char('z');

        EXPECT_EQ(program_end_status([&] { break_exit(w.session); }), 0);

        EXPECT_TRUE(w.session.trap.break_pending());
        expect_everything_closed(w);
        EXPECT_GE(w.terminal.restores, 1);
        if (c.stdout_redirected) {
            EXPECT_EQ(w.process.stdout_text, "*Break*");
            EXPECT_EQ(trimmed_row(w.session.console, 3), "ENTER LASTNAME :SMI");
            EXPECT_EQ(w.terminal.waits, 0);
        } else {
            EXPECT_EQ(trimmed_row(w.session.console, 3), "ENTER LASTNAME :SMI*Break*");
            EXPECT_EQ(trimmed_row(w.session.console, 4), key_prompt);
            EXPECT_EQ(w.terminal.waits, 1);
            EXPECT_EQ(w.terminal.keys_left(), 2u);  // the pause and 'z'
            // Written again once the terminal is given back, nothing else.
            EXPECT_EQ(w.process.stdout_text, "ENTER LASTNAME :SMI*Break*\n");
        }
    }
}

TEST(BreakExit, WordWrapsWhenTheTypedTextFillsTheRow) {
    SimWorld w;
    w.process.stdin_is_redirected = true;
    w.session.console.set_cursor(3, 1);
    w.session.console.write(std::string(80, 'A'));
    EXPECT_EQ(program_end_status([&] { break_exit(w.session); }), 0);
    EXPECT_EQ(w.session.console.row_text(3), std::string(80, 'A'));
    EXPECT_EQ(trimmed_row(w.session.console, 4), "*Break*");
}

}  // namespace
}  // namespace acctstmt
