#pragma once
// Whether an amount field reads as what it looks like.

#include <string_view>

namespace acctstmt::datatool {

// Clean: blanks, or one number written as the amount reader takes it (a sign, digits with a
// point, an exponent, a type mark; or the "&H"/"&O" forms), blanks anywhere. Odd: anything
// else, which the reader still reads, as far as it looks like a number and 0 when it does not
// begin like one ("3O.3O" reads as 3, "N/A" as 0).
bool reads_as_it_looks(std::string_view text);

}  // namespace acctstmt::datatool
