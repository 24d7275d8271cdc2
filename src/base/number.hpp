#pragma once
// The program's Number: single precision. Steps compute in long double (64-bit significand)
// and round once, when they store.

namespace acctstmt {

using Number = float;

// Rounds a step's result to single precision; raises "Overflow" when it rounds beyond the
// single range. `step` names the storing step (see raise_failure).
Number store_number(long double value, const char* step = "store_number");

}  // namespace acctstmt
