#pragma once
// The PC character set: the glyph the screen shows for each byte, and the byte a typed
// character stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace acctstmt {

// The Unicode code point of the byte's glyph. Byte 0 shows as a blank (U+0020).
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is `code_point`, for characters beyond ASCII; none when the PC
// character set has no such glyph.
std::optional<std::uint8_t> cp437_byte(char32_t code_point);

// One character in UTF-8 (code points below U+10000, which is all the glyphs need).
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8 text, each one by its glyph.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace acctstmt
