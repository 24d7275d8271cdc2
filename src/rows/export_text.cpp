/*
 * Converts between the blank-padded code page 437 fields of fixed-width records and UTF-8 text for
 * CSV, JSON and messages, and writes numbers as decimal text. On the way out append_csv_of_field()
 * trims a field, turns its bytes into UTF-8 through lossless_field() or field_for_people(), and
 * leaves the quoting to append_csv_field(). On the way back field_from_export() converts, checks
 * the width and pads with blanks again. Amounts go through append_shortest_decimal(), which tries
 * a quick path for whole cents before std::to_chars. The table in lossless_field() is the only
 * state kept between calls.
 */
#include "rows/export_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "console/cp437.hpp"

namespace acctstmt {

// The result is a view into the caller's bytes, so it must not outlive them. Only spaces at the
// end go: leading blanks and zero bytes stay, and a field of nothing but blanks comes back empty.
std::string_view without_trailing_blanks(std::string_view field) {
    const std::size_t end = field.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

namespace {}  // namespace

std::string field_for_people(std::string_view field) {
    field = without_trailing_blanks(field);
    // Most fields are plain ASCII: their bytes are their characters.
    if (std::all_of(field.begin(), field.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(field);
    std::string out;
    for (const char c : field) {
        const auto byte = static_cast<std::uint8_t>(c);
        // A zero byte stays one, not the blank it shows as: no two bytes become one character.
        append_utf8(out, byte == 0 ? char32_t{0} : cp437_glyph(byte));
    }
    return out;
}

std::string lossless_field(std::string_view field) {
    // Each byte's UTF-8, made once.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never reach 256.
        for (int b = 0; b < 256; ++b)
            append_utf8(t[static_cast<std::size_t>(b)],
                        b == 0 ? zero_byte_picture : cp437_glyph(static_cast<std::uint8_t>(b)));
        return t;
    }();
    field = without_trailing_blanks(field);
    // Plain ASCII is its own UTF-8.
    if (std::all_of(field.begin(), field.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return std::string(field);
    std::string out;
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would index
    // outside the table.
    for (const char c : field) out += texts[static_cast<std::uint8_t>(c)];
    return out;
}

namespace {

Failed too_wide(std::size_t characters, std::size_t width) {
    return failed(counted(characters, "character") + ", the field holds " + std::to_string(width));
}

// The bytes must fit the field, since the copy does not check. Both calls in field_from_export()
// come after its width check.
void put_field(std::string_view bytes, std::span<char> field) {
    std::copy(bytes.begin(), bytes.end(), field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(bytes.size()), field.end(), ' ');
}

}  // namespace

// The field is written only once the whole value is known to convert and fit, so a failure leaves
// it as it was. Nothing is ever cut to fit. An empty value succeeds and fills the field with
// blanks.
Outcome field_from_export(std::string_view utf8, std::span<char> field) {
    // Most values are plain ASCII: their bytes are their characters.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        if (utf8.size() > field.size()) return too_wide(utf8.size(), field.size());
        put_field(utf8, field);
        return {};
    }
    std::string refused;
    std::optional<std::string> bytes = cp437_from_utf8(utf8, &refused);
    if (!bytes) {
        std::string shown;
        for (const char c : refused) {
            const auto u = static_cast<unsigned char>(c);
            // A control character is spelled out, ESC as \x1B for example, so that the message
            // cannot act on the terminal or break its line. Bytes from 0x80 up pass unchanged, as
            // they belong to a longer UTF-8 character.
            if (u < 0x20 || u == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
                shown += escaped;
            } else {
                shown += c;
            }
        }
        return failed("the character \"" + shown + "\" has no code page 437 byte");
    }
    // The width is checked on the converted bytes, not on the UTF-8: "é" is two bytes in UTF-8 but
    // one in code page 437, so a field one byte wide takes it.
    if (bytes->size() > field.size()) return too_wide(bytes->size(), field.size());
    put_field(*bytes, field);
    return {};
}

std::string visible_field(std::string_view field) {
    return visible_text(without_trailing_blanks(field));
}

std::string visible_text(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Bytes below 0x20 become the control pictures that start at U+2400, in the same order:
        // 0x1B gives U+241B.
        append_utf8(out, byte < 0x20 ? char32_t{0x2400} + byte : cp437_glyph(byte));
    }
    return out;
}

std::string visible_utf8(std::string_view utf8, bool line_ends) {
    std::string out;
    out.reserve(utf8.size());
    // Each branch moves `at` on by at least one byte itself, so broken UTF-8 cannot stall the
    // loop.
    for (std::size_t at = 0; at < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        if ((byte == '\n' && line_ends) || (byte >= 0x20 && byte < 0x7F)) {
            out += utf8[at++];
        } else if (byte < 0x20 || byte == 0x7F) {
            // The picture for DEL is U+2421, outside the run that the sum reaches for the other
            // control characters.
            append_utf8(out, byte == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + byte);
            ++at;
        } else {
            const std::optional<std::pair<char32_t, std::size_t>> c = utf8_character(utf8, at);
            // A C1 control goes whole; a byte that is no UTF-8 alone.
            const bool control = c && c->first < 0xA0;
            // The bytes C2 9B decode to the control U+009B and give one U+FFFD for the pair; a 9B
            // on its own does not decode and gives one for that single byte.
            if (!c || control) append_utf8(out, char32_t{0xFFFD});
            if (c && !control) out += utf8.substr(at, c->second);
            at += c ? c->second : 1;
        }
    }
    return out;
}

std::string counted(std::uint64_t n, std::string_view noun) {
    // "address" becomes "addresses", not "addresss".
    const char* plural = noun.ends_with('s') ? "es" : "s";
    return std::to_string(n) + ' ' + std::string(noun) + (n == 1 ? "" : plural);
}

std::size_t utf8_length(std::string_view utf8) {
    std::size_t n = 0;
    // Continuation bytes have the form 10xxxxxx, so counting the others counts characters: C3 A9
    // is one. These are code points, not screen columns.
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string padded(std::string_view utf8, std::size_t width, bool right_aligned) {
    const std::size_t n = utf8_length(utf8);
    // The test comes before the subtraction because the sizes are unsigned and would wrap. Text
    // already wider than `width` is returned whole.
    const std::string fill(n < width ? width - n : 0, ' ');
    return right_aligned ? fill + std::string(utf8) : std::string(utf8) + fill;
}

void append_csv_field(std::string& line, std::string_view text) {
    const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || c == '\r' || c == '\n';
    });
    if (!quoted) {
        line += text;
        return;
    }
    line += '"';
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b,c is written as "a""b,c".
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void append_csv_of_field(std::string& line, std::string_view field, bool lossless) {
    field = without_trailing_blanks(field);
    // Most fields are plain ASCII that needs no quotes: their bytes are their CSV.
    if (std::all_of(field.begin(), field.end(),
                    [](char c) { return c >= 0x20 && c < 0x7F && c != ',' && c != '"'; })) {
        line += field;
        return;
    }
    append_csv_field(line, lossless ? lossless_field(field) : field_for_people(field));
}

std::string csv_field(std::string_view text) {
    std::string out;
    append_csv_field(out, text);
    return out;
}

// Bytes from 0x80 up are copied as they are, so the result is valid JSON only when the input is
// valid UTF-8.
std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string shortest_decimal(Number value) {
    std::string out;
    append_shortest_decimal(out, value);
    return out;
}

namespace {

// An amount of whole cents below 100000, written the way to_chars writes it (the shortest
// digits that read back as the value, without an exponent at these sizes): below 2^17 two such
// amounts are never the same float, so the cents that read back as it are its shortest
// digits. False for any other value.
bool append_cents(std::string& line, Number value) {
    // Written as a negated comparison so that NaN, for which every comparison is false, is turned
    // away too. Zero is left to to_chars because negative zero also equals 0, and its sign would
    // be lost here.
    if (!(std::fabs(value) < 100000.0F) || value == 0) return false;
    const double scaled = static_cast<double>(value) * 100.0;  // exact: 24 bits times 7
    const double cents = std::nearbyint(scaled);
    // 12.34 is held as about 12.34000015, which scales to 1234.000015 and rounds to 1234; 1234 /
    // 100 gives the same float back, so it passes. 0.001 rounds to 0 cents, does not read back,
    // and is refused.
    if (static_cast<Number>(cents / 100.0) != value) return false;
    auto n = static_cast<std::int64_t>(std::fabs(cents));
    std::array<char, 16> text{};
    char* end = text.data() + text.size();
    char* at = end;
    // The fraction without its trailing zeros, then the whole part.
    const auto fraction = static_cast<int>(n % 100);
    n /= 100;
    // The text is built from its end backwards. A fraction of 5 gives ".05", 50 gives ".5", and 0
    // gives no point at all.
    if (fraction % 10 != 0) {
        *--at = static_cast<char>('0' + fraction % 10);
        *--at = static_cast<char>('0' + fraction / 10);
        *--at = '.';
    } else if (fraction != 0) {
        *--at = static_cast<char>('0' + fraction / 10);
        *--at = '.';
    }
    // The loop runs at least once, so that 0.05 keeps the zero before its point.
    do {
        *--at = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    if (value < 0) *--at = '-';
    line.append(at, end);
    return true;
}

}  // namespace

// Text is added only at the end of `line`. Outside the quick path the result may have an exponent:
// 1000000 becomes 1e+06. plain_decimal() is for places that cannot take one.
void append_shortest_decimal(std::string& line, Number value) {
    if (append_cents(line, value)) return;
    std::array<char, 32> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    line.append(text.data(), result.ptr);
}

std::string plain_decimal(Number value) {
    // The shortest digits, as shortest_decimal has them, then the point moved to its place.
    std::array<char, 32> text{};
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::scientific);
    const std::string_view sci(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
    const std::size_t e = sci.find('e');
    const bool negative = sci.front() == '-';
    std::string digits;
    for (const char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.') digits += c;
    int exponent = 0;
    // from_chars accepts a minus sign but not a plus, so a plus is stepped over and a minus is
    // left for it to read.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exponent);
    std::string out = negative ? "-" : "";
    // 1.5e-03 has the digits 15 and point -2, giving 0.0015; 1.2345e+03 has point 4, giving
    // 1234.5; 1.25e+06 has point 7 and only three digits, so four zeros follow: 1250000. Zero is
    // 0e+00, with point 1, and comes out as 0.
    const int point = exponent + 1;  // digits before the point
    if (point <= 0) {
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point)) + '.' +
               digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace acctstmt
