// The data tool's command line.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "datatool/name_table.hpp"
#include "datatool/options.hpp"
#include "rows/export_text.hpp"

using namespace acctstmt;
using namespace acctstmt::datatool;

namespace {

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
    // A negative amount is a value wherever it stands; an option's value stays the option's.
    const DataOptions set =
        options({"set", "--write", "master.DAT", "17", "payment", "-5.00", "--dir", "-1"});
    EXPECT_EQ(set.set_value, "-5.00");
    EXPECT_EQ(set.dir, "-1");
    EXPECT_TRUE(set.write);
    EXPECT_EQ(options({"set", "master.DAT", "1", "tax", "-.5"}).set_value, "-.5");
    EXPECT_EQ(options({"set", "master.DAT", "1", "tax", "--", "-X"}).set_value, "-X");
    EXPECT_TRUE(options({"import", "transactions", "t.csv", "--as-written"}).as_written);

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
                                               {"set", "master.DAT", "1", "tax", "-X"},
                                               {"check", "--as-written"},
                                               {"export"}}) {
        const ParsedCommandLine parsed = parse_command_line(bad);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << (bad.empty() ? "(nothing)" : bad[0]);
        EXPECT_EQ(error->message.find('\n'), std::string::npos);
    }
}

// Amounts for people never take the exponent form, and read back as the same stored value.
TEST(ExportText, PlainDecimals) {
    const struct {
        Number value;
        const char* text;
    } cases[] = {
        {0.0F, "0"},
        {-0.0F, "-0"},
        {12.5F, "12.5"},
        {0.1F, "0.1"},
        {1e-5F, "0.00001"},
        {-1234.25F, "-1234.25"},
        {1e7F, "10000000"},
        {123456.7F, "123456.7"},
        {3e38F, "300000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_decimal(c.value), c.text);
        EXPECT_EQ(std::strtof(plain_decimal(c.value).c_str(), nullptr), c.value) << c.text;
    }
}

// Amounts for other programs are the shortest digits that read back as the value, as to_chars
// writes them: whole cents take a short way, which must agree with it everywhere.
TEST(ExportText, ShortestDecimalsAsToCharsWritesThem) {
    const auto to_chars_text = [](Number v) {
        std::array<char, 32> text{};
        return std::string(text.data(), std::to_chars(text.data(), text.data() + 32, v).ptr);
    };
    std::mt19937 random(2512);
    std::vector<Number> values{0.0F,      -0.0F,      0.01F,    -0.01F,    0.1F,       99999.99F,
                               100000.0F, -99999.99F, 90000.0F, 12345.67F, 131071.99F, 1e-3F,
                               0.005F,    1e7F,       3e38F,    -1.5F,     16777216.0F};
    for (int n = 0; n < 300000; ++n) {
        const auto cents = static_cast<std::int64_t>(random() % 20000001) - 10000000;
        values.push_back(static_cast<Number>(static_cast<double>(cents) / 100.0));
        values.push_back(std::bit_cast<Number>(static_cast<std::uint32_t>(random())));
        values.push_back(static_cast<Number>(random() % 2000000) / 1000.0F);
    }
    for (const Number v : values) {
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(shortest_decimal(v), to_chars_text(v)) << std::bit_cast<std::uint32_t>(v);
    }
}

// Text from outside files reaches the terminal without a control character in it: ESC, OSC,
// BEL, CR as their pictures, C1 controls and bytes that are no UTF-8 as U+FFFD; the line end,
// printable ASCII and other characters as they are.
TEST(ExportText, OutsideTextShowsItsControlCharactersAsPictures) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "plain text"},
        {"a\nb", "a\nb"},
        {"\x1b]0;owned\x07", "\xE2\x90\x9B]0;owned\xE2\x90\x87"},
        {"cr\rtab\tdel\x7F",
         "cr\xE2\x90\x8D"
         "tab\xE2\x90\x89"
         "del\xE2\x90\xA1"},
        {"M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},
        {"csi\xC2\x9B"
         "2J",
         "csi\xEF\xBF\xBD"
         "2J"},
        {"stray\xFF", "stray\xEF\xBF\xBD"},
        {"over\xE0\x83\xA9long", "over\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDlong"},
    };
    for (const auto& c : cases) EXPECT_EQ(visible_utf8(c.in), c.out) << c.in;
}

// Messages hide nothing; CSV and JSON keep every byte, a zero byte as U+0000.
TEST(ExportText, InvisibleBytes) {
    const std::string field("AB\0\x01\x9A  ", 7);
    EXPECT_EQ(visible_field(field), "AB\u2400\u2401\u00DC");
    EXPECT_EQ(field_for_people(field), std::string("AB\0\u263A\u00DC", 8));
    EXPECT_EQ(json_string(field_for_people(field)), "\"AB\\u0000\u263A\u00DC\"");
    EXPECT_EQ(visible_field("    "), "");
}

// Each pair of names is numbered once, in the order first seen, across the table's growth and
// its chunks; pairs that differ in one byte anywhere, a NUL for a blank too, are other pairs.
TEST(NameTable, NumbersEachPairOnceInTheOrderFirstSeen) {
    NameTable table;
    std::vector<NameKey> keys;
    for (std::uint32_t n = 0; n < 3 * NameTable::chunk + 17; ++n) {
        NameKey key{};
        key.fill(' ');
        const std::string digits = std::to_string(n);
        std::copy(digits.begin(), digits.end(), key.begin() + (n % 30));
        if (n % 5 == 0) key[35] = '\0';
        keys.push_back(key);
    }
    for (std::uint32_t n = 0; n < keys.size(); ++n) {
        const auto [number, fresh] = table.add(keys[n]);
        ASSERT_TRUE(fresh) << n;
        ASSERT_EQ(number, n);
    }
    EXPECT_EQ(table.size(), keys.size());
    for (std::uint32_t n = 0; n < keys.size(); ++n) {
        ASSERT_EQ(table.add(keys[n]), std::make_pair(n, false));
        ASSERT_EQ(table.find(keys[n]), n);
        ASSERT_EQ(table.key(n), keys[n]);
    }
    NameKey other = keys[7];
    other[35] = other[35] == ' ' ? '\0' : ' ';
    EXPECT_EQ(table.find(other), std::nullopt);
    EXPECT_EQ(table.find(NameKey{}), std::nullopt);
}

}  // namespace
