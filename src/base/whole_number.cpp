/*
 * Reads decimal text into a bounded unsigned number, or says in one line what was expected;
 * record_number is the same reading with fixed bounds.
 */
#include "base/whole_number.hpp"

#include <charconv>
#include <string>

namespace acctstmt {

Result<std::uint64_t> whole_number(std::string_view what, std::string_view text,
                                   std::uint64_t least, std::uint64_t most) {
    std::uint64_t n = 0;
    const char* end = text.data() + text.size();
    // Empty text, signs and blanks are refused here, before from_chars runs.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
    const auto [stop, ec] = digits
                                ? std::from_chars(text.data(), end, n)
                                : std::from_chars_result{text.data(), std::errc::invalid_argument};
    // A number past 64 bits, such as 18446744073709551616, leaves n at 0, so without the test of
    // ec it would pass when least is 0.
    if (ec == std::errc() && stop == end && n >= least && n <= most) return n;
    // A text a screen long says no more than its start.
    const std::string shown =
        text.size() > 40 ? std::string(text.substr(0, 40)) + "..." : std::string(text);
    return failed(std::string(what) + " needs a whole number from " + std::to_string(least) +
                  " to " + std::to_string(most) + ", not '" + shown + "'");
}

Result<std::uint32_t> record_number(std::string_view what, std::string_view text) {
    const Result<std::uint64_t> n = whole_number(what, text, 1, largest_record_number);
    if (!n) return n.failure();
    // The upper bound of 0xFFFFFFFF keeps this narrowing exact.
    return static_cast<std::uint32_t>(n.value());
}

}  // namespace acctstmt
