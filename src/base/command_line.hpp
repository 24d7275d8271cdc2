#pragma once
// The programs' command lines, all read one way. Each program declares its options in a table
// of rows; the reader takes GNU-style long options ("--name value" or "--name=value"), a short
// alias ("-o FILE" or "-oFILE"), and "--" before operands that begin with "-". --help (-h)
// and --version are every program's, answered the same way by answer_command_line.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace acctstmt {

struct ShowHelp {};
struct ShowVersion {};
struct UsageError {
    std::string message;  // one line
};

// A program's options, or what it is to do instead of running.
template <typename Options>
using CommandLineOf = std::variant<Options, ShowHelp, ShowVersion, UsageError>;

// One row of an option table.
struct OptionRow {
    std::string_view name;   // "--output"
    std::string_view alias;  // "-o", or empty
    bool takes_value;
    // Takes the value (empty for an option without one): empty, or what is wrong with it.
    std::function<std::string(const std::string& value)> set;
};

using OptionSetter = std::function<std::string(const std::string& value)>;

// The rows most options are: a switch; a text, refused when empty with `empty_message` (none:
// any text).
OptionSetter set_flag(bool& into);
OptionSetter set_text(std::string& into, std::string_view empty_message = {});
OptionSetter set_text(std::optional<std::string>& into, std::string_view empty_message = {});

// What the reader found: the operands in order, or why it stopped.
struct ReadCommandLine {
    std::vector<std::string> operands;
    std::optional<std::variant<ShowHelp, ShowVersion, UsageError>> instead;
};

// `first_operand_ends_options`: a program that runs a command takes everything from its first
// operand on as that command's, options included.
ReadCommandLine read_command_line(const std::vector<std::string>& args,
                                  const std::vector<OptionRow>& options,
                                  bool first_operand_ends_options = false);

// How a program introduces itself.
struct ProgramInfo {
    std::string_view name;     // "acctstmt-batch"
    std::string_view version;  // "1.1.0"
    std::string_view help;     // the --help text
    int usage_status;          // the exit status of a usage error
};

// --help and --version written to `out` (status 0, or 1 when it cannot be written), a usage
// error to `err` with the hint to --help (the usage status): the exit status, or none when the
// program is to run with its options.
template <typename Options>
std::optional<int> answer_command_line(const CommandLineOf<Options>& parsed,
                                       const ProgramInfo& program, std::ostream& out,
                                       std::ostream& err) {
    if (std::holds_alternative<ShowHelp>(parsed)) {
        out << program.help;
        return out.flush() ? 0 : 1;
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        out << program.name << ' ' << program.version << '\n';
        return out.flush() ? 0 : 1;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        err << program.name << ": " << error->message << "\nTry '" << program.name << " --help'.\n";
        err.flush();
        return program.usage_status;
    }
    return std::nullopt;
}

}  // namespace acctstmt
