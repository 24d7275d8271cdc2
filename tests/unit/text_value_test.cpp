#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "base/failure.hpp"
#include "base/number.hpp"
#include "data/record_file.hpp"
#include "data/text_value.hpp"

using namespace acctstmt;

namespace {

struct ValueCase {
    std::string text;
    double expected;
};

// Same value and the same sign of zero.
void expect_same(double got, double expected, const std::string& text) {
    EXPECT_EQ(got, expected) << "text: \"" << text << "\"";
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << "sign of \"" << text << "\"";
}

// ErrorNumber{} when the text reads without a failure.
ErrorNumber failure_of(const std::string& text) {
    try {
        (void)text_value(text);
    } catch (const RuntimeFailure& f) {
        return f.number();
    }
    return ErrorNumber{};
}

const ValueCase kDecimalCases[] = {
    // The plain readings.
    {"   12.50", 12.5},
    {"-3", -3.0},
    {"1 234", 1234.0},
    {"12-", 12.0},
    {"1.2.3", 1.2},
    {"1E2", 100.0},
    {"2d-1", 0.2},
    {"1E", 1.0},
    {"ABCDEF", 0.0},
    {"", 0.0},
    {"          ", 0.0},
    {"$12.00", 0.0},
    {"1,000", 1.0},
    {"5%", 5.0},
    // Blanks of every kind, anywhere.
    {"\t\n\r 4 2", 42.0},
    {"- 5", -5.0},
    {"+ 7 . 2 5", 7.25},
    {"1 e 2", 100.0},
    {"1E - 2", 0.01},
    {"3 #", 3.0},
    // Signs, points, exponent letters.
    {"+8", 8.0},
    {"+-5", 0.0},
    {"-", 0.0},
    {".", 0.0},
    {".5", 0.5},
    {"5.", 5.0},
    {"1.5e1", 15.0},
    {"1.5D+1", 15.0},
    {"1E+-5", 1.0},
    {"E5", 0.0},
    {"1E2.5", 100.0},
    {"1E2E3", 100.0},
    {"7x9", 7.0},
    // Zero bytes end the text.
    {std::string("12\0"
                 "34",
                 5),
     12.0},
    {std::string("\0"
                 "99",
                 3),
     0.0},
    // Type marks that are accepted.
    {"2.5#", 2.5},
    {"2.5!", 2.5},
    {"!", 0.0},
    {"E#", 0.0},
    {"-32768%", -32768.0},
    {"32767%", 32767.0},
    {"2147483647&", 2147483647.0},
    {"-2147483648&", -2147483648.0},
    {"0%", 0.0},
    {"12 %", 12.0},
    // Zeros: all-zero digits give positive zero, also after a minus sign.
    {"-0", 0.0},
    {"-0.000", 0.0},
    {"-0E999", 0.0},
    {"0E99999", 0.0},
    // Leading zeros are not significant; 18 significant digits are kept, the rest dropped
    // without rounding, integer digits still counting for the magnitude.
    {"000000000000000000000123", 123.0},
    {"0.000000000000000000001234567890123456789", 1.23456789012345678e-21},
    {"123456789012345678901", 123456789012345678000.0},
    {"12345678901234567890", 12345678901234567800.0},
    {"1.2345678901234567899", 1.23456789012345678},
    {"999999999999999999999", 999999999999999999000.0},
    {"-123456789012345678.9", -123456789012345678.0},
    // Near the ends of the double range.
    {"1E308", 1e308},
    {"1.7976931348623157E308", DBL_MAX},
    {"1.79769313486231570E308", DBL_MAX},
    {"-1.7976931348623157E308", -DBL_MAX},
    {"2.2250738585072014E-308", DBL_MIN},
    {"1E-320", 1e-320},
    {"4.9406564584124654E-324", 4.9406564584124654e-324},
    {"-1E-320", -1e-320},
    {"3E-324", 4.9406564584124654e-324},
    {"2E-324", 0.0},
    {"1E-400", 0.0},
    {"-1E-400", -0.0},
    {"-1E-99999", -0.0},
    // Values that a naive power of ten gets wrong in the last bit.
    {"9007199254740993", 9007199254740993.0},
    {"8.98846567431158E307", 8.98846567431158e307},
    {"1.448997445238699E-308", 1.448997445238699e-308},
    {"123456789012345678E-300", 123456789012345678e-300},
    {"123456789012345678E-340", 123456789012345678e-340},
    {"7.2057594037927933E16", 7.2057594037927933e16},
};

TEST(TextValue, DecimalForm) {
    for (const auto& c : kDecimalCases) expect_same(text_value(c.text), c.expected, c.text);
}

const ValueCase kPrefixCases[] = {
    {"&HFF", 255.0},
    {"&hff", 255.0},
    {"&HFFFF", -1.0},
    {"&H8000", -32768.0},
    {"&H7FFF", 32767.0},
    {"&H10000", 65536.0},
    {"&HFFFFFFFF", -1.0},
    {"&H80000000", -2147483648.0},
    {"&H7FFFFFFF", 2147483647.0},
    {"&H0000000000FF", 255.0},
    {"&O17", 15.0},
    {"&o777", 511.0},
    {"&17", 15.0},
    {"&177777", -1.0},
    {"&H-FF", -255.0},
    {"&H+FF", 255.0},
    {"&H-8000", 32768.0},
    {"&H-FFFF", 1.0},
    {"&-17", -15.0},
    {"&O-7", -7.0},
    {"&H", 0.0},
    {"&O", 0.0},
    {"&", 0.0},
    {"&H-", 0.0},
    {"&HG", 0.0},
    {"&8", 0.0},
    {"&O78", 7.0},
    {"&O37777777777", -1.0},
    {"&H1F.5", 31.0},
    {"&H 10", 0.0},  // nothing is skipped inside the form
    {"& H10", 0.0},
    {"  \t\n&HA", 10.0},
    {"&H--1", 0.0},
    {"&HFF%", 255.0},  // what follows the digits is ignored
};

TEST(TextValue, PrefixForm) {
    for (const auto& c : kPrefixCases) expect_same(text_value(c.text), c.expected, c.text);
}

struct FailureCase {
    std::string text;
    ErrorNumber number;
};

const FailureCase kFailureCases[] = {
    {"5.5%", ErrorNumber::type_mismatch},
    {"%", ErrorNumber::type_mismatch},
    {"E%", ErrorNumber::type_mismatch},
    {"1E2%", ErrorNumber::type_mismatch},
    {"5.%", ErrorNumber::type_mismatch},
    {"32768%", ErrorNumber::type_mismatch},
    {"-32769%", ErrorNumber::type_mismatch},
    {"2147483648&", ErrorNumber::type_mismatch},
    {"-2147483649&", ErrorNumber::type_mismatch},
    {"1.5&", ErrorNumber::type_mismatch},
    {"-&H10", ErrorNumber::type_mismatch},   // a sign first: the decimal form, ended at "&"
    {"\r&H10", ErrorNumber::type_mismatch},  // carriage return is no lead-in of the prefix form
    {"123456789012345678901%", ErrorNumber::type_mismatch},
    {"1E400", ErrorNumber::overflow},
    {"-1E400", ErrorNumber::overflow},
    {"1E309", ErrorNumber::overflow},
    {"1.79769313486231571E308", ErrorNumber::overflow},
    {"1.7976931348623158E308", ErrorNumber::overflow},
    {"17976931348623158" + std::string(292, '0'), ErrorNumber::overflow},
    {"1" + std::string(309, '0'), ErrorNumber::overflow},
    {"1E99999", ErrorNumber::overflow},
    {"1E400%", ErrorNumber::type_mismatch},  // a bad mark outranks the overflow
    {"1E400#", ErrorNumber::overflow},
    {"&H100000000", ErrorNumber::overflow},
    {"&O40000000000", ErrorNumber::overflow},
    {"&H" + std::string(30, '0') + "FFFFFFFF", ErrorNumber{}},
};

TEST(TextValue, Failures) {
    for (const auto& c : kFailureCases)
        EXPECT_EQ(failure_of(c.text), c.number) << "text: \"" << c.text << "\"";
}

TEST(TextValue, ExponentClampsAt32767) {
    // 32760 zeros after the point put the digit at 10^-32761; the written exponent 32800
    // counts as 32767, giving 10^6 (without the clamp it would be 10^39).
    const std::string small = "0." + std::string(32760, '0') + "1E32800";
    EXPECT_EQ(text_value(small), 1e6);
    // Integer digits past the eighteenth count for the magnitude: 10^32770, scaled by an
    // exponent clamped to -32767, is 10^3.
    const std::string large = "1" + std::string(32770, '0') + "E-32800";
    EXPECT_EQ(text_value(large), 1e3);
    EXPECT_EQ(text_value("1E-32767"), 0.0);
    EXPECT_EQ(failure_of("1" + std::string(40000, '0')), ErrorNumber::overflow);
}

TEST(TextValue, LargeValueOverflowsOnlyWhenStored) {
    const double v = text_value("1E39");
    EXPECT_EQ(v, 1e39);
    try {
        (void)store_number(v);
        ADD_FAILURE() << "1E39 stored without failure";
    } catch (const RuntimeFailure& f) {
        EXPECT_EQ(f.number(), ErrorNumber::overflow);
    }
    EXPECT_EQ(store_number(text_value("1E-50")), 0.0f);
    EXPECT_EQ(store_number(text_value("3.4E38")), static_cast<float>(3.4e38));
}

TEST(TextValue, AnyBytesGiveAFiniteValueOrAFailure) {
    std::mt19937 gen(20240917u);
    const std::string alphabet = "0123456789+-.eEdDhHoO&%#!$, \t\r\n";
    std::uniform_int_distribution<int> len(0, 40);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::bernoulli_distribution from_alphabet(0.8);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = len(gen);
        for (int k = 0; k < n; ++k)
            text.push_back(from_alphabet(gen) ? alphabet[pick(gen)]
                                              : static_cast<char>(any_byte(gen)));
        try {
            const double v = text_value(text);
            EXPECT_TRUE(std::isfinite(v)) << "text: \"" << text << "\"";
            EXPECT_LT(std::fabs(v), DBL_MAX) << "text: \"" << text << "\"";
        } catch (const RuntimeFailure& f) {
            EXPECT_TRUE(f.number() == ErrorNumber::overflow ||
                        f.number() == ErrorNumber::type_mismatch)
                << "text: \"" << text << "\" failed with " << f.number();
        }
    }
}

