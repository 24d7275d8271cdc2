#pragma once
// The exact characters printed for a Number. Pure functions.

#include <string>
#include <string_view>

#include "base/number.hpp"

namespace acctstmt {

// Sign position, up to 7 significant digits (fixed or exponent form), one trailing blank.
std::string format_plain(Number value);

// One of "####.##", "#####.##", "######.##"; "%" forms when the value does not fit. A mask
// that is not "#...#.#...#" (at most 16 "#" on a side) throws std::invalid_argument.
std::string format_masked(Number value, std::string_view mask);

// Both raise "Overflow" for an infinity or NaN, which no stored Number can be.

}  // namespace acctstmt
