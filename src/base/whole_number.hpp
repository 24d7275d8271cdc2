#pragma once
// Whole numbers as people and files write them: decimal digits alone, within a bound.

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace acctstmt {

// The number `text` writes, when it is from `least` to `most`; else, said of `what` (an
// option, a column, a variable): "WHAT needs a whole number from LEAST to MOST, not 'TEXT'".
Result<std::uint64_t> whole_number(std::string_view what, std::string_view text,
                                   std::uint64_t least, std::uint64_t most);

// A record number of a data file: from 1 to the largest a record file can hold.
inline constexpr std::uint64_t largest_record_number = 0xFFFFFFFFu;
Result<std::uint32_t> record_number(std::string_view what, std::string_view text);

}  // namespace acctstmt
