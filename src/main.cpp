// acctstmt: prints a customer's statement of account, then starts the menu program.

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "control/program.hpp"
#include "platform/linux_clock.hpp"
#include "platform/linux_files.hpp"
#include "platform/linux_printer.hpp"
#include "platform/linux_process.hpp"
#include "platform/linux_terminal.hpp"
#include "recovery/session.hpp"

namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace acctstmt;
    // The printer redirection is the one setting the program reads; TERM only tells how to
    // draw on the terminal.
    LinuxFiles files;
    LinuxPrinter printer(env_or_empty("ACCTSTMT_LPT1"));
    LinuxTerminalSettings settings;
    settings.term = env_or_empty("TERM");
    LinuxTerminal terminal(settings);
    // SIGTERM or SIGHUP must not sit out a stalled printer's whole time-out.
    printer.set_stop_request([&terminal] { return terminal.termination_requested(); });
    LinuxClock clock;
    LinuxProcess process(argc, argv, environ);
    Platform platform{files, printer, terminal, clock, process};
    Session session(platform);
    try {
        return run_program(session);
    } catch (const std::exception& e) {
        // Nothing the program raises ends up here; whatever does must not leave the terminal
        // in raw mode.
        terminal.restore();
        std::fprintf(stderr, "acctstmt: %s\n", e.what());
        return 1;
    }
}
