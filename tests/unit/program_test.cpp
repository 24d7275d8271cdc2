#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "control/program.hpp"
#include "sim/records.hpp"
#include "sim/sim_platform.hpp"

using namespace acctstmt;
using namespace acctstmt::sim;

namespace {

const std::string rule(80, '=');
const std::string form_feed_line = "\x0c\r\n";

std::string smith_customer() {
    return CustomerRecord{"SMITH", "JOHN", "12 HIGH STREET", "SPRINGFIELD", "12345"}.bytes();
}

std::string smith_purchase() {
    return TransactionRecord{"JOHN", "SMITH", "100.00", "7.00", "3.00", "0", "2", "WIDGET", "A1001"}
        .bytes();
}

// A world with both data files and an INVOICE.exe, ready to run.
struct World : SimWorld {
    World() {
        files.write_file("names.dat", smith_customer());
        files.write_file("master.DAT", smith_purchase());
        files.write_file("INVOICE.exe", "#!/bin/sh\n");
    }
    // Runs the program to its end; the hand-off (or the end of the keys) stops it.
    std::string run() {
        try {
            status = run_program(session);
            return "end";
        } catch (const SimulatedExec& exec) {
            return "exec";
        }
    }
    // Puts a directory where a file was, so that opening it is refused.
    void replace_by_directory(const char* name) {
        std::filesystem::remove(files.path(name));
        files.make_directory(name);
    }
    int status = -1;
};

void type_run(SimTerminal& t, std::string_view last, std::string_view first, std::string_view tag) {
    t.push_text(last).push_enter().push_text(first).push_enter().push_text(tag).push_enter();
}

std::string row(const Console& c, int r) { return c.row_text(r); }

std::string text_at(const Console& c, int r, int col, std::size_t length) {
    return c.row_text(r).substr(static_cast<std::size_t>(col - 1), length);
}

}  // namespace

TEST(ProgramFlow, StartUpCreatesMissingFilesAndShowsThePrompts) {
    SimWorld w;
    // No keys at all: the end of the input ends the program at the first prompt.
    EXPECT_EQ(run_program(w.session), 0);
    EXPECT_TRUE(w.files.exists("names.dat"));
    EXPECT_TRUE(w.files.exists("master.DAT"));
    EXPECT_EQ(w.files.read_file("names.dat"), "");
    ASSERT_TRUE(w.terminal.last_frame());
    const Console& frame = *w.terminal.last_frame();
    EXPECT_EQ(text_at(frame, 1, 2, 20), "PRINTER SHOULD BE ON");
    EXPECT_EQ(text_at(frame, 3, 2, 30), "ENTER AN 'X' TO RETURN TO MENU");
    EXPECT_EQ(text_at(frame, 5, 2, 16), "ENTER LASTNAME :");
    EXPECT_EQ(frame.cell(5, 2).fg, 2);
    // The start-up clear comes before the colour is set: the cells nothing was written to
    // keep the console's first pair.
    EXPECT_EQ(frame.cell(2, 1), (Cell{' ', 7, 0}));
    EXPECT_EQ(frame.cell(25, 80), (Cell{' ', 7, 0}));
    EXPECT_EQ(frame.row(), 5);
    EXPECT_EQ(frame.col(), 18);
    EXPECT_TRUE(w.printer.bytes().empty());
    EXPECT_EQ(w.printer.open_calls(), 0);
}

TEST(ProgramFlow, XAtEitherPromptBeepsAndAsksTheQuestionWithTheDialogueStanding) {
    for (bool at_first_name : {false, true}) {
        World w;
        if (at_first_name) w.terminal.push_text("SMITH").push_enter();
        w.terminal.push_text("X").push_enter();
        // Ended at the question by the end of the keys.
        EXPECT_EQ(w.run(), "end");
        const Console& frame = *w.terminal.last_frame();
        EXPECT_EQ(text_at(frame, 23, 51, 22), "PRINT ANOTHER Y/N ----");
        EXPECT_EQ(frame.cell(23, 51).fg, 10);
        EXPECT_EQ(text_at(frame, 5, 2, 16), "ENTER LASTNAME :");
        if (at_first_name) {
            EXPECT_EQ(text_at(frame, 5, 25, 12), " FIRSTNAME :");
        }
        EXPECT_EQ(w.terminal.bells, 1u);
        EXPECT_TRUE(w.printer.bytes().empty()) << "no statement in a run left with X";
        EXPECT_EQ(w.session.console.fg(), 2) << "colour back to 2 on 0 after the question";
    }
}

