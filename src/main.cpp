// acctstmt: prints a customer's statement of account, then starts the menu program.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "base/command_line.hpp"

#include "control/program.hpp"
#include "control/session.hpp"
#include "system/linux_clock.hpp"
#include "system/linux_files.hpp"
#include "system/linux_printer.hpp"
#include "system/linux_process.hpp"
#include "system/linux_terminal.hpp"
#include "system/standard_streams.hpp"

namespace {

constexpr std::string_view help_text =
    "Usage: acctstmt\n"
    "Prints a customer's statement of account on the printer, then starts the shop's menu\n"
    "program INVOICE.exe in its place. Run it in the directory that holds names.dat,\n"
    "master.DAT and INVOICE.exe; the printer is the device named by ACCTSTMT_LPT1, else\n"
    "/dev/lp0. Any other arguments are the menu program's.\n"
    "See 'man acctstmt'.\n";

// Nothing but the program's own options here: they are answered without the program.
struct NoOptions {};

// `acctstmt --version` or `acctstmt --help` alone is asked of the program, not of the menu
// program, and must not start it (it would make empty data files here): the exit status, or
// none for any other command line.
std::optional<int> answered_alone(int argc, char** argv) {
    using namespace acctstmt;
    if (argc != 2) return std::nullopt;
    const std::string_view only = argv[1];
    if (only != "--version" && only != "--help") return std::nullopt;
    const ProgramInfo program{"acctstmt", ACCTSTMT_VERSION, help_text, 1};
    if (only == "--help")
        return answer_command_line(CommandLineOf<NoOptions>(std::in_place_type<ShowHelp>), program,
                                   std::cout, std::cerr);
    return answer_command_line(CommandLineOf<NoOptions>(std::in_place_type<ShowVersion>), program,
                               std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace acctstmt;
    fill_closed_standard_streams();
    if (const std::optional<int> status = answered_alone(argc, argv)) return *status;
    // Writes check their results; a closed pipe or a file size limit is an error there, not
    // the end of the process. The menu program gets the defaults back.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The printer redirection is the one setting the program reads; TERM only tells how to
    // draw on the terminal.
    LinuxFiles files;
    LinuxPrinter printer(acctstmt::environment_variable("ACCTSTMT_LPT1"));
    LinuxTerminalSettings settings;
    settings.term = acctstmt::environment_variable("TERM");
    LinuxTerminal terminal(settings);
    // Keys typed on a terminal without a screen would go unanswered: say why and stop, before
    // anything else happens. Redirected keys run without a screen, as meant.
    if (!terminal.has_display() && ::isatty(STDIN_FILENO) == 1) {
        terminal.restore();
        std::fprintf(stderr, "acctstmt: %s\n", terminal.no_display_reason().c_str());
        return 1;
    }
    // SIGTERM or SIGHUP must not sit out a stalled printer's whole time-out.
    printer.set_stop_request([&terminal] { return terminal.termination_requested(); });
    LinuxClock clock;
    LinuxProcess process(argc, argv, environ);
    Platform platform{files, printer, terminal, clock, process};
    Session session(platform);
    try {
        const int status = run_program(session);
        // The screen said the program could not be started; this says why, once the terminal
        // is the shell's again.
        if (!process.refusal().empty())
            std::fprintf(stderr, "acctstmt: %s\n", process.refusal().c_str());
        return status;
    } catch (const std::exception& e) {
        // Nothing the program raises ends up here; whatever does must not leave the terminal
        // in raw mode.
        terminal.restore();
        std::fprintf(stderr, "acctstmt: %s\n", e.what());
        return 1;
    }
}
