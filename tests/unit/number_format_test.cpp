/*
 * Checks format_plain, format_masked and the digit routines beneath them against tables of
 * expected texts and against a second implementation that uses only integer arithmetic. In that
 * reference a float's bits become an exact decimal expansion, which is rounded to 16 significant
 * digits and then rounded again, half up, for the layout wanted. The tables hold each value as
 * text and turn it into a Number through `stored`, while the sweeps build floats from bit
 * patterns, powers and rounding boundaries. The last test changes the process locale and LOCPATH,
 * so it saves both first and restores them on both of its ways out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/failure.hpp"
#include "base/number.hpp"
#include "data/record_file.hpp"
#include "data/text_value.hpp"
#include "output/decimal_digits.hpp"
#include "output/number_format.hpp"

using namespace acctstmt;

namespace {

// A value as a record holds it: the text's value stored as a Number.
Number stored(std::string_view text) { return store_number(text_value(text)); }

// "·" in the expectations below stands for one blank.
std::string blanks(std::string_view shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size();) {
        // The dot is two bytes in UTF-8, so both are skipped for one blank. Near the end of the
        // text compare() sees a shorter piece and simply finds it unequal.
        if (shown.compare(i, 2, "\xC2\xB7") == 0) {
            out += ' ';
            i += 2;
        } else {
            out += shown[i++];
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// An independent reference: exact big-integer expansion and integer-only roundings and layouts.

// value = digits x 10^exponent, digits without leading zeros ("0" for zero).
struct Expansion {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Expansion exact_expansion(float f) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    Expansion x;
    x.negative = (bits >> 31) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t fraction = bits & 0x7FFFFF;
    const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000u);
    // Subnormals have no implied leading bit and share the scale of the smallest normal exponent,
    // 1 - 150 = -149.
    int q = biased == 0 ? -149 : biased - 150;  // f = m x 2^q
    if (m == 0) {
        // Negative zero drops its sign here, so the reference prints it like plain zero.
        x.negative = false;
        x.digits = "0";
        return x;
    }
    // Base 10^9 limbs, least significant first.
    std::vector<std::uint64_t> limbs{m % 1000000000u, m / 1000000000u};
    auto multiply = [&limbs](std::uint64_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            // A limb is below 10^9 and the largest factor passed in is 5^13 = 1220703125, so the
            // product plus carry stays near 1.2 x 10^18 and fits in 64 bits.
            const std::uint64_t t = limb * factor + carry;
            limb = t % 1000000000u;
            carry = t / 1000000000u;
        }
        // The carry can itself exceed one limb, hence a loop and not a single push.
        while (carry != 0) {
            limbs.push_back(carry % 1000000000u);
            carry /= 1000000000u;
        }
    };
    if (q >= 0) {
        // Powers of two go in as chunks of at most 29 bits to keep within that range; the largest
        // q, 104, takes 29 + 29 + 29 + 17.
        for (; q > 0; q -= std::min(q, 29)) multiply(std::uint64_t{1} << std::min(q, 29));
    } else {
        // m x 2^q = m x 5^-q x 10^q
        x.exponent = q;
        // Powers of five go in thirteen at a time; the smallest q, -149, takes eleven full chunks
        // and one of six.
        for (int j = -q; j > 0; j -= std::min(j, 13)) {
            std::uint64_t p = 1;
            for (int i = 0; i < std::min(j, 13); ++i) p *= 5;
            multiply(p);
        }
    }
    while (limbs.size() > 1 && limbs.back() == 0) limbs.pop_back();
    x.digits = std::to_string(limbs.back());
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
        const std::string part = std::to_string(*it);
        // Every limb below the top one stands for nine digits, so 42 must become 000000042. The
        // top limb is left unpadded to avoid leading zeros.
        x.digits += std::string(9 - part.size(), '0') + part;
    }
    return x;
}

void strip_trailing_zeros(Expansion& x) {
    // The value does not change, because each digit dropped raises the exponent by one. One digit
    // is always left, so zero stays "0".
    while (x.digits.size() > 1 && x.digits.back() == '0') {
        x.digits.pop_back();
        ++x.exponent;
    }
}

// Rounded to 16 significant digits, exact ties to the even neighbour.
Expansion reference_digits(float f) {
    Expansion x = exact_expansion(f);
    if (x.digits.size() > 16) {
        const std::string rest = x.digits.substr(16);
        // The dropped digits move into the exponent. For 2^-23 the expansion is 11920928955078125
        // and 23 zeros with exponent -46; 24 digits go, which leaves exponent -22.
        x.exponent += static_cast<int>(rest.size());
        x.digits.resize(16);
        const bool beyond_half = rest.find_first_not_of('0', 1) != std::string::npos;
        bool up = rest[0] > '5' || (rest[0] == '5' && beyond_half);
        // An exact tie goes up only from an odd last digit. In the 2^-23 example the kept part
        // ends in 2, so it stays.
        if (rest[0] == '5' && !beyond_half) up = (x.digits.back() - '0') % 2 == 1;
        if (up) {
            int i = 15;
            while (i >= 0 && x.digits[static_cast<std::size_t>(i)] == '9')
                x.digits[static_cast<std::size_t>(i--)] = '0';
            // All sixteen digits were 9 and are now 0. The leading 1 makes 17 digits for a moment,
            // and stripping the zeros below brings that to a single 1 with a matching exponent.
            if (i < 0)
                x.digits.insert(x.digits.begin(), '1');
            else
                ++x.digits[static_cast<std::size_t>(i)];
        }
    }
    strip_trailing_zeros(x);
    return x;
}

// __extension__ keeps pedantic builds from warning about the non-standard 128-bit type, which
// holds any value of 38 digits.
__extension__ typedef unsigned __int128 u128;

// 10^38 is the largest power of ten that fits, so k must not exceed 38.
u128 pow10(int k) {
    u128 r = 1;
    for (int i = 0; i < k; ++i) r *= 10;
    return r;
}

int digit_count(u128 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

std::string to_text(u128 v) {
    std::string s;
    // Runs at least once, so zero gives "0" and not an empty text.
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

// v / 10^k, an exact half or more rounded up.
u128 divide_half_up(u128 v, int k) {
    if (k > 38) return 0;  // v < 10^17 here: far below half of 10^k
    const u128 d = pow10(k);
    const u128 q = v / d;
    // Ties go up here, unlike the ties to even in reference_digits: 125 with k = 1 gives 12 and
    // remainder 5, and twice 5 reaches 10, so the result is 13.
    return (v % d) * 2 >= d ? q + 1 : q;
}

// The 16-digit value held as an integer and a power of ten.
struct Scaled {
    bool negative;
    u128 digits;
    int exponent;
};

// The layouts below round this 16-digit value and not the float's exact one, so there are two
// roundings in a row. 0.1f, for instance, arrives as 1000000014901161 with exponent -16.
Scaled scaled(float f) {
    const Expansion x = reference_digits(f);
    u128 v = 0;
    for (char c : x.digits) v = v * 10 + static_cast<unsigned>(c - '0');
    return {x.negative, v, x.exponent};
}

// Mantissa of exactly k digits (rounded half up) and the power of ten of its last digit.
std::pair<std::string, int> mantissa(Scaled s, int k) {
    const int n = digit_count(s.digits);
    u128 q = s.digits;
    int e = s.exponent;
    if (n > k) {
        q = divide_half_up(s.digits, n - k);
        e += n - k;
        // Rounding up can add a digit. 9999999.5 to seven digits gives 10000000, which is cut to
        // 1000000 with the exponent raised by one.
        if (q == pow10(k)) {
            q /= 10;
            ++e;
        }
    } else {
        // Short values are filled with zeros: 5 to seven digits becomes 5000000 with exponent -6.
        q *= pow10(k - n);
        e -= k - n;
    }
    return {to_text(q), e};
}

std::string exponent_text(int x) {
    std::string digits = std::to_string(x < 0 ? -x : x);
    // At least two exponent digits are shown, so 7 gives E+07.
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return std::string("E") + (x < 0 ? "-" : "+") + digits;
}

std::string reference_plain(const Scaled& s) {
    const char sign = s.negative ? '-' : ' ';
    if (s.digits == 0) return std::string(1, sign) + "0 ";
    // Seven significant digits are taken and their trailing zeros dropped before the form is
    // chosen. The order matters: 0.05 gives 5000000 with exponent -8, and only as 5 with exponent
    // -2 does it pass the test for the plain form below.
    auto [m, e] = mantissa(s, 7);
    while (m.size() > 1 && m.back() == '0') {
        m.pop_back();
        ++e;
    }
    const int p = static_cast<int>(m.size()) + e;
    // The exponent form is used when the last digit lies beyond the seventh decimal or there are
    // more than seven integer digits. 0.1234567 has e = -7 and stays plain, while 0.01234567 has e
    // = -8 and becomes 1.234567E-02.
    if (e < -7 || p > 7) {
        const std::string tail = m.size() > 1 ? "." + m.substr(1) : "";
        return std::string(1, sign) + m[0] + tail + exponent_text(p - 1) + " ";
    }
    // Within 10^7 and 10^-7: a whole number of ten-millionths.
    u128 units = 0;
    for (char c : m) units = units * 10 + static_cast<unsigned>(c - '0');
    // The branch above guarantees e >= -7, so the power is not negative. For 2.5, m is 25 and e is
    // -1, which gives 25000000 units.
    units *= pow10(e + 7);
    const u128 whole = units / pow10(7);
    // Adding 10^7 and then cutting off the leading 1 keeps the zeros right after the point: 500000
    // units become 10500000, then 0500000, and finally 05.
    std::string fraction = to_text(units % pow10(7) + pow10(7)).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    // A zero whole part is left out, so one half prints as .5 with no digit before the point.
    std::string text = whole != 0 ? to_text(whole) : "";
    if (!fraction.empty()) text += "." + fraction;
    return std::string(1, sign) + text + " ";
}

// Masks with two decimals and `integer` integer positions.
std::string reference_masked(const Scaled& s, int integer) {
    const int sign = s.negative ? 1 : 0;
    // Position of the decimal point counted from the first digit, which is the number of integer
    // digits for values of 1 and above.
    const int p = s.digits == 0 ? 0 : digit_count(s.digits) + s.exponent;
    // The limit keeps the value in cents below 10^32, well inside 128 bits. Larger values need the
    // exponent form in any case.
    if (p <= 30) {
        // 0.125 is 125 with exponent -3, so one digit is dropped half up and 13 cents remain.
        const u128 cents = s.exponent + 2 >= 0 ? s.digits * pow10(s.exponent + 2)
                                               : divide_half_up(s.digits, -(s.exponent + 2));
        const u128 whole = cents / 100;
        const std::string whole_text = whole != 0 ? to_text(whole) : "";
        const std::string decimals = to_text(cents % 100 + 100).substr(1);
        // A zero whole part needs no position of its own, because its text is empty here; the
        // padded field still shows one 0 for it.
        const int needed = static_cast<int>(whole_text.size()) + sign;
        const std::string minus = sign ? "-" : "";
        if (needed <= integer) {
            const std::string field = minus + (whole != 0 ? whole_text : "0") + "." + decimals;
            // The field is as wide as the mask: the integer positions, the point and two decimals.
            // -0.50 in a width of 7 gets two blanks.
            return std::string(static_cast<std::size_t>(integer + 3) - field.size(), ' ') + field;
        }
        // Up to four positions too many are still printed in full behind a percent sign. 12345678
        // in four positions is exactly four over; one more digit leads to the exponent form.
        if (needed - integer <= 4) return "%" + minus + whole_text + "." + decimals;
    }
    // One integer position is given to the sign, so the mantissa has integer - 1 digits before the
    // point and two after it. 123456792 with four positions gives 12346, which is laid out as
    // 123.46 with exponent 9 - 3 = 6.
    const auto [m, e] = mantissa(s, integer - 1 + 2);
    const int point = static_cast<int>(m.size()) + e;
    return std::string("%") + (sign ? "-" : " ") +
           m.substr(0, static_cast<std::size_t>(integer - 1)) + "." +
           m.substr(static_cast<std::size_t>(integer - 1)) + exponent_text(point - (integer - 1));
}

// The order is shared with the text column of MaskedCase and with check_against_reference, which
// takes 4 + i as the integer positions of mask i.
const std::string_view masks[] = {"####.##", "#####.##", "######.##"};

// This and the overload for Expansion write the same form, so comparing two texts compares sign,
// digits and exponent at once.
std::string shown(const DecimalDigits& d) {
    return std::string(d.negative ? "-" : "") + std::string(d.text()) + "e" +
           std::to_string(d.exponent);
}

std::string shown(const Expansion& x) {
    return std::string(x.negative ? "-" : "") + x.digits + "e" + std::to_string(x.exponent);
}

std::string bits_of(float f) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", std::bit_cast<std::uint32_t>(f));
    return buf;
}

#ifdef NDEBUG
// The sweeps take fractions of this number; an eighth is 250,000 floats here and 12,500 in a build
// with assertions on.
constexpr int random_samples = 2'000'000;
#else
constexpr int random_samples = 100'000;
#endif

// ---------------------------------------------------------------------------------------------
// The documented cases.

struct PlainCase {
    // Kept as text, so that the value takes the path through text_value and store_number that
    // `stored` provides.
    const char* value;
    const char* text;
};

// The rows 1234567.5 and 1234566.5 are exact as floats and are true ties. Both go up, to 1234568
// and 1234567; rounding to even would have left the second at 1234566.
const PlainCase plain_cases[] = {
    {"0", "·0·"},
    {"5", "·5·"},
    {"12", "·12·"},
    {"2.5", "·2.5·"},
    {"-1", "-1·"},
    {"0.5", "·.5·"},
    {"0.05", "·.05·"},
    {"-0.001", "-.001·"},
    {"0.33333333", "·.3333333·"},
    {"0.66666667", "·.6666667·"},
    {"9999999", "·9999999·"},
    {"10000000", "·1E+07·"},
    {"12345678", "·1.234568E+07·"},
    {"1234567.5", "·1234568·"},
    {"1234566.5", "·1234567·"},
    {"0.0000001", "·.0000001·"},
    {"0.00000015", "·1.5E-07·"},
    {"0.1234567", "·.1234567·"},
    {"0.01234567", "·1.234567E-02·"},
    {"16777216", "·1.677722E+07·"},
    // Exponent sign, and the point moving through the digits.
    {"-12345678", "-1.234568E+07·"},
    {"0.000000012", "·1.2E-08·"},
    {"123.25", "·123.25·"},
    {"1000000", "·1000000·"},
    {"-0.75", "-.75·"},
};

// How a row's text is stored, when the row depends on it.
enum class Stored { any, below, above, exact };

struct MaskedCase {
    const char* value;
    // Which side of the typed decimal the Number falls on. It decides rows that look like ties:
    // 2.675 is held slightly too low and prints 2.67, while 12.345 is held slightly too high and
    // prints 12.35.
    Stored stored;
    const char* text[3];  // "####.##", "#####.##", "######.##"
};

// Large values print as they are held, not as typed. Neighbouring floats near 123456789 are 8
// apart, so it is held and shown as 123456792, and 999999999 is held as 1000000000, which also
// gives it a tenth digit.
const MaskedCase masked_cases[] = {
    {"0", Stored::exact, {"···0.00", "····0.00", "·····0.00"}},
    {"0.5", Stored::exact, {"···0.50", "····0.50", "·····0.50"}},
    {"-0.5", Stored::exact, {"··-0.50", "···-0.50", "····-0.50"}},
    {"0.004", Stored::any, {"···0.00", "····0.00", "·····0.00"}},
    {"-0.004", Stored::any, {"··-0.00", "···-0.00", "····-0.00"}},
    {"0.005", Stored::below, {"···0.00", "····0.00", "·····0.00"}},
    {"0.006", Stored::any, {"···0.01", "····0.01", "·····0.01"}},
    {"0.125", Stored::exact, {"···0.13", "····0.13", "·····0.13"}},
    {"-0.125", Stored::exact, {"··-0.13", "···-0.13", "····-0.13"}},
    {"1.005", Stored::below, {"···1.00", "····1.00", "·····1.00"}},
    {"2.675", Stored::below, {"···2.67", "····2.67", "·····2.67"}},
    {"12.345", Stored::above, {"··12.35", "···12.35", "····12.35"}},
    {"0.999", Stored::any, {"···1.00", "····1.00", "·····1.00"}},
    {"-3.5", Stored::exact, {"··-3.50", "···-3.50", "····-3.50"}},
    {"-999.995", Stored::above, {"-999.99", "·-999.99", "··-999.99"}},  // below in magnitude
    {"1234.5", Stored::exact, {"1234.50", "·1234.50", "··1234.50"}},
    {"-1234.5", Stored::exact, {"%-1234.50", "-1234.50", "·-1234.50"}},
    {"9999.995", Stored::above, {"%10000.00", "10000.00", "·10000.00"}},
    {"12345.67", Stored::any, {"%12345.67", "12345.67", "·12345.67"}},
    {"123456.78", Stored::any, {"%123456.78", "%123456.78", "123456.78"}},
    {"12345678", Stored::exact, {"%12345678.00", "%12345678.00", "%12345678.00"}},
    {"123456789", Stored::above, {"%·123.46E+06", "%123456792.00", "%123456792.00"}},
    {"-123456789", Stored::below, {"%-123.46E+06", "%-1234.57E+05", "%-123456792.00"}},
    {"12345678901", Stored::below, {"%·123.46E+08", "%·1234.57E+07", "%·12345.68E+06"}},
    // Negative zero has no sign; a tiny value below the last decimal prints as zeros.
    {"-0", Stored::exact, {"···0.00", "····0.00", "·····0.00"}},
    {"-0.0001", Stored::any, {"··-0.00", "···-0.00", "····-0.00"}},
    {"0.0000001", Stored::any, {"···0.00", "····0.00", "·····0.00"}},
    // Widest values that fit, and the first that need the overflow forms.
    {"9999.99", Stored::any, {"9999.99", "·9999.99", "··9999.99"}},
    {"-999.99", Stored::any, {"-999.99", "·-999.99", "··-999.99"}},
    {"99999", Stored::exact, {"%99999.00", "99999.00", "·99999.00"}},
    {"-99999", Stored::exact, {"%-99999.00", "%-99999.00", "-99999.00"}},
    {"99999992", Stored::exact, {"%99999992.00", "%99999992.00", "%99999992.00"}},
    {"-9999999", Stored::exact, {"%-9999999.00", "%-9999999.00", "%-9999999.00"}},
    {"-99999992", Stored::exact, {"%-100.00E+06", "%-99999992.00", "%-99999992.00"}},
    {"999999999", Stored::above, {"%·100.00E+07", "%·1000.00E+06", "%1000000000.00"}},
    {"1234.565", Stored::below, {"1234.56", "·1234.56", "··1234.56"}},
    // The largest single value.
    {"3.4028234e38", Stored::any, {"%·340.28E+36", "%·3402.82E+35", "%·34028.23E+34"}},
};

// One expected text of the tables, with its Number already stored.
struct Expectation {
    std::string label;
    Number value;
    int mask;  // index into masks, or -1 for the plain form
    std::string text;
};

// Flattens both tables into one list, so that `check` can run over the same rows in the C locale
// and again under a decimal comma.
std::vector<Expectation> documented_cases() {
    std::vector<Expectation> all;
    for (const auto& c : plain_cases)
        all.push_back({std::string("plain ") + c.value, stored(c.value), -1, blanks(c.text)});
    for (const auto& c : masked_cases)
        for (int i = 0; i < 3; ++i)
            all.push_back({std::string(c.value) + " in " + std::string(masks[i]), stored(c.value),
                           i, blanks(c.text[i])});
    return all;
}

void check(const std::vector<Expectation>& cases) {
    for (const auto& c : cases) {
        const std::string got =
            c.mask < 0 ? format_plain(c.value) : format_masked(c.value, masks[c.mask]);
        // EXPECT and not ASSERT, so one wrong row does not hide the rest; the label tells which
        // row it was.
        EXPECT_EQ(got, c.text) << c.label;
    }
}

}  // namespace

TEST(NumberFormat, DocumentedCases) { check(documented_cases()); }

// The rows that depend on where the Number lies relative to the typed decimal really lie there.
TEST(NumberFormat, DocumentedCasesStoreAsDescribed) {
    for (const auto& c : masked_cases) {
        const long double held = stored(c.value);
        // long double keeps digits that a float loses, so the side on which the Number lies can be
        // seen. The comparison is signed: for a negative value, above means closer to zero.
        const long double decimal = std::strtold(c.value, nullptr);
        switch (c.stored) {
        case Stored::any: break;
        case Stored::exact: EXPECT_EQ(held, decimal) << c.value; break;
        case Stored::below: EXPECT_LT(held, decimal) << c.value; break;
        case Stored::above: EXPECT_GT(held, decimal) << c.value; break;
        }
    }
}

TEST(NumberFormat, PlainAndMaskedKeepNoState) {
    // The same value gives the same text whatever came before it.
    const std::string first = format_masked(stored("-0.5"), "####.##");
    (void)format_masked(stored("123456789"), "######.##");
    (void)format_plain(stored("0.00000015"));
    // The calls in between go through the overflow and exponent forms, and the repeated call must
    // show no trace of them.
    EXPECT_EQ(format_masked(stored("-0.5"), "####.##"), first);
    EXPECT_EQ(format_masked(stored("-0.5"), "######.##"), blanks("····-0.50"));
}

TEST(NumberFormat, MalformedMaskIsRejected) {
    // The masks cover a missing point, a comma, two points, a currency sign and a trailing sign. A
    // bad mask raises std::invalid_argument, whereas a bad value raises RuntimeFailure.
    for (const char* mask : {"", "####", "##,##", "#.#.#", "$###.##", "###.##-"})
        EXPECT_THROW((void)format_masked(1.0f, mask), std::invalid_argument) << '"' << mask << '"';
}

TEST(NumberFormat, NonFiniteValueIsAnOverflow) {
    for (float f : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
        // Written out with try because EXPECT_THROW checks only the type, and the error number
        // matters here as well.
        try {
            (void)format_plain(f);
            ADD_FAILURE() << "no failure for " << f;
        } catch (const RuntimeFailure& failure) {
            EXPECT_EQ(failure.number(), ErrorNumber::overflow);
        }
        EXPECT_THROW((void)format_masked(f, "####.##"), RuntimeFailure);
    }
}

// ---------------------------------------------------------------------------------------------
// Rounding to k significant digits.

struct RoundCase {
    const char* digits;
    int exponent;
    bool negative;
    int k;
    const char* want_digits;
    int want_exponent;
};

// With k = 0 no digit is kept and the first digit alone decides: 0.07123 becomes 10^-1, whereas
// 0.04999 becomes 0 with exponent 0. In the other rows too, what follows the first dropped digit
// has no say, so 1249999 to three digits is 125 with exponent 4.
const RoundCase round_cases[] = {
    {"1234", 0, false, 4, "1234", 0},    // n = k: unchanged
    {"1234", 0, false, 9, "1234", 0},    // n < k
    {"1234", 0, false, 3, "123", 1},     // first dropped digit below 5
    {"1235", 0, false, 3, "124", 1},     // exact half goes up
    {"1245", -3, false, 3, "125", -2},   // up even from an even digit
    {"1249999", 0, false, 3, "125", 4},  // only the first dropped digit counts
    {"12500001", 0, false, 2, "13", 6},
    {"1295", 0, false, 3, "13", 2},     // carry, the zero it leaves goes
    {"9995", 0, false, 3, "1", 4},      // carry out of the first digit
    {"99999", -7, true, 1, "1", -2},    // the sign is kept
    {"1200004", 0, false, 6, "12", 5},  // trailing zeros of the kept digits go
    {"5", -3, false, 0, "1", -2},       // k = 0: 10^p
    {"7123", -5, false, 0, "1", -1},
    {"4999", -5, false, 0, "0", 0},  // k = 0: zero
    {"0", 0, false, 0, "0", 0},
};

TEST(NumberFormat, RoundToSignificantDigits) {
    for (const auto& c : round_cases) {
        DecimalDigits d;
        d.negative = c.negative;
        d.count = static_cast<int>(std::string_view(c.digits).size());
        d.exponent = c.exponent;
        // The digits are copied as characters without a terminating null; their number goes into
        // `count`.
        std::copy_n(c.digits, d.count, d.digits);
        round_to_significant(d, c.k);
        EXPECT_EQ(d.text(), c.want_digits) << c.digits << "e" << c.exponent << " to " << c.k;
        EXPECT_EQ(d.exponent, c.want_exponent) << c.digits << "e" << c.exponent << " to " << c.k;
        EXPECT_EQ(d.negative, c.negative) << c.digits;
    }
}

// ---------------------------------------------------------------------------------------------
// The digit string is the exact value rounded to 16 digits.

TEST(NumberFormat, DigitStringTiesGoToEven) {
    // 5^23 = 11920928955078125: m x 2^-23 has 17 significant digits ending in 5.
    const struct {
        float value;
        const char* digits;
        int exponent;
    } ties[] = {
        {std::ldexp(1.0f, -23), "1192092895507812", -22},  // 2 stays
        {std::ldexp(3.0f, -23), "3576278686523438", -22},  // 7 goes up to 8
        {std::ldexp(7.0f, -23), "8344650268554688", -22},
        {std::ldexp(1.0f, -24), "5960464477539062", -23},
    };
    for (const auto& t : ties) {
        const DecimalDigits d = decimal_digits(t.value);
        EXPECT_EQ(d.text(), t.digits) << bits_of(t.value);
        EXPECT_EQ(d.exponent, t.exponent) << bits_of(t.value);
        Expansion x = exact_expansion(t.value);
        strip_trailing_zeros(x);
        // Confirms the premise: 17 digits ending in 5 lie exactly halfway between two 16-digit
        // values. Otherwise the expectations above would not test ties.
        EXPECT_EQ(x.digits.size(), 17u);
        EXPECT_EQ(x.digits.back(), '5');
    }
}

TEST(NumberFormat, DigitStringMatchesExactExpansion) {
    // Starts with the edges of the range: both zeros, the smallest subnormal, the smallest normal
    // number and its subnormal neighbour, the largest value, and the region around 2^24, up to
    // which floats hold every whole number.
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 0.1f,
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(),
                                 std::nextafter(std::numeric_limits<float>::min(), 0.0f),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 std::nextafter(std::numeric_limits<float>::max(), 0.0f),
                                 16777216.0f,
                                 16777215.0f};
    // Covers every power of two a float can hold, each also times a few odd factors; products that
    // overflow to infinity are left out.
    for (int q = -149; q <= 127; ++q) {
        values.push_back(std::ldexp(1.0f, q));
        for (float m : {3.0f, 5.0f, 7.0f, 9.0f, 16777215.0f})
            if (std::isfinite(std::ldexp(m, q))) values.push_back(std::ldexp(m, q));
    }
    for (std::uint32_t denormal = 1; denormal < 5000; denormal += 7)
        values.push_back(std::bit_cast<float>(denormal));
    // The fixed seed gives the same bit patterns on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    while (values.size() < static_cast<std::size_t>(random_samples)) {
        // Random bits spread the samples evenly over the exponents, where a uniform range of
        // values would hardly reach the small ones. Infinities and NaNs have no digits and are
        // skipped.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(f)) values.push_back(f);
    }
    int failures = 0;
    for (float f : values) {
        const DecimalDigits d = decimal_digits(f);
        const Expansion want = reference_digits(f);
        // The counter moves only on a mismatch, and only the first ten are printed; the total is
        // checked after the loop.
        if (shown(d) != shown(want) && ++failures <= 10)
            ADD_FAILURE() << bits_of(f) << ": got " << shown(d) << ", want " << shown(want);
    }
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------------------------
// Whole texts against the integer-only reference.

void check_against_reference(float f, int& failures) {
    const auto report = [&](const std::string& got, const std::string& want,
                            std::string_view form) {
        // `failures` belongs to the calling test, so the limit of ten messages holds for its whole
        // sweep and not for each value.
        if (got != want && ++failures <= 10)
            ADD_FAILURE() << bits_of(f) << " (" << f << ") " << form << ": got \"" << got
                          << "\", want \"" << want << '"';
    };
    const Scaled s = scaled(f);
    report(format_plain(f), reference_plain(s), "plain");
    for (int i = 0; i < 3; ++i)
        report(format_masked(f, masks[i]), reference_masked(s, 4 + i), masks[i]);
}

TEST(NumberFormat, FormsMatchReferenceOverWholeRange) {
    std::mt19937 rng(77);
    int failures = 0;
    // `i` advances only for finite values, so the number of floats checked does not depend on how
    // many patterns were skipped.
    for (int i = 0; i < random_samples / 8;) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(f)) continue;
        check_against_reference(f, failures);
        ++i;
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberFormat, FormsMatchReferenceForAmounts) {
    // Amounts as records hold them: cents up to ten million, and a spread of magnitudes.
    std::mt19937 rng(4242);
    std::uniform_int_distribution<std::int64_t> cents(-1'000'000'000, 1'000'000'000);
    // The exponent is drawn uniformly, so the values run from 10^-9 to 10^11 and cross both limits
    // of the plain form as well as the widths of all three masks.
    std::uniform_real_distribution<double> magnitude(-9.0, 11.0);
    int failures = 0;
    for (int i = 0; i < random_samples / 16; ++i) {
        check_against_reference(static_cast<float>(static_cast<double>(cents(rng)) / 100.0),
                                failures);
        check_against_reference(static_cast<float>(std::pow(10.0, magnitude(rng))), failures);
    }
    EXPECT_EQ(failures, 0);
}

TEST(NumberFormat, MaskRoundingBoundaries) {
    // The Numbers nearest to every x.xx5 and their neighbours, both signs; the carries into a
    // new integer digit at 9.995, 99.995, ... included.
    std::vector<double> boundaries;
    // Gives 0.005, 0.015, 0.025 and so on, each halfway between two cents.
    for (std::int64_t c = 0; c < random_samples / 50; ++c)
        boundaries.push_back((static_cast<double>(c) + 0.5) / 100.0);
    std::mt19937 rng(99);
    std::uniform_int_distribution<std::int64_t> far(100'000, 10'000'000'000);
    for (int i = 0; i < random_samples / 30; ++i)
        boundaries.push_back((static_cast<double>(far(rng)) + 0.5) / 100.0);
    // Starts at 9999.995 and adds one 9 per step; rounding up carries through every digit and
    // makes the number one position wider, which can change the form it needs.
    for (std::int64_t nines = 999'999; nines < 100'000'000'000; nines = nines * 10 + 9)
        boundaries.push_back((static_cast<double>(nines) + 0.5) / 100.0);
    // Halves at the last place of the exponent overflow mantissa.
    for (double half : {123455000.0, 999995000.0, 12345500000.0, 99999500000.0})
        boundaries.push_back(half);

    int failures = 0;
    for (double b : boundaries) {
        const float nearest = static_cast<float>(b);
        // The exact half is often not a float, so the nearest float and its neighbours on either
        // side are taken, to reach both outcomes of the rounding.
        for (float f : {std::nextafter(nearest, 0.0f), nearest, std::nextafter(nearest, 1e30f)}) {
            check_against_reference(f, failures);
            check_against_reference(-f, failures);
        }
    }
    EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------------------------
// Locale independence.

namespace {

// Sets a locale whose decimal separator is a comma, generating one in `dir` if none is
// installed. Returns its name, or nullptr when no such locale can be had.
const char* set_decimal_comma_locale(const std::filesystem::path& dir) {
    // setlocale changes the process locale as soon as a name succeeds, so the caller has to save
    // the old one beforehand. A failed attempt changes nothing.
    for (const char* name :
         {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name) != nullptr) return name;
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "de_DE.UTF-8").string();
    // posix_spawnp wants pointers to non-const characters, though it does not alter the strings.
    // `target` must stay alive until the call returns.
    char* const argv[] = {const_cast<char*>("localedef"),
                          const_cast<char*>("-i"),
                          const_cast<char*>("de_DE"),
                          const_cast<char*>("-f"),
                          const_cast<char*>("UTF-8"),
                          const_cast<char*>(target.c_str()),
                          nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Sends the child's standard output and error to /dev/null, to keep its messages out of the
    // test's output.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "localedef", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // The order of the tests matters: waitpid runs only if a child was started, and `status` is
    // read only once that child has been waited for.
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return nullptr;
    ::setenv("LOCPATH", dir.c_str(), 1);
    // The locale is looked up by name under LOCPATH, so the variable has to be set first and the
    // directory generated above must bear this same name.
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr ? "de_DE.UTF-8" : nullptr;
}

// For streams: a comma for the point and a dot between thousands.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte 3, not the character '3': digits are grouped in threes.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(NumberFormat, OutputIgnoresDecimalCommaLocale) {
    std::mt19937 rng(5);
    std::vector<float> values;
    std::vector<std::string> in_c_locale;
    // Stored before the locale changes: only the formatting is under test here.
    const std::vector<Expectation> documented = documented_cases();
    for (int i = 0; i < 2000; ++i) {
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(f)) continue;
        values.push_back(f);
        in_c_locale.push_back(format_plain(f) + "|" + format_masked(f, "######.##"));
    }

    // The process id keeps runs at the same time from sharing a directory.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("number_format_locale." + std::to_string(::getpid()));
    // Copied into a string, because later setlocale calls may overwrite the text returned here.
    const std::string saved_locale = std::setlocale(LC_ALL, nullptr);
    const char* saved_locpath = std::getenv("LOCPATH");
    // setenv may invalidate what getenv returned, so the text is copied; afterwards the pointer
    // only tells whether the variable was set at all.
    const std::string saved_locpath_text = saved_locpath ? saved_locpath : "";
    const char* locale_name = set_decimal_comma_locale(dir);
    const auto restore = [&] {
        // Comes before setlocale, because installing the classic locale also sets the C library's
        // locale to "C" and would undo the restored one.
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, saved_locale.c_str());
        if (saved_locpath)
            ::setenv("LOCPATH", saved_locpath_text.c_str(), 1);
        else
            ::unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    };
    if (locale_name == nullptr) {
        // GTEST_SKIP returns from the test, so the cleanup has to come first.
        restore();
        GTEST_SKIP() << "no decimal-comma locale is installed and none could be generated";
    }
    // The std::locale takes ownership of the facet, hence the bare new. The combined locale has no
    // name, and what installing such a locale does to the C library's setting is up to the
    // implementation, so the printf probe comes after this line.
    std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // The locale really uses a comma, or this test proves nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5");
    // A stream takes the global locale when it is constructed, so it has to be created after the
    // change.
    std::ostringstream stream;
    stream << 1234.5;
    EXPECT_EQ(stream.str(), "1.234,5");

    // The checks from here on use EXPECT, so a mismatch does not leave the test before restore()
    // has run.
    check(documented);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(format_plain(values[i]) + "|" + format_masked(values[i], "######.##"),
                  in_c_locale[i])
            << bits_of(values[i]);
    restore();
}