struct PrefixMatchCase {
    std::string field;
    std::string typed;
    bool matches;
};

const PrefixMatchCase kPrefixMatchCases[] = {
    {"SMITHSON          ", "SMITH", true},
    {"SMITHSON          ", "SMITHSON", true},
    {"SMITHSON          ", "SMITHSONS", false},
    {"SMITHSON          ", "smith", false},
    {"SMITHSON          ", "SMITHSON" + std::string(11, ' '), false},
    {"SMITHSON          ", "SMITHSON" + std::string(10, ' '), true},
    {"SMITHSON          ", "SMITHSON ", true},
    {"SMITHSON          ", "", true},
    {"SMITHSON          ", " SMITH", false},
    {std::string(18, '\0'), "", true},
    {std::string(18, '\0'), std::string(2, '\0'), true},
    {std::string(18, '\0'), "SM", false},
};

// Values are computed with a 64-bit significand and only then rounded to double. For these
// texts that differs from rounding the exact value to double at once by one unit in the last
// place; strtold gives the 64-bit rounding independently of the code under test.
// The plain amounts of every record ("  -123.45 ") take a short way: it reads each exactly as
// the same text does by the general way (a leading tab takes that one).
TEST(TextValue, PlainAmountsReadAsByTheGeneralWay) {
    std::mt19937 random(1225);
    const char* const signs[] = {"", "-", "+"};
    for (int n = 0; n < 200000; ++n) {
        std::string text(random() % 4, ' ');
        text += signs[random() % 3];
        const int digits = static_cast<int>(random() % 20);
        const int point = static_cast<int>(random() % (digits + 2));
        for (int k = 0; k < digits; ++k) {
            if (k == point) text += '.';
            text += static_cast<char>('0' + (k == 0 && random() % 3 == 0 ? 0 : random() % 10));
        }
        text.append(random() % 3, ' ');
        const TextReading plain = read_text_value(text);
        const TextReading general = read_text_value("\t" + text);
        expect_same(plain.value, general.value, text);
        EXPECT_EQ(plain.form, general.form) << text;
        EXPECT_EQ(plain.end + 1, general.end) << text;
    }
}

