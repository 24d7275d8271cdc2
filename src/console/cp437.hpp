#pragma once
// The PC character set: the glyph the screen shows for each byte, and the byte a typed
// character stands for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace acctstmt {

// The Unicode code point of the byte's glyph. Byte 0 shows as a blank (U+0020).
char32_t cp437_glyph(std::uint8_t byte);

// The byte whose glyph is `code_point`, for characters beyond ASCII; none when the PC
// character set has no such glyph.
std::optional<std::uint8_t> cp437_byte(char32_t code_point);

// One character in UTF-8, any code point up to U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

// One UTF-8 character at `at`: its code point and length; none when it is malformed (cut
// short, a stray continuation byte, a longer form than needed, a surrogate, past U+10FFFF).
std::optional<std::pair<char32_t, std::size_t>> utf8_character(std::string_view s, std::size_t at);

// The bytes as UTF-8 text, each one by its glyph.
std::string cp437_to_utf8(std::string_view bytes);

// The control picture that stands for a zero byte where its glyph, a blank, would hide it.
inline constexpr char32_t zero_byte_picture = 0x2400;  // ␀

// The bytes that UTF-8 text shows, each character back to the byte whose glyph it is (the
// aliases included), ␀ or U+0000 back to a zero byte: the inverse of cp437_to_utf8 for every
// byte but zero. None when a character has no byte, or the UTF-8 is malformed; `refused` (when
// given) is then that character.
std::optional<std::string> cp437_from_utf8(std::string_view utf8, std::string* refused = nullptr);

}  // namespace acctstmt
