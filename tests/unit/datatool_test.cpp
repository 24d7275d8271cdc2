// The data tool's own rules: which amount texts read as they look, and its command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatool/amount_look.hpp"
#include "datatool/options.hpp"

using namespace acctstmt::datatool;

namespace {

TEST(AmountLook, WhatReadsAsItLooks) {
    const struct {
        std::string text;
        bool clean;
    } cases[] = {
        {"", true},
        {"          ", true},
        {"    100.00", true},
        {"  -25.00  ", true},
        {"+.5", true},
        {"1 000.50", true},  // blanks inside are skipped by the reader too
        {"1.5E3", true},
        {"2D-2", true},
        {"42%", true},
        {"42&", true},
        {"3.5!", true},
        {"&HFF", true},
        {"&hff", true},
        {"&O17", true},
        {"&17", true},
        {"&H-1F", true},
        {std::string("12\0\0\0", 5), true},  // a short record's zero fill
        {"3O.3O", false},
        {"N/A", false},
        {"1,5", false},
        {"$10", false},
        {"10-", false},
        {"1E", false},
        {".", false},
        {"-", false},
        {"&H", false},
        {"&O9", false},
        {"5%%", false},
        {std::string("1\0"
                     "2",
                     3),
         false},  // text after a zero byte is not read
    };
    for (const auto& c : cases)
        EXPECT_EQ(reads_as_it_looks(c.text), c.clean) << '"' << c.text << '"';
}

TEST(DataCommandLine, CommandsAndOptions) {
    const auto options = [](const std::vector<std::string>& args) {
        const ParsedCommandLine parsed = parse_command_line(args);
        EXPECT_TRUE(std::holds_alternative<DataOptions>(parsed)) << args.size();
        return std::holds_alternative<DataOptions>(parsed) ? std::get<DataOptions>(parsed)
                                                           : DataOptions{};
    };
    EXPECT_EQ(options({"check"}).command, Command::check);
    const DataOptions list = options({"list", "--format=json", "transactions", "--dir", "/srv"});
    EXPECT_EQ(list.command, Command::list_transactions);
    EXPECT_EQ(list.format, Format::json);
    EXPECT_EQ(list.dir, "/srv");
    EXPECT_FALSE(options({"list", "customers"}).format.has_value());
    const DataOptions find = options({"find", "--", "-DASH", "JO"});
    EXPECT_EQ(find.last_name, "-DASH");
    EXPECT_EQ(find.first_name, "JO");
    EXPECT_FALSE(options({"find", "SMITH"}).first_name.has_value());
    EXPECT_TRUE(std::holds_alternative<ShowHelp>(parse_command_line({"check", "--help"})));

    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{},
                                               {"check", "x"},
                                               {"list"},
                                               {"list", "all"},
                                               {"find"},
                                               {"find", "A", "B", "C"},
                                               {"--format", "csv", "check"},
                                               {"list", "customers", "--format", "xml"},
                                               {"--dir"},
                                               {"--dir=", "check"},
                                               {"-x", "check"},
                                               {"export"}}) {
        const ParsedCommandLine parsed = parse_command_line(bad);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << (bad.empty() ? "(nothing)" : bad[0]);
        EXPECT_EQ(error->message.find('\n'), std::string::npos);
    }
}

}  // namespace
