#include "data/text_value.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <optional>

#include "base/failure.hpp"

namespace acctstmt {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_in_base(char c, unsigned base) {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    return (d >= 0 && static_cast<unsigned>(d) < base) ? d : -1;
}

// "&H..", "&O.." or "&..": `i` stands after the "&".
TextReading prefix_value(std::string_view t, std::size_t i) {
    unsigned base = 8;
    TextReading r;
    r.form = NumberForm::octal;
    if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
        base = 16;
        r.form = NumberForm::hexadecimal;
        ++i;
    } else if (i < t.size() && (t[i] == 'O' || t[i] == 'o')) {
        ++i;
    }
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    std::uint64_t v = 0;
    bool any_digit = false;
    for (; i < t.size(); ++i) {
        const int d = digit_in_base(t[i], base);
        if (d < 0) break;
        any_digit = true;
        v = v * base + static_cast<unsigned>(d);
        // More than 32 bits has no two's-complement reading: refuse it instead of wrapping.
        if (v > 0xFFFFFFFFu) raise_failure(ErrorNumber::overflow, "text_value.prefix");
    }
    const bool short_form = (v >> 16) == 0;
    std::int64_t s = short_form
                         ? std::int64_t{static_cast<std::int16_t>(static_cast<std::uint16_t>(v))}
                         : std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))};
    r.wrapped = short_form ? v > 0x7FFFu : v > 0x7FFFFFFFu;
    if (negative) s = -s;
    r.value = static_cast<double>(s);
    r.end = i;
    if (!any_digit) r.form = NumberForm::none;
    return r;
}

constexpr int max_significant = 18;
constexpr int max_exponent = 32767;

// sig x 10^e as a double. Up to 10^27 the power of ten is exact in a 64-bit significand, so
// the value is one long double multiplication or division, rounded to double when returned:
// a 64-bit significand first, then double, as amounts are read. Beyond that no power of ten is
// exact any more: from_chars rounds the exact value to a 64-bit significand (never looking at
// the locale, unlike strtod), and that is rounded to double.
double exact_decimal(std::uint64_t sig, std::int64_t e) {
    static constexpr long double powers[] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,
                                             1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
                                             1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L,
                                             1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
    constexpr std::int64_t exact_powers = static_cast<std::int64_t>(std::size(powers)) - 1;
    if (e >= -exact_powers && e <= exact_powers) {
        const auto d = static_cast<long double>(sig);
        return static_cast<double>(e >= 0 ? d * powers[e] : d / powers[-e]);
    }
    // At most 20 digits, then "e", a sign and at most 19 digits.
    std::array<char, 48> buf{};
    char* end = std::to_chars(buf.data(), buf.data() + 24, sig).ptr;
    *end = 'e';
    end = std::to_chars(end + 1, buf.data() + buf.size(), e).ptr;
    // Rounded to a 64-bit significand first, then to double, as every other text.
    long double value = 0;
    const auto result = std::from_chars(buf.data(), end, value);
    if (result.ec == std::errc::result_out_of_range) return 0.0;
    return static_cast<double>(value);
}

}  // namespace

double text_value(std::string_view text) { return read_text_value(text).value; }

namespace {

// The decimal form, read a part at a time from `i` on.
struct Decimal {
    std::string_view text;
    std::size_t i = 0;
    bool negative = false;
    bool any_digit = false;
    bool point = false;
    bool exponent = false;
    std::uint64_t sig = 0;   // the first 18 significant digits
    int nsig = 0;            // how many there are
    std::int64_t scale = 0;  // power of ten that sig stands at
    std::int64_t exp = 0;    // the exponent written

