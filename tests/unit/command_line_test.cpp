// The one way every program reads its command line.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/command_line.hpp"

using namespace acctstmt;

namespace {

// Where the option table below puts what it reads. The output is optional because an option that
// was never given has no value at all.
struct Seen {
    std::optional<std::string> output;
    bool quiet = false;
    std::string level;
};

// The last row reaches s by reference, so s must outlive the rows, and the tests make a new one
// for each case. That row's setter returns an empty string to accept a value, or the message the
// user is to see.
std::vector<OptionRow> table(Seen& s) {
    return {
        {"--output", "-o", true, set_text(s.output, "the output file name is empty")},
        {"--quiet", "", false, set_flag(s.quiet)},
        {"--level", "", true,
         [&s](const std::string& v) -> std::string {
             if (v != "low" && v != "high") return "--level is 'low' or 'high', not '" + v + "'";
             s.level = v;
             return {};
         }},
    };
}

TEST(CommandLine, OptionsInEveryFormAndOperands) {
    const struct {
        std::vector<std::string> args;
        bool command_follows;  // the first operand ends the options
        std::string output;
        bool quiet;
        std::vector<std::string> operands;
    } cases[] = {
        {{"--output", "a.prn", "x"}, false, "a.prn", false, {"x"}},
        {{"--output=a=b", "--quiet"}, false, "a=b", true, {}},
        {{"-o", "f", "--", "-not-an-option"}, false, "f", false, {"-not-an-option"}},
        {{"-of", "x", "--quiet"}, false, "f", true, {"x"}},
        {{"-", "--quiet"}, false, "", true, {"-"}},
        {{"-o", "f", "cmd", "--quiet", "-o", "g"}, true, "f", false, {"cmd", "--quiet", "-o", "g"}},
    };
    for (const auto& c : cases) {
        Seen s;
        // In the case with cmd the last argument is true: options end at cmd, so the output stays
        // f and the later -o and g come back among the operands. Where it is false, --quiet still
        // counts after the operand "-".
        const ReadCommandLine read = read_command_line(c.args, table(s), c.command_follows);
        EXPECT_FALSE(read.instead.has_value()) << c.args[0];
        EXPECT_EQ(s.output.value_or(""), c.output) << c.args[0];
        EXPECT_EQ(s.quiet, c.quiet) << c.args[0];
        EXPECT_EQ(read.operands, c.operands) << c.args[0];
    }
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
    const struct {
        std::vector<std::string> args;
        std::string error;  // empty: help or version
    } cases[] = {
        {{"--quiet", "--help", "--bogus"}, ""},
        {{"-h"}, ""},
        {{"--version"}, ""},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--quiet=yes"}, "option '--quiet' takes no value"},
        {{"--output"}, "option '--output' needs a value"},
        {{"--output="}, "the output file name is empty"},
        {{"--level", "middle"}, "--level is 'low' or 'high', not 'middle'"},
    };
    for (const auto& c : cases) {
        Seen s;
        const ReadCommandLine read = read_command_line(c.args, table(s));
        ASSERT_TRUE(read.instead.has_value()) << c.args[0];
        // For help and version the pointer is null and the empty text is compared. In the first
        // case --help wins although an unknown option follows it.
        const auto* error = std::get_if<UsageError>(&*read.instead);
        EXPECT_EQ(error ? error->message : "", c.error) << c.args[0];
    }
    // Answered the same way by every program.
    std::ostringstream out, err;
    const CommandLineOf<Seen> usage = UsageError{"unknown option '--bogus'"};
    EXPECT_EQ(answer_command_line(usage, {"prog", "1.2.3", "Usage: prog\n", 2}, out, err), 2);
    EXPECT_EQ(err.str(), "prog: unknown option '--bogus'\nTry 'prog --help'.\n");
    // The usage error went to err, so the exact comparison of out below also shows that it left
    // nothing there.
    const CommandLineOf<Seen> version = ShowVersion{};
    EXPECT_EQ(answer_command_line(version, {"prog", "1.2.3", "Usage: prog\n", 2}, out, err), 0);
    EXPECT_EQ(out.str(), "prog 1.2.3\n");
    // With options to run on, no exit status comes back and the program goes on.
    const CommandLineOf<Seen> run = Seen{};
    EXPECT_FALSE(answer_command_line(run, {"prog", "1.2.3", "", 2}, out, err).has_value());
}

}  // namespace
