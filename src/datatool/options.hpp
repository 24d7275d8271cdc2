#pragma once
// The command line of the data tool.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/command_line.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::datatool {

enum class Command {
    check,
    list_customers,
    list_transactions,
    find,
    export_customers,
    export_transactions,
    import_customers,
    import_transactions,
    set,
};
using Format = RowFormat;

struct DataOptions {
    Command command = Command::check;
    std::optional<Format> format;  // list: none means table on a terminal, else CSV
    std::string last_name;         // find
    std::optional<std::string> first_name;
    std::string dir = ".";
    std::string import_file;  // import: the CSV or JSON lines to read
    std::string set_file;     // set: names.dat or master.DAT
    std::uint32_t set_record = 0;
    std::string set_field;
    std::string set_value;
    bool write = false;       // import, set: write the change (else only show it)
    bool backup = true;       // import, set: keep the old file beside the new one
    bool remove = false;      // import: remove the records the file does not name
    bool as_written = false;  // import, set: keep amounts as written, each warned of
};

using ParsedCommandLine = CommandLineOf<DataOptions>;

// `[--dir DIR] check | list customers|transactions [--format F] | find LAST [FIRST]`, the
// options anywhere, "--" before operands that begin with "-".
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

std::string help_text();

}  // namespace acctstmt::datatool
