#include "output/number_format.hpp"

#include <stdexcept>

#include "output/decimal_digits.hpp"

namespace acctstmt {

namespace {

constexpr int plain_digits = 7;

struct MaskShape {
    int integer;   // I: "#" before the point
    int decimals;  // D: "#" after it
};

constexpr int widest_part = 16;

// Only "#...#.#...#" masks exist; anything else is a caller's bug, not a run-time failure.
MaskShape mask_shape(std::string_view mask) {
    const auto point = mask.find('.');
    const auto all_hashes = [](std::string_view s) { return s.find_first_not_of('#') == s.npos; };
    if (point == mask.npos || !all_hashes(mask.substr(0, point)) ||
        !all_hashes(mask.substr(point + 1)) || point > widest_part ||
        mask.size() - point - 1 > widest_part)
        throw std::invalid_argument("amount mask must be \"#...#.#...#\", at most 16 on a side");
    return {static_cast<int>(point), static_cast<int>(mask.size() - point - 1)};
}

// The text is built on the stack and copied out once: these run for every amount printed.
class Text {
public:
    Text& operator+=(char c) {
        buf_[size_++] = c;
        return *this;
    }
    void append(std::size_t count, char c) {
        for (; count > 0; --count) buf_[size_++] = c;
    }
    void append(const char* s, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) buf_[size_++] = s[i];
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    std::string str() const { return {buf_, size_}; }

private:
    // Longest: "%", sign, 16 integer digits + 4 over, ".", 16 decimals; or 16 mantissa
    // digits of a digit string plus an exponent.
    char buf_[64];
    std::size_t size_ = 0;
};

void append_exponent(Text& out, int x) {
    out += 'E';
    out += x < 0 ? '-' : '+';
    const int magnitude = x < 0 ? -x : x;
    if (magnitude >= 100) out += static_cast<char>('0' + magnitude / 100);
    out += static_cast<char>('0' + magnitude / 10 % 10);
    out += static_cast<char>('0' + magnitude % 10);
}

// Digit i of the string, or "0" past its end.
char digit_or_zero(const DecimalDigits& d, int i) { return i < d.count ? d.digits[i] : '0'; }

// "%", sign position, I - 1 integer digits, ".", D decimals, exponent of the last integer digit.
std::string exponent_overflow(DecimalDigits d, MaskShape m) {
    const int mantissa_integer = m.integer - 1;
    round_to_significant(d, mantissa_integer + m.decimals);
    Text out;
    out += '%';
    out += d.negative ? '-' : ' ';
    int i = 0;
    for (; i < mantissa_integer; ++i) out += digit_or_zero(d, i);
    out += '.';
    for (; i < mantissa_integer + m.decimals; ++i) out += digit_or_zero(d, i);
    append_exponent(out, d.point() - mantissa_integer);
    return out.str();
}

}  // namespace

std::string format_plain(Number value) {
    DecimalDigits d = decimal_digits(value);
    round_to_significant(d, plain_digits);
    const int n = d.count;
    const int p = d.point();

    Text out;
    out += d.negative ? '-' : ' ';
    if (d.exponent < -plain_digits || p > plain_digits) {
        out += d.digits[0];
        if (n > 1) {
            out += '.';
            out.append(d.digits + 1, static_cast<std::size_t>(n - 1));
        }
        append_exponent(out, p - 1);
    } else if (p <= 0) {
        out += '.';
        out.append(static_cast<std::size_t>(-p), '0');
        out.append(d.text());
    } else if (p >= n) {
        out.append(d.text());
        out.append(static_cast<std::size_t>(p - n), '0');
    } else {
        out.append(d.digits, static_cast<std::size_t>(p));
        out += '.';
        out.append(d.digits + p, static_cast<std::size_t>(n - p));
    }
    out += ' ';
    return out.str();
}

std::string format_masked(Number value, std::string_view mask) {
    const MaskShape m = mask_shape(mask);
    DecimalDigits d = decimal_digits(value);
    // Taken before rounding: a negative amount that rounds to zero keeps its minus sign.
    const int s = d.negative ? 1 : 0;

    const int k = d.point() + m.decimals;
    // Below 10^-(D+1) nothing reaches the last decimal: left as it is, it prints as zeros.
    if (k >= 0) round_to_significant(d, k);
    const int p = d.is_zero() ? 0 : d.point();

    const int integer_length = p > 0 ? p : 0;
    const int needed = integer_length + s;
    if (needed - m.integer > 4) return exponent_overflow(d, m);

    int pad = 0;
    bool zero_before_point = false;
    Text out;
    if (needed <= m.integer) {
        pad = m.integer - needed;
        if (pad > 0 && p <= 0) {
            zero_before_point = true;
            --pad;
        }
    } else {
        out += '%';
    }

    out.append(static_cast<std::size_t>(pad), ' ');
    if (s == 1) out += '-';
    int i = 0;
    if (p > 0) {
        for (; i < p; ++i) out += digit_or_zero(d, i);
    } else if (zero_before_point) {
        out += '0';
    }
    out += '.';
    int written = 0;
    if (p < 0) {
        const int zeros = -p < m.decimals ? -p : m.decimals;
        out.append(static_cast<std::size_t>(zeros), '0');
        written = zeros;
    }
    // A zero's "0" is not a decimal digit.
    const int available = d.is_zero() ? 0 : d.count;
    for (; written < m.decimals && i < available; ++written, ++i) out += d.digits[i];
    out.append(static_cast<std::size_t>(m.decimals - written), '0');
    return out.str();
}

}  // namespace acctstmt
