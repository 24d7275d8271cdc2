#pragma once
// The keys of the PC keyboard, as the console reads them.

#include <cstdint>

namespace acctstmt {

// A key as the key poll returns it: an ordinary key is one character, exactly as typed; an
// extended key is the character 0 followed by the PC scan code in `code`.
struct Key {
    std::uint8_t code = 0;
    bool extended = false;

    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key char_key(std::uint8_t code) { return Key{code, false}; }
constexpr Key extended_key(std::uint8_t scan_code) { return Key{scan_code, true}; }

// PC scan codes of the extended keys the console tells apart.
namespace scan {
inline constexpr std::uint8_t f1 = 0x3B;  // F1-F10 are 0x3B-0x44
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t f11 = 0x85;
inline constexpr std::uint8_t f12 = 0x86;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t page_up = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t page_down = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t shift_f1 = 0x54;  // Shift-F1..F10: 0x54-0x5D
inline constexpr std::uint8_t ctrl_f1 = 0x5E;   // Ctrl-F1..F10: 0x5E-0x67
inline constexpr std::uint8_t alt_f1 = 0x68;    // Alt-F1..F10: 0x68-0x71
inline constexpr std::uint8_t ctrl_left = 0x73;
inline constexpr std::uint8_t ctrl_right = 0x74;
inline constexpr std::uint8_t ctrl_end = 0x75;
inline constexpr std::uint8_t ctrl_page_down = 0x76;
inline constexpr std::uint8_t ctrl_home = 0x77;
inline constexpr std::uint8_t ctrl_page_up = 0x84;
inline constexpr std::uint8_t ctrl_up = 0x8D;
inline constexpr std::uint8_t ctrl_down = 0x91;
inline constexpr std::uint8_t ctrl_insert = 0x92;
inline constexpr std::uint8_t ctrl_break = 0x00;  // 0, 0: Ctrl-Break
inline constexpr std::uint8_t ctrl_at = 0x03;     // Ctrl-@ (the NUL character)
inline constexpr std::uint8_t shift_tab = 0x0F;
inline constexpr std::uint8_t alt_1 = 0x78;      // Alt-1..Alt-9, Alt-0: 0x78-0x81
inline constexpr std::uint8_t shift_f11 = 0x87;  // Shift, Ctrl, Alt F11/F12: 0x87-0x8C
inline constexpr std::uint8_t ctrl_f11 = 0x89;
inline constexpr std::uint8_t alt_f11 = 0x8B;
inline constexpr std::uint8_t ctrl_delete = 0x93;
inline constexpr std::uint8_t alt_home = 0x97;
inline constexpr std::uint8_t alt_up = 0x98;
inline constexpr std::uint8_t alt_page_up = 0x99;
inline constexpr std::uint8_t alt_left = 0x9B;
inline constexpr std::uint8_t alt_right = 0x9D;
inline constexpr std::uint8_t alt_end = 0x9F;
inline constexpr std::uint8_t alt_down = 0xA0;
inline constexpr std::uint8_t alt_page_down = 0xA1;
inline constexpr std::uint8_t alt_insert = 0xA2;
inline constexpr std::uint8_t alt_delete = 0xA3;
// A terminal sequence that stands for no key of the PC keyboard.
inline constexpr std::uint8_t unknown = 0xFF;
// Alt with a letter: the letter's scan code of the PC keyboard (Alt-Q 0x10 ... Alt-M 0x32).
}  // namespace scan

}  // namespace acctstmt
