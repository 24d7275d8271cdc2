#pragma once
// What the program holds from start-up to its end: the platform, the console model, both
// record files, the print engine and the error trap. The ends of the program close and give
// back all of it; the values of a statement run are not here.

#include "console/console.hpp"
#include "control/error_trap.hpp"
#include "data/record_file.hpp"
#include "output/print_engine.hpp"
#include "platform/platform.hpp"

namespace acctstmt {

struct Session {
    explicit Session(Platform& p)
        : platform(p),
          customers(p.files),
          transactions(p.files),
          engine(&console, p.printer, [this] { platform.terminal.present_lazily(console); }) {}

    Platform& platform;
    Console console;
    RecordFile customers;     // names.dat
    RecordFile transactions;  // master.DAT
    PrintEngine engine;
    ErrorTrap trap;
};

}  // namespace acctstmt
