#include "data/record_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "recovery/failure.hpp"

namespace acctstmt {

namespace {

bool refused(FileCondition c) {
    return c == FileCondition::access_refused || c == FileCondition::sharing_violation;
}

// What an open or a create ends with, when it does not succeed.
[[noreturn]] void raise_open_failure(FileCondition c, std::string_view step) {
    switch (c) {
    case FileCondition::path_missing: raise_failure(err::path_not_found, step);
    case FileCondition::sharing_violation:
    case FileCondition::write_protected: raise_failure(err::permission_denied, step);
    case FileCondition::no_room: raise_failure(err::too_many_files, step);
    case FileCondition::not_ready: raise_failure(err::disk_not_ready, step);
    case FileCondition::media_unknown: raise_failure(err::disk_media_error, step);
    case FileCondition::write_fault: raise_failure(err::device_fault, step);
    case FileCondition::device_failure: raise_failure(err::device_io_error, step);
    default: raise_failure(err::path_file_access_error, step);
    }
}

// What a size query or a read ends with, when it does not succeed.
[[noreturn]] void raise_access_failure(FileCondition c, std::string_view step) {
    switch (c) {
    case FileCondition::bad_position: raise_failure(err::bad_record_number, step);
    case FileCondition::sharing_violation:
    case FileCondition::write_protected: raise_failure(err::permission_denied, step);
    case FileCondition::not_ready: raise_failure(err::disk_not_ready, step);
    case FileCondition::media_unknown: raise_failure(err::disk_media_error, step);
    case FileCondition::write_fault:
    case FileCondition::device_failure: raise_failure(err::device_io_error, step);
    default: raise_failure(err::path_file_access_error, step);
    }
}

}  // namespace

RecordFile::~RecordFile() { close(); }

void RecordFile::open(std::string_view name, int record_length) {
    if (record_length < 1 || record_length > std::numeric_limits<std::int16_t>::max())
        throw std::invalid_argument("record length must be a positive 16-bit number");
    close();
    field_offsets_.clear();
    field_widths_.clear();

    const std::string resolved = files_.resolve_name(name);
    FileHandle handle = -1;
    FileCondition c = files_.open(resolved, FileAccess::read_write, handle);
    if (c == FileCondition::missing) {
        const FileCondition made = files_.create_empty(resolved);
        if (made != FileCondition::ok) raise_open_failure(made, "record_file.create");
        c = files_.open(resolved, FileAccess::read_write, handle);
    }
    if (refused(c)) c = files_.open(resolved, FileAccess::write_only, handle);
    if (refused(c)) c = files_.open(resolved, FileAccess::read_only, handle);
    if (c != FileCondition::ok) raise_open_failure(c, "record_file.open");

    name_ = resolved;
    handle_ = handle;
    open_ = true;
    record_length_ = record_length;
    buffer_.assign(static_cast<std::size_t>(record_length), 0);
}

void RecordFile::declare_fields(std::initializer_list<int> widths) {
    declare_fields(std::span<const int>(widths.begin(), widths.size()));
}

void RecordFile::declare_fields(std::span<const int> widths) {
    if (!open_) throw std::logic_error("fields declared on a record file that is not open");
    std::vector<std::size_t> offsets;
    std::vector<std::size_t> sizes;
    std::size_t at = 0;
    for (int w : widths) {
        if (w < 0) throw std::invalid_argument("negative field width");
        offsets.push_back(at);
        sizes.push_back(static_cast<std::size_t>(w));
        at += static_cast<std::size_t>(w);
    }
    if (at > buffer_.size()) throw std::invalid_argument("fields wider than the record");
    field_offsets_ = std::move(offsets);
    field_widths_ = std::move(sizes);
}

std::string_view RecordFile::field(std::size_t k) const {
    if (k >= field_widths_.size()) throw std::out_of_range("no such field");
    return {reinterpret_cast<const char*>(buffer_.data()) + field_offsets_[k], field_widths_[k]};
}

std::uint32_t RecordFile::file_length() {
    if (!open_) raise_failure(err::path_file_access_error, "record_file.size");
    std::uint64_t length = 0;
    const FileCondition c = files_.size(handle_, length);
    if (c == FileCondition::bad_position) raise_failure(err::path_file_access_error, "record_file.size");
    if (c != FileCondition::ok) raise_access_failure(c, "record_file.size");
    // A length that needs more than 32 bits cannot be taken as a record file: refuse it
    // rather than work on a wrapped-around length.
    if (length > std::numeric_limits<std::uint32_t>::max())
        raise_failure(err::path_file_access_error, "record_file.size");
    return static_cast<std::uint32_t>(length);
}

Number RecordFile::record_count() {
    const std::uint32_t length = file_length();
    // The long double quotient of a 32-bit length by a 15-bit divisor is never near enough a
    // single-precision halfway point for its own rounding to matter: the one rounding that
    // counts is the store.
    return static_cast<Number>(static_cast<long double>(length) /
                               static_cast<long double>(record_length_));
}

void RecordFile::read_record(std::int32_t n) {
    if (n < 1) raise_failure(err::bad_record_number, "record_file.read_number");
    if (!open_) raise_failure(err::path_file_access_error, "record_file.read");
    const std::uint64_t offset =
        static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(record_length_);
    std::size_t got = 0;
    const FileCondition c = files_.read_at(handle_, offset, buffer_, got);
    if (c != FileCondition::ok) raise_access_failure(c, "record_file.read");
    got = std::min(got, buffer_.size());
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), 0);
}