    bool at(char c) const { return i < text.size() && text[i] == c; }
    void skip_blanks() {
        while (i < text.size() && is_blank(text[i])) ++i;
    }
    void sign() {
        skip_blanks();
        if (at('+') || at('-')) negative = text[i++] == '-';
    }
    // Digits with at most one point, blanks anywhere between.
    void digits() {
        for (;;) {
            skip_blanks();
            if (i >= text.size()) return;
            const char c = text[i];
            if (c == '.' && !point) {
                point = true;
            } else if (is_digit(c)) {
                digit(c);
            } else {
                return;
            }
            ++i;
        }
    }
    void digit(char c) {
        any_digit = true;
        if (nsig == 0 && c == '0') {
            if (point) --scale;
        } else if (nsig < max_significant) {
            sig = sig * 10 + static_cast<unsigned>(c - '0');
            ++nsig;
            if (point) --scale;
        } else if (!point) {
            ++scale;  // dropped, but still counts for the magnitude
        }
    }
    // E or D where the digits end, an optional sign and digits (none: 0).
    void exponent_part() {
        if (!(at('E') || at('e') || at('D') || at('d'))) return;
        exponent = true;
        ++i;
        skip_blanks();
        bool exp_negative = false;
        if (at('+') || at('-')) exp_negative = text[i++] == '-';
        for (;;) {
            skip_blanks();
            if (i >= text.size() || !is_digit(text[i])) break;
            exp = std::min<std::int64_t>(exp * 10 + (text[i] - '0'), max_exponent);
            ++i;
        }
        if (exp_negative) exp = -exp;
    }
    // The character the number ended at decides the type mark; a bad mark outranks overflow.
    char type_mark() const {
        const char mark = i < text.size() ? text[i] : '\0';
        if (mark == '%' || mark == '&') {
            const std::uint64_t limit = mark == '%' ? 32767u : 2147483647u;
            const bool plain = any_digit && !point && !exponent;
            const bool fits = plain && scale == 0 && sig <= limit + (negative ? 1u : 0u);
            if (!fits) raise_failure(ErrorNumber::type_mismatch, "text_value.type_mark");
        }
        return mark;
    }
    // The value of the significant digits, not all zeros.
    double value() const {
        // sig has nsig digits, so 10^(nsig-1+e) <= value < 10^(nsig+e).
        const std::int64_t e = scale + exp;
        const std::int64_t magnitude = nsig + e;
        std::uint64_t leading = sig;  // sig as 18 digits, for comparing with the largest double
        for (int k = nsig; k < max_significant; ++k) leading *= 10;
        // The largest double is 1.79769313486231570814...E308: an 18-digit text at that
        // magnitude reaches it only with leading digits above 179769313486231570.
        if (magnitude > 309 || (magnitude == 309 && leading > 179769313486231570u))
            raise_failure(ErrorNumber::overflow, "text_value.overflow");
        // Below 1E-324 the value is nearer 0 than the smallest denormal.
        if (magnitude <= -324) return negative ? -0.0 : 0.0;
        return negative ? -exact_decimal(sig, e) : exact_decimal(sig, e);
    }
};

// The form nearly every amount has, "  -123.45  " (blanks, a sign, at most 18 digits with a
// point, blanks), read as Decimal reads it in one pass; none for any other text.
std::optional<TextReading> plain_decimal(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    std::uint64_t sig = 0;
    int nsig = 0;
    std::int64_t scale = 0;
    int digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (is_digit(c)) {
            if (++digits > max_significant) return std::nullopt;
            if (nsig > 0 || c != '0') {
                sig = sig * 10 + static_cast<unsigned>(c - '0');
                ++nsig;
            }
            if (point) --scale;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    while (i < t.size() && t[i] == ' ') ++i;
    if (i != t.size()) return std::nullopt;
    TextReading r;
    r.form = digits > 0 ? NumberForm::decimal : NumberForm::none;
    r.end = t.size();
    if (sig != 0) r.value = negative ? -exact_decimal(sig, scale) : exact_decimal(sig, scale);
    return r;
}

}  // namespace

TextReading read_text_value(std::string_view text) {
    if (const std::optional<TextReading> plain = plain_decimal(text)) return *plain;
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && text[i] == '&') return prefix_value(text, i + 1);

    Decimal d{text, i};
    d.sign();
    d.digits();
    d.exponent_part();
    const char mark = d.type_mark();
    TextReading r;
    r.form = d.any_digit ? NumberForm::decimal : NumberForm::none;
    r.end = (mark == '%' || mark == '&' || mark == '#' || mark == '!') ? d.i + 1 : d.i;
    // No digits, or only zeros: positive zero.
    if (d.sig != 0) r.value = d.value();
    return r;
}

bool reads_as_written(std::string_view text) {
    const TextReading r = read_text_value(text);
    const auto filler = [](char c) { return is_blank(c) || c == '\0'; };
    const std::string_view rest = text.substr(std::min(r.end, text.size()));
    if (!std::all_of(rest.begin(), rest.end(), filler)) return false;
    if (r.form == NumberForm::none) return std::all_of(text.begin(), text.end(), filler);
    return !r.wrapped;
}

}  // namespace acctstmt
