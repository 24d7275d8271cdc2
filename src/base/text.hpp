#pragma once
// Small text helpers every layer may use.

#include <string_view>

namespace acctstmt {

// `text` without the `blanks` at either end.
inline std::string_view trimmed(std::string_view text, std::string_view blanks = " \t") {
    const std::size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace acctstmt
