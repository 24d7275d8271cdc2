#pragma once
// The whole simulated platform and a Session on it, for running the program in-process.
//
//   sim::SimWorld w;
//   w.files.write_file("names.dat", ...);
//   w.terminal.push_text("SMITH").push_enter()...;
//   int status = run_program(w.session);
//   w.printer.bytes(), w.session.console.row_text(23), w.process.stdout_text

#include "control/session.hpp"
#include "sim/sim_clock.hpp"
#include "sim/sim_files.hpp"
#include "sim/sim_printer.hpp"
#include "sim/sim_process.hpp"
#include "sim/sim_terminal.hpp"

namespace acctstmt::sim {

struct SimWorld {
    SimFiles files;
    SimPrinter printer;
    SimTerminal terminal;
    SimClock clock;
    SimProcess process{files};
    Platform platform{files, printer, terminal, clock, process};
    Session session{platform};
};

}  // namespace acctstmt::sim
