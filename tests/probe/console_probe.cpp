// console_probe: runs line entries on the Linux terminal, the way the dialogue does, and
// writes what was entered to a file.
//
//   console_probe [-o FILE] [-n ENTRIES] [-p PROMPT]
//
// Each entry begins after PROMPT at row 5, column 2 (the last-name prompt of the program).
// FILE receives one line per entry, "entry N: " and the text with bytes outside 32-126 and
// the backslash written as \xHH, then "end: STATUS" when the program ends in any way.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/failure.hpp"
#include "base/whole_number.hpp"
#include "control/line_entry.hpp"
#include "control/session.hpp"
#include "sim/no_files.hpp"
#include "system/linux_process.hpp"
#include "system/linux_terminal.hpp"

using namespace acctstmt;

namespace {

class NoPrinter : public PrinterPort {
public:
    PrinterCondition open() override { return PrinterCondition::unavailable; }
    PrinterCondition write_byte(std::uint8_t) override { return PrinterCondition::unavailable; }
    bool is_open() const override { return false; }
    void close() override {}
};

class FixedClock : public Clock {
public:
    CalendarDate today() override { return {2026, 1, 1}; }
    std::string timestamp() override { return "2026-01-01T00:00:00"; }
};

std::string escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 32 && c < 127 && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    std::string out_path = "/dev/stdout";
    int entries = 1;
    std::string prompt = "ENTER LASTNAME :";
    for (int opt; (opt = ::getopt(argc, argv, "o:n:p:")) != -1;) {
        switch (opt) {
        case 'o': out_path = optarg; break;
        case 'n': {
            const acctstmt::Result<std::uint64_t> n = acctstmt::whole_number("-n", optarg, 1, 1000);
            if (!n) {
                std::fprintf(stderr, "console_probe: %s\n", n.why().c_str());
                return 2;
            }
            entries = static_cast<int>(n.value());
            break;
        }
        case 'p': prompt = optarg; break;
        default:
            std::fprintf(stderr, "usage: console_probe [-o FILE] [-n ENTRIES] [-p PROMPT]\n");
            return 2;
        }
    }
    std::ofstream out(out_path, std::ios::trunc);

    const char* term = std::getenv("TERM");
    LinuxTerminal terminal(LinuxTerminalSettings{.term = term ? term : ""});
    sim::NoFiles files;
    NoPrinter printer;
    FixedClock clock;
    LinuxProcess process(argc, argv, envp);
    Platform platform{files, printer, terminal, clock, process};
    Session session(platform);

    int status = 0;
    try {
        session.console.set_colour(2, 0);
        session.console.clear();
        for (int n = 1; n <= entries; ++n) {
            session.console.set_cursor(5, 2);
            session.console.write(prompt);
            const std::string text = line_entry(session);
            out << "entry " << n << ": " << escaped(text) << std::endl;
        }
        terminal.restore();
    } catch (const ProgramEnd& end) {
        status = exit_code(end.status);
    }
    out << "end: " << status << std::endl;
    return status;
}
