#pragma once
// The decimal digit string both number forms start from, and the rounding they share.

#include <string_view>

#include "base/number.hpp"

namespace acctstmt {

// value = sign (digits[0 .. count) read as a whole number) x 10^exponent; no leading and no
// trailing zeros; zero is "0" with exponent 0.
struct DecimalDigits {
    bool negative = false;
    int count = 1;
    int exponent = 0;
    char digits[16] = {'0'};

    // Digits before the decimal point (p); 0 or less for values below 1.
    int point() const { return count + exponent; }
    bool is_zero() const { return digits[0] == '0'; }
    std::string_view text() const { return {digits, static_cast<std::size_t>(count)}; }
};

// The exact value of `value` rounded to 16 significant digits, ties to even. A negative zero
// has no sign. `value` must be finite (store_number never yields anything else); an infinity
// or NaN raises "Overflow".
DecimalDigits decimal_digits(Number value);

// Rounds the magnitude half away from zero to k >= 0 significant digits, with carry; k = 0
// leaves 10^p or zero. Keeps the sign.
void round_to_significant(DecimalDigits& d, int k);

}  // namespace acctstmt
