#pragma once
// Texts for people and for other programs: fields as UTF-8, CSV fields, JSON strings, and
// amounts written as the shortest decimal that reads back as the same stored value.

#include <string>
#include <string_view>

#include "base/number.hpp"

namespace acctstmt {

// A fixed-width field for reading: trailing blanks removed, code page 437 shown as UTF-8.
std::string field_for_people(std::string_view field);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

// A JSON string, quotes included; control characters escaped.
std::string json_string(std::string_view utf8);

// The shortest decimal text that reads back as exactly this single-precision value.
std::string shortest_decimal(Number value);

}  // namespace acctstmt
