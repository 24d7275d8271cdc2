#pragma once
// The numeric value of a text, as both data files' amount fields are read.

#include <cstddef>
#include <string_view>

namespace acctstmt {

// How a text was read.
enum class NumberForm {
    none,         // no digit before the number ended: 0
    decimal,      // digits, a point, an exponent
    hexadecimal,  // "&H"
    octal,        // "&O" or "&"
};

struct TextReading {
    double value = 0;
    std::size_t end = 0;  // the bytes that made the number, a type mark included
    NumberForm form = NumberForm::none;
    bool wrapped = false;  // "&H"/"&O" digits read as a negative two's-complement number
};

// text_value, and how far into the text it read and by which form. What lies past `end` was
// ignored.
TextReading read_text_value(std::string_view text);

// The text is one number read as written: blank, or a number with nothing after it but blanks
// and a zero fill, and no "&H"/"&O" digits that read as a negative number. "3O.3O" reads as 3,
// "N/A" as 0, "&HFFFF" as -1: not as written. Raises as text_value does.
bool reads_as_written(std::string_view text);

// Blanks are ignored, a text without digits is 0, "&H", "&O" and "&" read hexadecimal and
// octal, "%" and "&" after the digits are type marks. The value is computed with a 64-bit
// significand and then rounded to double. Raises "Overflow" beyond the double range and
// "Type mismatch" for a type mark that the number does not fit.
double text_value(std::string_view text);

}  // namespace acctstmt
