#pragma once
// The whole simulated platform and a Runtime on it, for running the program in-process.
//
//   sim::SimWorld w;
//   w.files.write_file("names.dat", ...);
//   w.terminal.push_text("SMITH").push_enter()...;
//   int status = run_program(w.rt);
//   w.printer.bytes(), w.rt.console.row_text(23), w.process.stdout_text

#include <string>

#include "control/runtime.hpp"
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
    SimProcess process;
    Platform platform{files, printer, terminal, clock, process};
    Runtime rt{platform};

    // The names as the dialogue leaves them: the texts and their lengths.
    void type_names(const std::string& last, const std::string& first) {
        rt.typed_last_name = last;
        rt.typed_first_name = first;
        rt.last_name_length = static_cast<Number>(last.size());
        rt.first_name_length = static_cast<Number>(first.size());
    }
};

}  // namespace acctstmt::sim
