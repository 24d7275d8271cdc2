/*
 * Rounds a long double to float once and refuses infinity and NaN alike, both raised as Overflow.
 */
#include "base/number.hpp"

#include <cmath>

#include "base/failure.hpp"

namespace acctstmt {

Number store_number(long double value, const char* step) {
    const auto stored = static_cast<Number>(value);
    if (std::isinf(stored) || std::isnan(stored)) raise_failure(ErrorNumber::overflow, step);
    return stored;
}

}  // namespace acctstmt
