/*
 * Turns the arguments into a DataOptions, a usage error, or the answer that the option reader
 * gives instead. Options are read through a table of handlers that write straight into the result,
 * while negative amounts are hidden behind a marker so that the reader does not take them for
 * options. The remaining operands are then read by their first word, the command. Only after that
 * can options be checked against the command, since they may be read before it is known. The
 * helpers that read operands return an empty string for success and otherwise the message to show.
 */
#include "datatool/options.hpp"

#include "datatool/record_texts.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/whole_number.hpp"

namespace acctstmt::datatool {

namespace {

// Which of customers|transactions; false when it is neither.
bool which_file(const std::string& word, Command customers, Command transactions, Command& into) {
    // The match is exact, and `into` is written only on a match. For "list", the word
    // "transactions" gives Command::list_transactions.
    if (word == "customers")
        into = customers;
    else if (word == "transactions")
        into = transactions;
    else
        return false;
    return true;
}

// set's operands: FILE RECORD FIELD VALUE.
std::string read_set(const std::vector<std::string>& operands, DataOptions& o) {
    // Five, because operands[0] is the word "set" itself.
    if (operands.size() != 5) return "set takes a file, a record number, a field and a value";
    o.command = Command::set;
    o.set_file = operands[1];
    // Case counts: "master.dat" is refused.
    if (o.set_file != "names.dat" && o.set_file != "master.DAT")
        return "set 'names.dat' or 'master.DAT', not '" + o.set_file + "'";
    const Result<std::uint32_t> n = record_number("the record", operands[2]);
    if (!n) return n.why();
    o.set_record = n.value();
    // Field and value are kept as typed; whether the record has such a field, or the field can
    // take the value, is not looked at here.
    o.set_field = operands[3];
    o.set_value = operands[4];
    return {};
}

// The command and its operands; empty, or what is wrong.
std::string read_command(const std::vector<std::string>& operands, DataOptions& o) {
    // The caller must have made sure that there is at least one operand.
    const std::string& command = operands[0];
    if (command == "check") {
        if (operands.size() > 1) return "check takes no operands";
        o.command = Command::check;
    } else if (command == "list" || command == "export") {
        const bool list = command == "list";
        // The count is tested first, so operands[1] is not touched when it is missing. which_file
        // sets the command as it checks the word.
        if (operands.size() != 2 ||
            !which_file(operands[1], list ? Command::list_customers : Command::export_customers,
                        list ? Command::list_transactions : Command::export_transactions,
                        o.command))
            return command + " 'customers' or 'transactions'";
    } else if (command == "import") {
        if (operands.size() != 3 || !which_file(operands[1], Command::import_customers,
                                                Command::import_transactions, o.command))
            return "import 'customers' or 'transactions', and the file to read";
        o.import_file = operands[2];
    } else if (command == "set") {
        return read_set(operands, o);
    } else if (command == "find") {
        // The counts include the command word: two operands are a last name alone, and first_name
        // then keeps its default.
        if (operands.size() < 2 || operands.size() > 3)
            return "find takes a last name and, if you like, a first name";
        o.command = Command::find;
        o.last_name = operands[1];
        if (operands.size() == 3) o.first_name = operands[2];
    } else {
        return "unknown command '" + command + "' (check, list, find, export, import or set)";
    }
    return {};
}

// A negative amount ("-5.00", "-.5"): a value, never an option (none begins with a digit).
bool negative_number(const std::string& arg) {
    // False past the end of the argument, so the test below can ask for a position without
    // checking the length.
    const auto digit = [&arg](std::size_t k) {
        return k < arg.size() && arg[k] >= '0' && arg[k] <= '9';
    };
    // "-5.00" passes by its digit at 1, "-.5" by the point at 1 and the digit at 2; "-" and "-x"
    // do not pass. Only the start is looked at, so "-5abc" also counts as a value here and is left
    // for later checks.
    return arg.size() >= 2 && arg[0] == '-' && (digit(1) || (arg[1] == '.' && digit(2)));
}

// The arguments with each negative amount among the operands held aside as `held`, so that the
// option reader takes it as an operand; they are put back in order by take_back_negatives.
constexpr std::string_view held = "\x1F(negative amount)";

// Goes through the arguments once, keeping track of which are option values in the way the reader
// will see them. The result has as many arguments as came in: "set FILE RECORD FIELD -5.00" keeps
// its first four, gets the marker as the fifth, and leaves "-5.00" in `negatives`.
std::vector<std::string> hold_negatives(const std::vector<std::string>& args,
                                        std::vector<std::string>& negatives,
                                        const std::vector<OptionRow>& table) {
    std::vector<std::string> out;
    bool value_next = false;
    bool operands_only = false;
    for (const std::string& arg : args) {
        // An argument is an option's value only when it directly follows an option that takes one
        // and no "--" has come before.
        const bool operand = operands_only || !value_next;
        if (operand && negative_number(arg)) {
            negatives.push_back(arg);
            out.emplace_back(held);
        } else {
            out.push_back(arg);
        }
        // A "--" right after "--dir" is that option's value and does not end the options.
        if (!operands_only && !value_next && arg == "--") operands_only = true;
        // The next argument is this option's value: "--dir -5" names a directory "-5".
        value_next = !operands_only && !value_next &&
                     std::any_of(table.begin(), table.end(), [&arg](const OptionRow& r) {
                         // Only the bare name announces a value: after "--dir=x" the next argument
                         // is not taken for one.
                         return r.takes_value && arg == r.name;
                     });
    }
    return out;
}

// Puts the amounts back by order alone: the first marker gets the first amount held, and so on.
// This relies on the reader leaving the operands in the order they were typed. The end test keeps
// the walk within the list when there are more markers than amounts.
void take_back_negatives(std::vector<std::string>& operands,
                         const std::vector<std::string>& negatives) {
    auto next = negatives.begin();
    for (std::string& operand : operands)
        if (operand == held && next != negatives.end()) operand = *next++;
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    DataOptions o;
    // The handlers keep references to `o` and change it while the arguments are read, so `o` must
    // outlive the table.
    const std::vector<OptionRow> table{
        {"--dir", "", true, set_text(o.dir, "the data directory name is empty")},
        {"--write", "", false, set_flag(o.write)},
        {"--remove", "", false, set_flag(o.remove)},
        {"--as-written", "", false, set_flag(o.as_written)},
        {"--no-backup", "", false,
         [&o](const std::string&) -> std::string {
             o.backup = false;
             return {};
         }},
        {"--format", "", true,
         [&o](const std::string& v) -> std::string {
             // The format stays unset unless the option is given. The checks below use that to
             // tell a given format from none, and the default is left to whoever runs the command.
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
    std::vector<std::string> negatives;
    // The same table goes to both calls, so that they agree on which options take a value.
    ReadCommandLine read = read_command_line(hold_negatives(args, negatives, table), table);
    // Returned before the operands are looked at, so such an answer does not need a command. The
    // visit turns whichever alternative is held into the wider result type.
    if (read.instead)
        return std::visit([](const auto& v) -> ParsedCommandLine { return v; }, *read.instead);
    // Must come before the command is read, or set would get the marker as its value.
    take_back_negatives(read.operands, negatives);
    const std::vector<std::string>& operands = read.operands;
    // Also guards read_command, which reads the first operand unasked.
    if (operands.empty())
        return UsageError{"no command given (check, list, find, export, import or set)"};
    if (std::string why = read_command(operands, o); !why.empty()) return UsageError{why};
    const bool listing =
        o.command == Command::list_customers || o.command == Command::list_transactions;
    const bool exporting =
        o.command == Command::export_customers || o.command == Command::export_transactions;
    // The commands that can write. The options about writing are refused with the others rather
    // than ignored, so "list customers --write" is a usage error.
    const bool changing = o.command == Command::import_customers ||
                          o.command == Command::import_transactions || o.command == Command::set;
    if (o.format && !listing && !exporting) return UsageError{"--format goes with list and export"};
    // An export without --format passes, since an unset format does not equal Format::table.
    if (exporting && o.format == Format::table)
        return UsageError{"export writes csv or json; the table is list's"};
    // `backup` is tested the other way round because --no-backup clears it.
    if ((o.write || !o.backup || o.as_written) && !changing)
        return UsageError{"--write, --no-backup and --as-written go with import and set"};
    // Narrower than `changing`: set names a single record, so --remove is refused there too.
    if (o.remove && o.command != Command::import_customers &&
        o.command != Command::import_transactions)
        return UsageError{"--remove goes with import"};
    return o;
}

// Written out by hand, not made from the option table or the commands above: a new option, command
// or default has to be added here as well.
std::string help_text() {
    // A raw string: line breaks and spaces are printed as they stand, and the text may not contain
    // a closing parenthesis directly followed by a double quote, which would end it.
    return R"(Usage: acctstmt-data [--dir DIR] COMMAND
Check, list, export and mend names.dat and master.DAT, read with acctstmt's own rules. Only
import and set write, and only with --write.

Commands:
  check                        make every statement as the programs do and report where one
                               would stop, and records that read otherwise than they look
                               (FILE:RECORD: message; warnings say so)
  list customers               every customer record
  list transactions            every transaction record, with its amounts as stored, its net
                               amount and the customer whose statement holds it
  find LAST [FIRST]            the statement acctstmt makes for these typed names: the
                               customer, the transactions, the totals, or where it stops
  export customers|transactions
                               every byte of every record as named columns (CSV or JSON
                               lines), the unused areas too; import reads it back exactly
  import customers|transactions FILE
                               change the records FILE (an export or a listing, edited)
                               names by their record numbers, and add its rows without
                               one; records FILE does not name are kept. Every value added
                               or changed is checked, then the change is shown
  set names.dat|master.DAT RECORD FIELD VALUE
                               one field of one record, checked and shown the same way

Options:
  --format table|csv|json      with list: aligned columns (the default on a terminal), CSV
                               with a header row (the default otherwise), or one JSON object
                               per line; with export: csv (the default) or json
  --write                      with import and set: write the change (under a lock, the old
                               file kept as FILE.YYYYMMDD-HHMMSS.bak, the new one put in
                               place at once), then check the files
  --no-backup                  with --write: keep no copy of the old file
  --remove                     with import: remove the records FILE does not name (each
                               is named in what is shown)
  --as-written                 with import and set: keep an amount as it is written where
                               it reads otherwise ("1,5" reads as 1) or a statement would
                               stop at it, each said as a warning instead of refused: an
                               export imported into an empty directory gives the files back
                               byte for byte
  --dir DIR                    the directory of the data files (default: the current one)
  --help                       show this help and exit
  --version                    show the version and exit

Exit status: 0 fine (check: no errors, warnings allowed; import, set: shown or written); 1
check found errors, find found no customer or a statement that stops, or import or set
refused a value (nothing written); 2 a usage error, a name acctstmt does not take, a data file
that is missing, cannot be read, is locked by another writer or could not be written, or
output that cannot be written.
)";
}

}  // namespace acctstmt::datatool
