/*
 * Turns fields, free text and numbers into strings for people and for CSV and JSON; each function
 * stands alone and keeps no state.
 */
#include "output/export_text.hpp"

#include <array>
#include <charconv>
#include <cstdio>

#include "console/cp437.hpp"

namespace acctstmt {

std::string field_for_people(std::string_view field) {
    // An empty or all-blank field finds nothing here and becomes empty text.
    const std::size_t end = field.find_last_not_of(' ');
    return cp437_to_utf8(end == std::string_view::npos ? std::string_view()
                                                       : field.substr(0, end + 1));
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // A quote inside is doubled: a"b is written "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string shortest_decimal(Number value) {
    std::array<char, 32> text{};
    // to_chars writes no terminating null, so result.ptr marks the end.
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), result.ptr};
}

}  // namespace acctstmt