TEST(ProgramFlow, ShortNamesAreRefusedAndTheStepRepeats) {
    World w;
    // A customer whose names begin with "X " and "  ": the statement shows whom it was for.
    w.files.write_file("names.dat",
                       CustomerRecord{"X", "", "1 SHORT NAME ROAD", "NOWHERE", "00000"}.bytes());
    // "" and "x" refused; "X " accepted as a two-character name.
    w.terminal.push_enter().push_text("x").push_enter().push_text("X ").push_enter();
    // One character refused at the first-name prompt, then two blanks accepted.
    w.terminal.push_text("J").push_enter().push_text("  ").push_enter();
    w.terminal.push_enter();  // empty tag
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.terminal.bells, 3u);
    // The statement was printed for the names accepted: the heading, then their customer.
    EXPECT_EQ(w.printer.bytes().substr(0, 41), std::string(39, ' ') + "\r\n");
    EXPECT_NE(w.printer.bytes().find("1 SHORT NAME ROAD"), std::string::npos);
}

TEST(ProgramFlow, TagOfMoreThan65IsRefusedWithoutClearing) {
    World w;
    w.terminal.push_text("SMITH").push_enter().push_text("JOHN").push_enter();
    w.terminal.push_text(std::string(66, 'T')).push_enter();
    w.terminal.push_text(std::string(65, 'U')).push_enter();
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.terminal.bells, 1u);
    const std::string& out = w.printer.bytes();
    EXPECT_NE(out.find("\r\n" + std::string(65, 'U') + "\r\n"), std::string::npos);
    EXPECT_EQ(out.find("TTTT"), std::string::npos) << "the refused tag is never printed";
}

TEST(ProgramFlow, StatementRunPutsTheRuleLineOnRow8AndTheListingBelow) {
    World w;
    type_run(w.terminal, "SMITH", "JOHN", "");
    EXPECT_EQ(w.run(), "end");
    const Console& c = w.session.console;
    EXPECT_EQ(text_at(c, 5, 5, 45), "ENTER TAG MESSAGE BELOW OR <ENTER> IF NONE >>");
    EXPECT_EQ(row(c, 8), rule);
    EXPECT_EQ(text_at(c, 9, 15, 6), "WIDGET");
    EXPECT_EQ(text_at(c, 23, 51, 22), "PRINT ANOTHER Y/N ----");
    EXPECT_EQ(w.printer.bytes().substr(w.printer.bytes().size() - 3), form_feed_line);
}

TEST(ProgramFlow, OnlyCapitalYStartsAnotherRunOnAClearedScreen) {
    struct Case {
        Key key;
        bool another;
    };
    const Case cases[] = {
        {Key{'Y', false}, true},        {Key{'y', false}, false}, {Key{'N', false}, false},
        {Key{'\r', false}, false},      {Key{27, false}, false},  {Key{scan::f1, true}, false},
        {Key{'Y' - 0x30, true}, false},  // an extended key whose code is not "Y"
    };
    for (const Case& c : cases) {
        World w;
        w.terminal.push_text("X").push_enter().push_key(c.key);
        const std::string how = w.run();
        if (c.another) {
            EXPECT_EQ(how, "end");
            // The new run asks again, on a cleared screen, with an empty entry.
            const Console& frame = *w.terminal.last_frame();
            EXPECT_EQ(text_at(frame, 5, 2, 17), "ENTER LASTNAME : ");
            EXPECT_EQ(row(frame, 23), std::string(80, ' '));
        } else {
            EXPECT_EQ(how, "exec") << int(c.key.code);
            ASSERT_EQ(w.process.exec_paths.size(), 1u);
        }
    }
}