void RecordFile::read_record(Number n) {
    // Rounded to nearest, ties to even (the default rounding mode).
    const float whole = std::nearbyint(n);
    if (!(whole >= -2147483648.0f && whole < 2147483648.0f))
        raise_failure(err::overflow, "record_file.record_number");
    read_record(static_cast<std::int32_t>(whole));
}

void RecordFile::close() {
    if (!open_) return;
    files_.close(handle_);
    handle_ = -1;
    open_ = false;
}

// ---------------------------------------------------------------------------------------
// The numeric value of a text.

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_in_base(char c, unsigned base) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    return (d >= 0 && static_cast<unsigned>(d) < base) ? d : -1;
}

// "&H..", "&O.." or "&..": `i` stands after the "&".
double prefix_value(std::string_view t, std::size_t i) {
    unsigned base = 8;
    if (i < t.size() && (t[i] == 'H' || t[i] == 'h')) {
        base = 16;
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
    for (; i < t.size(); ++i) {
        const int d = digit_in_base(t[i], base);
        if (d < 0) break;
        v = v * base + static_cast<unsigned>(d);
        // More than 32 bits has no two's-complement reading: refuse it instead of wrapping.
        if (v > 0xFFFFFFFFu) raise_failure(err::overflow, "text_value.prefix");
    }
    std::int64_t s = (v >> 16) == 0
                         ? std::int64_t{static_cast<std::int16_t>(static_cast<std::uint16_t>(v))}
                         : std::int64_t{static_cast<std::int32_t>(static_cast<std::uint32_t>(v))};
    if (negative) s = -s;
    return static_cast<double>(s);
}

constexpr int max_significant = 18;
constexpr int max_exponent = 32767;

}  // namespace

namespace {

// sig x 10^e as a double. Up to 10^27 the power of ten is exact in a 64-bit significand, so
// the value is one long double multiplication or division, rounded to double when returned:
// a 64-bit significand first, then double, as amounts are read. Beyond that no power of ten is
// exact any more, and the value is rounded once from the exact one by from_chars, which,
// unlike strtod, never looks at the locale.
double exact_decimal(std::uint64_t sig, std::int64_t e) {
    static constexpr long double powers[] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
        1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
        1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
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
    double value = 0;
    const auto result = std::from_chars(buf.data(), end, value);
    // Out of range here can only be a value too small for a denormal: it rounds to zero.
    if (result.ec == std::errc::result_out_of_range) return 0.0;
    return value;
}

}  // namespace

double text_value(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t n = text.size();

    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < n && text[i] == '&') return prefix_value(text, i + 1);

    const auto skip_blanks = [&] {
        while (i < n && is_blank(text[i])) ++i;
    };

    bool negative = false;
    bool any_digit = false;
    bool point = false;
    bool exponent = false;
    std::uint64_t sig = 0;     // the first 18 significant digits
    int nsig = 0;
    std::int64_t scale = 0;    // power of ten that sig stands at
    std::int64_t exp = 0;

    skip_blanks();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    for (;;) {
        skip_blanks();
        if (i >= n) break;
        const char c = text[i];
        if (is_digit(c)) {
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
            ++i;
        } else if (c == '.' && !point) {
            point = true;
            ++i;
        } else {
            break;
        }
    }
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        exponent = true;
        ++i;
        skip_blanks();
        bool exp_negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            ++i;
        }
        for (;;) {
            skip_blanks();
            if (i >= n || !is_digit(text[i])) break;
            exp = std::min<std::int64_t>(exp * 10 + (text[i] - '0'), max_exponent);
            ++i;
        }
        if (exp_negative) exp = -exp;
    }

    // The character the number ended at decides the type mark; a bad mark outranks overflow.
    const char mark = i < n ? text[i] : '\0';
    if (mark == '%' || mark == '&') {
        const std::uint64_t limit = mark == '%' ? 32767u : 2147483647u;
        const bool plain = any_digit && !point && !exponent;
        const bool fits = plain && scale == 0 && sig <= limit + (negative ? 1u : 0u);
        if (!fits) raise_failure(err::type_mismatch, "text_value.type_mark");
    }

    if (sig == 0) return 0.0;  // no digits, or only zeros: positive zero

    // sig has nsig digits, so 10^(nsig-1+e) <= value < 10^(nsig+e).
    const std::int64_t e = scale + exp;
    const std::int64_t magnitude = nsig + e;
    std::uint64_t leading = sig;  // sig as 18 digits, for comparing with the largest double
    for (int k = nsig; k < max_significant; ++k) leading *= 10;
    // The largest double is 1.79769313486231570814...E308: an 18-digit text at that magnitude
    // reaches it only with leading digits above 179769313486231570.
    if (magnitude > 309 || (magnitude == 309 && leading > 179769313486231570u))
        raise_failure(err::overflow, "text_value.overflow");
    // Below 1E-324 the value is nearer 0 than the smallest denormal.
    if (magnitude <= -324) return negative ? -0.0 : 0.0;

    return negative ? -exact_decimal(sig, e) : exact_decimal(sig, e);
}

bool prefix_match(std::string_view field, std::string_view typed) {
    return field.substr(0, std::min(typed.size(), field.size())) == typed;
}

bool leading_match(std::string_view field, std::string_view typed, Number length) {
    const float k = std::nearbyint(length);
    const std::size_t count = k > 0 ? static_cast<std::size_t>(k) : 0;
    return field.substr(0, std::min(count, field.size())) ==
           typed.substr(0, std::min(count, typed.size()));
}

}  // namespace acctstmt
