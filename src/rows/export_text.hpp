#pragma once
// Texts for people and for other programs: fields as UTF-8, CSV fields, JSON strings, and
// amounts written as the shortest decimal that reads back as the same stored value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/number.hpp"
#include "base/result.hpp"

namespace acctstmt {

// A field without its trailing blanks: as the listings show it, and as an operator types it.
std::string_view without_trailing_blanks(std::string_view field);

// A fixed-width field as UTF-8: trailing blanks removed, each byte by its code page 437 glyph
// but a zero byte, which stays U+0000.
std::string field_for_people(std::string_view field);

// The same for messages and the terminal table, where nothing may hide: a zero byte and the
// other control bytes show as their control pictures ("␀").
std::string visible_field(std::string_view field);
// The same without removing anything.
std::string visible_text(std::string_view bytes);
// UTF-8 text from outside (a contacts file, settings, a server) as a terminal may show it:
// its control characters as their pictures ("␛"), but the line end unless `line_ends` is
// false (a value within one line of a message); C1 controls and bytes that are no UTF-8 as "�".
std::string visible_utf8(std::string_view utf8, bool line_ends = true);

// A field as an export has it, to come back byte for byte: trailing blanks removed, each byte
// by its code page 437 glyph, a zero byte by ␀.
std::string lossless_field(std::string_view field);

// A field's bytes from its export text, written into `field`: the characters back to their
// bytes, blanks after them. Fails, saying why for people and leaving `field` as it was, when a
// character has no byte ("the character "\x09" has no code page 437 byte") or the text is too
// wide ("31 characters, the field holds 30").
Outcome field_from_export(std::string_view utf8, std::span<char> field);

// A count and its noun, plural but for 1: "1 customer", "2 customers".
std::string counted(std::uint64_t n, std::string_view noun);

// How many characters UTF-8 text holds, as columns count them.
std::size_t utf8_length(std::string_view utf8);

// UTF-8 text filled with blanks to `width` characters, on its right or (`right_aligned`) its
// left; text as wide or wider is left as it is.
std::string padded(std::string_view utf8, std::size_t width, bool right_aligned = false);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
// The same, appended to a line under way.
void append_csv_field(std::string& line, std::string_view text);
std::string csv_field(std::string_view text);
// A record's field as a CSV field, appended: as lossless_field makes it (`lossless`) or as
// field_for_people does.
void append_csv_of_field(std::string& line, std::string_view field, bool lossless);

// A JSON string, quotes included; control characters escaped.
std::string json_string(std::string_view utf8);

// The shortest decimal text that reads back as exactly this single-precision value.
std::string shortest_decimal(Number value);
// The same, appended to a line under way.
void append_shortest_decimal(std::string& line, Number value);

// The same without an exponent, for people: 3E+38 as 300000000000000000000000000000000000000.
std::string plain_decimal(Number value);

}  // namespace acctstmt
