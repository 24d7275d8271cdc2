#include "output/decimal_digits.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "recovery/failure.hpp"

namespace acctstmt {

// Widening a float to double is exact, and to_chars with a precision gives the correctly
// rounded digits of the double's exact binary value (ties to even, locale-free), so the 16
// digits come from the exact value of the float in one rounding.
DecimalDigits decimal_digits(Number value) {
    if (!std::isfinite(value)) raise_failure(err::overflow, "number_format.digits");
    DecimalDigits d;
    if (value == 0.0f) return d;
    d.negative = std::signbit(value);

    // "d.ddddddddddddddde[+-]xx[x]"
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<double>(value)),
                                   std::chars_format::scientific, 15);
    d.digits[0] = buf[0];
    std::memcpy(d.digits + 1, buf + 2, 15);
    const char* q = buf + 18;  // after the 'e'
    const bool negative_exponent = *q++ == '-';
    int x = 0;
    for (; q < res.ptr; ++q) x = x * 10 + (*q - '0');
    if (negative_exponent) x = -x;

    int n = 16;
    while (n > 1 && d.digits[n - 1] == '0') --n;
    d.count = n;
    d.exponent = x + 1 - n;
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
