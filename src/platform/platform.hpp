#pragma once
// Everything the core asks of the system it runs on.

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/printer_port.hpp"
#include "platform/process.hpp"
#include "platform/terminal.hpp"

namespace acctstmt {

struct Platform {
    FilePort& files;
    PrinterPort& printer;
    Terminal& terminal;
    Clock& clock;
    ProcessPort& process;
};

}  // namespace acctstmt
