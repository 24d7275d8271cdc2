#pragma once
// Turns the bytes a terminal sends into the keys of the PC keyboard.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"

namespace acctstmt {

// Whether the line entry types this byte as a character: every byte from the blank up, and
// the control codes no key of the line entry uses (Ctrl-A, Ctrl-D, ...). The glyph of any other
// code stands for an editing key, Enter or the break, so a typed or pasted symbol, or text
// given for an entry, must never produce one of those.
bool typed_as_character(std::uint8_t byte);

// The bytes a line entry holds after `utf8` is typed at a terminal, each character decoded
// as the console decodes it (code page 437). None when a character cannot be typed as a
// character, malformed UTF-8 included; then `refused` (when given) is that character.
std::optional<std::string> typed_text(std::string_view utf8, std::string* refused = nullptr);

class KeyDecoder {
public:
    enum class Mode {
        // A terminal: escape sequences become extended keys, UTF-8 characters become the PC
        // character with that glyph, DEL and Ctrl-H are Backspace.
        terminal,
        // A redirected standard input: every byte is a key of its own, except that CR, LF and
        // the pair CR LF each count as one Enter.
        stream,
    };

    explicit KeyDecoder(Mode mode) : mode_(mode) {}

    void feed(std::uint8_t byte);
    // Bytes of an unfinished sequence are held back, waiting for the rest.
    bool incomplete() const { return !held_.empty(); }
    // No more bytes came in time: what is held back is decided now (a lone Esc is Esc).
    void flush();
    // Drops decoded keys and held bytes.
    void reset();

    bool has_key() const { return !keys_.empty(); }
    std::optional<Key> next_key();

private:
    void feed_terminal(std::uint8_t byte);
    void feed_stream(std::uint8_t byte);
    void feed_escape(std::uint8_t byte);
    void feed_after_esc(std::uint8_t byte);
    void feed_sequence(std::uint8_t byte, bool csi);
    void feed_utf8(std::uint8_t byte);
    // The held escape sequence after its two-byte introducer: the final byte, the bytes
    // between, and those read as numbers (none when they are not).
    struct HeldSequence {
        char final_byte;
        std::string_view body;
        std::optional<std::vector<int>> values;
    };
    HeldSequence held_sequence() const;
    void finish_csi();
    void finish_ss3();
    void emit(Key key) { keys_.push_back(key); }
    void emit_unknown() { emit(extended_key(scan::unknown)); }

    Mode mode_;
    std::deque<Key> keys_;
    std::string held_;  // an escape sequence or a UTF-8 character in progress
    std::size_t utf8_length_ = 0;
    bool overlong_ = false;  // a sequence too long to be ours: swallowed to its end
    bool last_was_cr_ = false;
};

}  // namespace acctstmt
