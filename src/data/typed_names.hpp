#pragma once
// The names the operator typed, and the test both lookups make with them.

#include <string>
#include <string_view>

#include "data/record_file.hpp"

namespace acctstmt {

// What the console's prompts take, for every program that must take the same.
inline constexpr std::size_t shortest_typed_name = 2;   // a shorter name is asked for again
inline constexpr std::size_t longest_tag_message = 65;  // a longer tag is asked for again
inline constexpr std::size_t longest_line_entry = 255;  // what one line entry holds

struct TypedNames {
    std::string last_name;  // exactly as typed: letter case and blanks count
    std::string first_name;
};

// The last-name field begins with the typed last name and the first-name field with the typed
// first name.
inline bool names_match(std::string_view last_field, std::string_view first_field,
                        const TypedNames& names) {
    return prefix_match(last_field, names.last_name) && prefix_match(first_field, names.first_name);
}

}  // namespace acctstmt
