/*
 * Reads a program's arguments against its option table in one pass from left to right. find_option
 * picks the row for each option, and the row's setter stores the value straight into the caller's
 * variable, while operands are collected in order. The first help or version request or usage
 * error ends the reading and is returned in instead, so callers must look there before they use
 * the rest.
 */
#include "base/command_line.hpp"

namespace acctstmt {

namespace {

const OptionRow* find_option(const std::vector<OptionRow>& options, std::string_view name) {
    for (const OptionRow& o : options)
        if (o.name == name || o.alias == name) return &o;
    return nullptr;
}

// A text option's setter, into a string or an optional one.
template <typename Into>
OptionSetter text_setter(Into& into, std::string_view empty_message) {
    // The setter holds a reference to the target and only a view of the message, so both must
    // outlive the table.
    return [&into, empty_message](const std::string& value) {
        if (value.empty() && !empty_message.empty()) return std::string(empty_message);
        into = value;
        return std::string();
    };
}

}  // namespace

OptionSetter set_flag(bool& into) {
    return [&into](const std::string&) {
        into = true;
        return std::string();
    };
}

OptionSetter set_text(std::string& into, std::string_view empty_message) {
    return text_setter(into, empty_message);
}

OptionSetter set_text(std::optional<std::string>& into, std::string_view empty_message) {
    return text_setter(into, empty_message);
}

ReadCommandLine read_command_line(const std::vector<std::string>& args,
                                  const std::vector<OptionRow>& options,
                                  bool first_operand_ends_options) {
    ReadCommandLine read;
    const auto usage = [&](std::string message) {
        read.instead = UsageError{std::move(message)};
        return read;
    };
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is too short for an option and counts as an operand.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            read.operands.push_back(arg);
            if (first_operand_ends_options) options_done = true;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            if (arg != "--version")
                read.instead = ShowHelp{};
            else
                read.instead = ShowVersion{};
            return read;
        }
        // "--name=value", "-oVALUE", or the name alone.
        std::string name = arg;
        std::optional<std::string> value;
        if (arg.rfind("--", 0) == 0) {
            // Only the first "=" splits: --out=a=b gives --out and a=b. After --out= the value is
            // empty but present, so the next argument is not taken.
            if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            value = arg.substr(2);
        }
        const OptionRow* option = find_option(options, name);
        if (option == nullptr) return usage("unknown option '" + arg + "'");
        if (!option->takes_value && value) return usage("option '" + name + "' takes no value");
        if (option->takes_value && !value) {
            if (i + 1 >= args.size()) return usage("option '" + name + "' needs a value");
            // The next argument is taken even when it begins with "-", and the loop then skips it.
            value = args[++i];
        }
        // Setters run at once, so values stored before a later error stay stored.
        if (std::string error = option->set(value.value_or("")); !error.empty())
            return usage(std::move(error));
    }
    return read;
}

}  // namespace acctstmt
