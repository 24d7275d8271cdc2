/*
 * Converts between PC bytes, code points and UTF-8. The glyph tables serve both directions:
 * cp437_glyph reads them forwards, cp437_byte scans them for a single character, and byte_of_glyph
 * uses a map built from them for whole texts. cp437_to_utf8 hands each glyph to append_utf8, while
 * cp437_from_utf8 takes characters off with utf8_character and stops at the first that has no
 * byte.
 */
#include "console/cp437.hpp"

#include <unordered_map>
#include <utility>

#include <array>

namespace acctstmt {

namespace {

// 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr std::array<char32_t, 128> high_glyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Other code points that mean the same glyph (what keyboards and fonts commonly give).
struct Alias {
    char32_t code_point;
    std::uint8_t byte;
};
constexpr std::array<Alias, 4> aliases = {{
    {0x25B6, 0x10},  // black right-pointing triangle
    {0x25C0, 0x11},  // black left-pointing triangle
    {0x03B2, 0xE1},  // Greek small beta for the sharp s
    {0x03BC, 0xE6},  // Greek small mu for the micro sign
}};

}  // namespace

// Bytes 0x20-0x7E are their own code points and 0x7F sits between the two tables, so 0x80 is entry
// 0 of high_glyphs: 0xE1 reads entry 0x61, U+00DF.
char32_t cp437_glyph(std::uint8_t byte) {
    if (byte < 0x20) return low_glyphs[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return 0x2302;
    return high_glyphs[byte - 0x80];
}

// Glyphs are tried before aliases. The result may lie in the control range, as U+00A7 gives 0x15,
// so KeyDecoder still puts it through typed_as_character.
std::optional<std::uint8_t> cp437_byte(char32_t code_point) {
    if (code_point < 0x80) return std::nullopt;
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x20 && b < 0x7F) continue;
        if (b == 0) continue;
        if (cp437_glyph(static_cast<std::uint8_t>(b)) == code_point)
            return static_cast<std::uint8_t>(b);
    }
    for (const Alias& a : aliases)
        if (a.code_point == code_point) return a.byte;
    return std::nullopt;
}

// The caller must pass a valid code point, as surrogates and values past U+10FFFF are not checked
// here. U+00E9 takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// `at` must lie inside `s`, since the lead byte is read before any length check. E2 82 AC starts
// with cp 2, which grows to 0x82 and then 0x20AC, with length 3.
std::optional<std::pair<char32_t, std::size_t>> utf8_character(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;  // a shorter form would do below this: not UTF-8
    if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // The value can be judged only once all its bits are in: C0 AF decodes to 0x2F, below the 0x80
    // that two bytes need, and is refused.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return std::pair<char32_t, std::size_t>{cp, length};
}

namespace {

// The byte of each glyph beyond ASCII, looked up once.
std::optional<std::uint8_t> byte_of_glyph(char32_t cp) {
    // Built on the first call and only read afterwards.
    static const std::unordered_map<char32_t, std::uint8_t> bytes = [] {
        std::unordered_map<char32_t, std::uint8_t> m;
        // Aliases go in first so that a real glyph would overwrite one, the same preference as in
        // cp437_byte.
        for (const Alias& a : aliases) m[a.code_point] = a.byte;
        // Starts at 1 because byte 0 shares its blank with 0x20.
        for (int b = 1; b < 256; ++b) {
            if (b >= 0x20 && b < 0x7F) continue;
            m[cp437_glyph(static_cast<std::uint8_t>(b))] = static_cast<std::uint8_t>(b);
        }
        return m;
    }();
    const auto found = bytes.find(cp);
    if (found == bytes.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::optional<std::string> cp437_from_utf8(std::string_view utf8, std::string* refused) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c < 0x7F) {  // most of any text
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const auto character = utf8_character(utf8, i);
        std::optional<std::uint8_t> byte;
        if (character) {
            // ASCII control characters other than zero get no byte: a newline is refused, while
            // the glyph U+25D9 gives byte 0x0A.
            const char32_t cp = character->first;
            if (cp == 0 || cp == zero_byte_picture)
                byte = 0;
            else if (cp >= 0x80)
                byte = byte_of_glyph(cp);
        }
        // A malformed sequence has no known length, so `refused` gets just its first byte.
        if (!byte) {
            if (refused != nullptr)
                *refused = std::string(utf8.substr(i, character ? character->second : 1));
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
        // `character` is set here, since a byte is found only when it is.
        i += character->second;
    }
    return out;
}

// Byte 0 comes out as a space and so reads back as 0x20; 01 41 becomes U+263A and A, which read
// back unchanged.
std::string cp437_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(c)));
    return out;
}

}  // namespace acctstmt