TEST(ProgramFlow, TwoRunsInARowTotalOnlyTheirOwnCustomer) {
    World w;
    w.files.write_file(
        "names.dat",
        smith_customer() +
            CustomerRecord{"JONES", "MARY", "1 LOW ROAD", "SHELBYVILLE", "54321"}.bytes());
    w.files.write_file("master.DAT",
                       smith_purchase() + TransactionRecord{"MARY", "JONES", "50.00", "0", "0",
                                                            "20.00", "1", "LAMP", "B2"}
                                              .bytes());
    type_run(w.terminal, "SMITH", "JOHN", "");
    w.terminal.push_text("Y");
    type_run(w.terminal, "JONES", "MARY", "");
    EXPECT_EQ(w.run(), "end");
    const std::string& out = w.printer.bytes();
    const auto second = out.find(form_feed_line) + form_feed_line.size();
    const std::string second_statement = out.substr(second);
    EXPECT_NE(second_statement.find("TOTAL PURCHASES = $    50.00\r\n"), std::string::npos);
    EXPECT_NE(second_statement.find("BALANCE ** DUE ** TO DATE = $    30.00\r\n"),
              std::string::npos);
    EXPECT_EQ(second_statement.find("WIDGET"), std::string::npos);
}

TEST(ErrorTrapFlow, FailureOpeningTransactionsIsCaughtAndLaterPassesPrintOnlyTheFormFeed) {
    World w;
    w.replace_by_directory("master.DAT");
    // The question comes at once; "Y" gives a normal dialogue; the pass prints only the FF.
    w.terminal.push_text("Y");
    type_run(w.terminal, "SMITH", "JOHN", "");
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.session.trap.state(), TrapState::handling);
    // A count of 0: no record read, not even the heading of record 1.
    EXPECT_EQ(w.printer.bytes(), form_feed_line);
    EXPECT_EQ(w.process.stdout_text, "");
}

TEST(ErrorTrapFlow, SecondFailureEndsTheProgramWithTheReport) {
    World w;
    w.replace_by_directory("master.DAT");
    w.replace_by_directory("INVOICE.exe");  // leaving fails: no longer caught
    w.process.stdout_is_redirected = true;
    w.terminal.push_text("N");
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(
        w.process.stdout_text.find("\nPath/File access error in line No line number in module "
                                   "ACCTSTMT at address "),
        0u)
        << w.process.stdout_text;
    EXPECT_TRUE(w.process.exec_paths.empty());
}

TEST(ErrorTrapFlow, FailureBeforeArmingEndsBeforeAnyPrompt) {
    World w;
    w.replace_by_directory("names.dat");
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.session.trap.state(), TrapState::unarmed);
    EXPECT_EQ(w.session.console.row_text(1).find("PRINTER"), std::string::npos);
    const std::string report = w.session.console.row_text(2);
    EXPECT_EQ(report.substr(0, 31), "Path/File access error in line ");
    for (const auto& call : w.files.open_log())
        EXPECT_NE(call.name, "master.DAT") << "the transaction file is never reached";
}

TEST(ErrorTrapFlow, PrinterFailureMidPassGoesToTheQuestionWithTheColumnKept) {
    World w;
    type_run(w.terminal, "SMITH", "JOHN", "");
    w.terminal.push_text("Y");
    w.terminal.push_text("X").push_enter().push_text("N");
    // Fail in the middle of the title line: 4 heading lines of 41 bytes, 5 empty lines of 2,
    // then "Today is " (9 bytes): the 10th byte of the title line fails.
    const long failing = 4 * 41 + 5 * 2 + 10;
    w.printer.fail_write(failing, PrinterCondition::out_of_paper);
    EXPECT_EQ(w.run(), "exec");
    EXPECT_EQ(w.printer.bytes(), std::string(39, ' ') + "\r\n" + std::string(39, ' ') + "\r\n" +
                                     std::string(39, ' ') + "\r\n" + std::string(39, ' ') + "\r\n" +
                                     "\r\n\r\n\r\n\r\n\r\nToday is ");
    EXPECT_EQ(w.session.engine.printer_column(), 9);
    EXPECT_FALSE(w.session.engine.printer_selected());
    EXPECT_EQ(w.session.trap.state(), TrapState::handling);
}

TEST(ProgramFlow, RequestToEndDuringThePassStopsItAndGivesTheTerminalBack) {
    World w;
    std::string many;
    for (int i = 0; i < 50; ++i) many += smith_purchase();
    w.files.write_file("master.DAT", many);
    type_run(w.terminal, "SMITH", "JOHN", "");
    w.terminal.push_text("N");
    // Asked while the dialogue runs; only the pass, between key waits, looks at it.
    w.terminal.terminate_requested = true;
    EXPECT_EQ(w.run(), "end");
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.printer.bytes(), "");
    EXPECT_GE(w.terminal.restores, 1);
    EXPECT_TRUE(w.process.exec_paths.empty());
    EXPECT_EQ(w.terminal.keys_left(), 1u) << "the question was never reached";
}
