#pragma once
// The numeric value of a text, as both data files' amount fields are read.

#include <string_view>

namespace acctstmt {

// Blanks are ignored, a text without digits is 0, "&H", "&O" and "&" read hexadecimal and
// octal, "%" and "&" after the digits are type marks. The value is computed with a 64-bit
// significand and then rounded to double. Raises "Overflow" beyond the double range and
// "Type mismatch" for a type mark that the number does not fit.
double text_value(std::string_view text);

}  // namespace acctstmt
