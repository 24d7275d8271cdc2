#pragma once
// The exact characters printed for a Number. Pure functions.

#include <string>
#include <string_view>

#include "data/number.hpp"

namespace acctstmt {

// Sign position, up to 7 significant digits (fixed or exponent form), one trailing blank.
std::string format_plain(Number value);

// One of "####.##", "#####.##", "######.##"; "%" forms when the value does not fit.
std::string format_masked(Number value, std::string_view mask);

}  // namespace acctstmt