TEST(TextValue, RoundsToA64BitSignificandBeforeDouble) {
    const char* texts[] = {"0.70014E-5", "47385.156325909219E-4", "0048263.2E-20", ".584944E-6",
                           "258960.8810152357E21",
                           // Beyond 10^27 the powers of ten are no longer exact; the rule holds.
                           "72748E28"};
    for (const char* text : texts) {
        const double via_long_double = static_cast<double>(std::strtold(text, nullptr));
        const double at_once = std::strtod(text, nullptr);
        ASSERT_NE(via_long_double, at_once) << text << " does not tell the two apart";
        EXPECT_EQ(text_value(text), via_long_double) << text;
    }
}

TEST(PrefixMatch, Table) {
    for (const auto& c : kPrefixMatchCases)
        EXPECT_EQ(prefix_match(c.field, c.typed), c.matches)
            << "field \"" << c.field << "\" typed \"" << c.typed << "\"";
}

// Whether a field reads as written comes from how far the reader got and by which form: the
// same grammar, so the two can never disagree.
TEST(TextValue, ReadsAsWritten) {
    const struct {
        std::string text;
        bool as_written;
    } cases[] = {
        {"", true},
        {"          ", true},
        {"    100.00", true},
        {"  -25.00  ", true},
        {"+.5", true},
        {"1 000.50", true},  // the reader skips blanks between digits
        {"1.5E3", true},
        {"2D-2", true},
        {"1E", true},  // an exponent without digits is 0
        {"42%", true},
        {"42&", true},
        {"3.5!", true},
        {"7#", true},
        {"&HFF", true},
        {"&hff", true},
        {"&O17", true},
        {"&17", true},
        {"&H-1F", true},
        {"&H7FFF", true},
        {std::string("12\0\0\0", 5), true},  // a short record's zero fill
        {std::string("37\0   ", 6), true},
        {"3O.3O", false},
        {"N/A", false},
        {"1,5", false},
        {"$10", false},
        {"10-", false},
        {".", false},
        {"-", false},
        {"E5", false},
        {"&H", false},
        {"&O9", false},
        {"&H 1F4", false},  // nothing is skipped inside the prefix form: 0
        {"& 17", false},
        {"&H1 0", false},   // reads as 1
        {"&HFFFF", false},  // reads as -1
        {"&H8000", false},
        {"&HFFFFFFFF", false},
        {"5%%", false},
        {std::string("1\0"
                     "2",
                     3),
         false},  // nothing after a zero byte is read
    };
    for (const auto& c : cases)
        EXPECT_EQ(reads_as_written(c.text), c.as_written) << '"' << c.text << '"';
    // The reading says how far it got and by which form.
    const TextReading hex = read_text_value("&H1 0");
    EXPECT_EQ(hex.value, 1.0);
    EXPECT_EQ(hex.end, 3u);
    EXPECT_EQ(hex.form, NumberForm::hexadecimal);
    EXPECT_TRUE(read_text_value("&HFFFF").wrapped);
    EXPECT_EQ(read_text_value("  12.5 X").end, 7u);
    EXPECT_EQ(read_text_value("N/A").form, NumberForm::none);
}

}  // namespace
