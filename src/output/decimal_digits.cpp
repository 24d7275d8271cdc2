#include "output/decimal_digits.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/failure.hpp"

namespace acctstmt {

namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr int kept_digits = 16;

constexpr uint128 pow10_128(int k) {
    uint128 r = 1;
    while (k-- > 0) r *= 10;
    return r;
}

struct PowerTable {
    uint128 ten[39];   // 10^0 .. 10^38
    uint128 five[45];  // 5^0 .. 5^44
};

constexpr PowerTable make_powers() {
    PowerTable t{};
    for (int k = 0; k < 39; ++k) t.ten[k] = pow10_128(k);
    t.five[0] = 1;
    for (int k = 1; k < 45; ++k) t.five[k] = t.five[k - 1] * 5;
    return t;
}

constexpr PowerTable powers = make_powers();

// Digits of v > 0: from the bit length (log10 2 ~ 1233/4096), corrected by one comparison.
int decimal_length(uint128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    const int bits = high != 0 ? 128 - std::countl_zero(high)
                               : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
    const int guess = (bits * 1233) >> 12;  // the digit count or one more
    return v >= powers.ten[guess] ? guess + 1 : guess;
}

// Slow but general: widening to double is exact, and to_chars with a precision gives the
// correctly rounded digits of the double's exact binary value (ties to even, no locale). No
// float outside the fast range has an exact tie at 16 digits: its expansion is 32+ digits long.
void digits_by_to_chars(double magnitude, DecimalDigits& d) {
    char buf[32];  // "d.ddddddddddddddde[+-]xx[x]"
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                   kept_digits - 1);
    d.digits[0] = buf[0];
    std::memcpy(d.digits + 1, buf + 2, kept_digits - 1);
    const char* q = buf + kept_digits + 2;  // after the 'e'
    const bool negative_exponent = *q++ == '-';
    int x = 0;
    for (; q < res.ptr; ++q) x = x * 10 + (*q - '0');
    if (negative_exponent) x = -x;

    int n = kept_digits;
    while (n > 1 && d.digits[n - 1] == '0') --n;
    d.count = n;
    d.exponent = x + 1 - n;
}

}  // namespace

// A float is m x 2^q with m < 2^24. For the range amounts live in, m x 2^q (q >= 0) or
// m x 5^-q (the digits of m x 2^q x 10^-q, q < 0) fits in 128 bits and is the exact expansion;
// rounding it to 16 digits is then integer arithmetic. Elsewhere to_chars does the same.
DecimalDigits decimal_digits(Number value) {
    if (!std::isfinite(value)) raise_failure(ErrorNumber::overflow, "number_format.digits");
    DecimalDigits d;
    if (value == 0.0f) return d;
    d.negative = std::signbit(value);

    const auto bits = std::bit_cast<std::uint32_t>(value);
    const int biased = static_cast<int>((bits >> 23) & 0xFFu);
    std::uint32_t m = bits & 0x7FFFFFu;
    int q = -149;
    if (biased != 0) {
        m |= 0x800000u;
        q = biased - 150;
    }
    const int zero_bits = std::countr_zero(m);
    m >>= zero_bits;
    q += zero_bits;

    if (q > 104 || q < -44) {
        digits_by_to_chars(std::fabs(static_cast<double>(value)), d);
        return d;
    }
    uint128 exact = q >= 0 ? uint128{m} << q : uint128{m} * powers.five[-q];
    int exponent = q >= 0 ? 0 : q;

    const int length = decimal_length(exact);
    std::uint64_t kept = 0;
    if (length <= kept_digits) {
        kept = static_cast<std::uint64_t>(exact);
    } else {
        const uint128 divisor = powers.ten[length - kept_digits];
        kept = static_cast<std::uint64_t>(exact / divisor);
        const uint128 rest = exact % divisor;
        const uint128 half = divisor / 2;
        if (rest > half || (rest == half && (kept & 1u) != 0)) ++kept;
        exponent += length - kept_digits;
    }
    // Also turns a carry to 10^16 into "1".
    while (kept % 10 == 0) {
        kept /= 10;
        ++exponent;
    }
    const int n = decimal_length(kept);
    for (int i = n - 1; i >= 0; --i) {
        d.digits[i] = static_cast<char>('0' + kept % 10);
        kept /= 10;
    }
    d.count = n;
    d.exponent = exponent;
    return d;
}

void round_to_significant(DecimalDigits& d, int k) {
    if (d.count <= k) return;
    const bool up = d.digits[k] >= '5';
    d.exponent += d.count - k;
    d.count = k;
    if (up) {
        int i = k - 1;
        while (i >= 0 && d.digits[i] == '9') --i;
        // Every 9 that carried became a trailing zero and goes.
        d.exponent += k - 1 - i;
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
        } else {
            ++d.digits[i];
            d.count = i + 1;
        }
        return;
    }
    if (k == 0) {
        d.digits[0] = '0';
        d.count = 1;
        d.exponent = 0;
        return;
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') {
        --d.count;
        ++d.exponent;
    }
}

}  // namespace acctstmt
