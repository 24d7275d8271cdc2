#include "datatool/options.hpp"

namespace acctstmt::datatool {

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    DataOptions o;
    const std::vector<OptionRow> table{
        {"--dir", "", true, set_text(o.dir, "the data directory name is empty")},
        {"--format", "", true,
         [&o](const std::string& v) -> std::string {
             if (v == "table")
                 o.format = Format::table;
             else if (v == "csv")
                 o.format = Format::csv;
             else if (v == "json")
                 o.format = Format::json;
             else
                 return "--format is 'table', 'csv' or 'json', not '" + v + "'";
             return {};
         }},
    };
    const ReadCommandLine read = read_command_line(args, table);
    if (read.instead)
        return std::visit([](const auto& v) -> ParsedCommandLine { return v; }, *read.instead);
    const std::vector<std::string>& operands = read.operands;
    if (operands.empty()) return UsageError{"no command given (check, list or find)"};
    const std::string& command = operands[0];
    if (command == "check") {
        if (operands.size() > 1) return UsageError{"check takes no operands"};
        o.command = Command::check;
    } else if (command == "list") {
        if (operands.size() != 2) return UsageError{"list what: 'customers' or 'transactions'"};
        if (operands[1] == "customers")
            o.command = Command::list_customers;
        else if (operands[1] == "transactions")
            o.command = Command::list_transactions;
        else
            return UsageError{"list 'customers' or 'transactions', not '" + operands[1] + "'"};
    } else if (command == "find") {
        if (operands.size() < 2 || operands.size() > 3)
            return UsageError{"find takes a last name and, if you like, a first name"};
        o.command = Command::find;
        o.last_name = operands[1];
        if (operands.size() == 3) o.first_name = operands[2];
    } else {
        return UsageError{"unknown command '" + command + "' (check, list or find)"};
    }
    if (o.format && o.command != Command::list_customers && o.command != Command::list_transactions)
        return UsageError{"--format goes with list"};
    return o;
}

std::string help_text() {
    return R"(Usage: acctstmt-data [--dir DIR] COMMAND
Check, list and export names.dat and master.DAT, read with acctstmt's own rules. The files are
only read, never written.

Commands:
  check                        make every statement as the programs do and report where one
                               would stop, and records that read otherwise than they look
                               (FILE:RECORD: message; warnings say so)
  list customers               every customer record
  list transactions            every transaction record, with its amounts as stored, its net
                               amount and the customer whose statement holds it
  find LAST [FIRST]            the statement acctstmt makes for these typed names: the
                               customer, the transactions, the totals, or where it stops

Options:
  --format table|csv|json      with list: aligned columns (the default on a terminal), CSV
                               with a header row (the default otherwise), or one JSON object
                               per line
  --dir DIR                    the directory of the data files (default: the current one)
  --help                       show this help and exit
  --version                    show the version and exit

Exit status: 0 fine (check: no errors, warnings allowed); 1 check found errors, or find found
no customer or a statement that stops; 2 a usage error, a name acctstmt does not take, a data
file that is missing or cannot be read, or output that cannot be written.
)";
}

}  // namespace acctstmt::datatool
