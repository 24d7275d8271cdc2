#include "console/key_decoder.hpp"

#include <array>
#include <vector>

#include "console/cp437.hpp"

namespace acctstmt {

namespace {

constexpr std::uint8_t esc = 0x1B;
// Longer than any key sequence: a mouse report or some other message not meant for us.
constexpr std::size_t longest_sequence = 32;

// An extended key with its Shift, Ctrl and Alt forms.
struct KeyForms {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr KeyForms up{scan::up, scan::up, scan::ctrl_up, scan::alt_up};
constexpr KeyForms down{scan::down, scan::down, scan::ctrl_down, scan::alt_down};
constexpr KeyForms left{scan::left, scan::left, scan::ctrl_left, scan::alt_left};
constexpr KeyForms right{scan::right, scan::right, scan::ctrl_right, scan::alt_right};
constexpr KeyForms home{scan::home, scan::home, scan::ctrl_home, scan::alt_home};
constexpr KeyForms end{scan::end, scan::end, scan::ctrl_end, scan::alt_end};
constexpr KeyForms insert{scan::insert, scan::insert, scan::ctrl_insert, scan::alt_insert};
constexpr KeyForms del{scan::del, scan::del, scan::ctrl_delete, scan::alt_delete};
constexpr KeyForms page_up{scan::page_up, scan::page_up, scan::ctrl_page_up, scan::alt_page_up};
constexpr KeyForms page_down{scan::page_down, scan::page_down, scan::ctrl_page_down,
                             scan::alt_page_down};

constexpr KeyForms function_key(int n) {  // n = 1..12
    if (n <= 10) {
        const auto i = static_cast<std::uint8_t>(n - 1);
        return {static_cast<std::uint8_t>(scan::f1 + i),
                static_cast<std::uint8_t>(scan::shift_f1 + i),
                static_cast<std::uint8_t>(scan::ctrl_f1 + i),
                static_cast<std::uint8_t>(scan::alt_f1 + i)};
    }
    const auto i = static_cast<std::uint8_t>(n - 11);
    return {static_cast<std::uint8_t>(scan::f11 + i),
            static_cast<std::uint8_t>(scan::shift_f11 + i),
            static_cast<std::uint8_t>(scan::ctrl_f11 + i),
            static_cast<std::uint8_t>(scan::alt_f11 + i)};
}

// The xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
Key with_modifier(const KeyForms& forms, int modifier) {
    const int bits = modifier > 1 ? modifier - 1 : 0;
    if (bits & 2) return extended_key(forms.alt);
    if (bits & 4) return extended_key(forms.ctrl);
    if (bits & 1) return extended_key(forms.shift);
    return extended_key(forms.plain);
}

// PC scan codes of the letter keys, for Alt with a letter.
constexpr std::array<std::uint8_t, 26> letter_scan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

std::optional<Key> alt_with(std::uint8_t byte) {
    if (byte >= 'a' && byte <= 'z') return extended_key(letter_scan[byte - 'a']);
    if (byte >= 'A' && byte <= 'Z') return extended_key(letter_scan[byte - 'A']);
    if (byte >= '1' && byte <= '9')
        return extended_key(static_cast<std::uint8_t>(scan::alt_1 + (byte - '1')));
    if (byte == '0') return extended_key(static_cast<std::uint8_t>(scan::alt_1 + 9));
    // Terminals send Alt with these keys as Esc and the key; taken as two keys, Alt-Backspace
    // would wipe the entry (Esc) and then delete a character.
    switch (byte) {
    case 0x7F:
    case 0x08: return extended_key(0x0E);  // Alt-Backspace
    case '\r': return extended_key(0x1C);  // Alt-Enter
    case '\t': return extended_key(0xA5);  // Alt-Tab
    case '-': return extended_key(0x82);
    case '=': return extended_key(0x83);
    case ']': return extended_key(0x1B);
    case ';': return extended_key(0x27);
    case '\'': return extended_key(0x28);
    case '`': return extended_key(0x29);
    case '\\': return extended_key(0x2B);
    case ',': return extended_key(0x33);
    case '.': return extended_key(0x34);
    case '/': return extended_key(0x35);
    default: return std::nullopt;
    }
}

// Numeric parameters "a;b;c" (an empty one counts as absent); nothing when the sequence
// carries a private marker or intermediate bytes, which no key sequence of ours has.
std::optional<std::vector<int>> parameters(std::string_view text) {
    std::vector<int> values;
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 9999) return std::nullopt;
        } else if (c == ';') {
            values.push_back(value);
            value = -1;
        } else {
            return std::nullopt;
        }
    }
    values.push_back(value);
    return values;
}

int parameter(const std::vector<int>& values, std::size_t i, int absent) {
    return i < values.size() && values[i] >= 0 ? values[i] : absent;
}

std::optional<KeyForms> cursor_key(char final_byte) {
    switch (final_byte) {
    case 'A': return up;
    case 'B': return down;
    case 'C': return right;
    case 'D': return left;
    case 'H': return home;
    case 'F': return end;
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return std::nullopt;
    }
}

// The number of "CSI n ~".
std::optional<KeyForms> tilde_key(int n) {
    switch (n) {
    case 1:
    case 7: return home;
    case 2: return insert;
    case 3: return del;
    case 4:
    case 8: return end;
    case 5: return page_up;
    case 6: return page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return function_key(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return function_key(n - 11);
    case 23:
    case 24: return function_key(n - 12);
    default: return std::nullopt;
    }
}

}  // namespace

bool typed_as_character(std::uint8_t byte) {
    switch (byte) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26: return true;
    default: return byte >= 0x20;
    }
}

void KeyDecoder::feed(std::uint8_t byte) {
    if (mode_ == Mode::stream)
        feed_stream(byte);
    else
        feed_terminal(byte);
}

void KeyDecoder::feed_stream(std::uint8_t byte) {
    const bool pair_end = last_was_cr_ && byte == '\n';
    last_was_cr_ = byte == '\r';
    if (pair_end) return;
    emit(char_key(byte == '\n' ? std::uint8_t{'\r'} : byte));
}

void KeyDecoder::feed_terminal(std::uint8_t byte) {
    if (!held_.empty()) {
        if (static_cast<std::uint8_t>(held_[0]) == esc)
            feed_escape(byte);
        else
            feed_utf8(byte);
        return;
    }
    if (byte == esc) {
        held_.push_back(static_cast<char>(byte));
        return;
    }
    if (byte >= 0xC2 && byte <= 0xF4) {
        held_.push_back(static_cast<char>(byte));
        utf8_length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return;
    }
    switch (byte) {
    case 0: emit(extended_key(scan::ctrl_at)); break;
    case 0x7F: emit(char_key(8)); break;
    default: emit(char_key(byte)); break;  // CR stays Enter, LF stays Ctrl-J
    }
}

void KeyDecoder::feed_utf8(std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {
        // Not a continuation: the held bytes were no character of ours.
        held_.clear();
        emit_unknown();
        feed_terminal(byte);
        return;
    }
    held_.push_back(static_cast<char>(byte));
    if (held_.size() < utf8_length_) return;
    // Read as every UTF-8 text is: a longer form than needed, a surrogate or a code point past
    // U+10FFFF is no character.
    const std::optional<std::pair<char32_t, std::size_t>> c = utf8_character(held_, 0);
    held_.clear();
    const auto byte_of = c ? cp437_byte(c->first) : std::nullopt;
    if (byte_of && typed_as_character(*byte_of))
        emit(char_key(*byte_of));
    else
        emit_unknown();
}

void KeyDecoder::feed_escape(std::uint8_t byte) {
    if (held_.size() == 1) {
        feed_after_esc(byte);
        return;
    }
    const bool csi = held_[1] == '[';
    // The Linux console's F1-F5: Esc [ [ A-E.
    if (csi && held_.size() == 2 && byte == '[') {
        held_.push_back(static_cast<char>(byte));
        return;
    }
    if (csi && held_.size() == 3 && held_[2] == '[') {
        held_.clear();
        if (byte >= 'A' && byte <= 'E')
            emit(extended_key(static_cast<std::uint8_t>(scan::f1 + (byte - 'A'))));
        else
            emit_unknown();
        return;
    }
    feed_sequence(byte, csi);
}

// The byte right after a lone Esc: a sequence's introducer, another Esc, an Alt key, or a
// key of its own.
void KeyDecoder::feed_after_esc(std::uint8_t byte) {
    if (byte == '[' || byte == 'O') {
        held_.push_back(static_cast<char>(byte));
        return;
    }
    held_.clear();
    if (byte == esc) {  // Esc, then perhaps a sequence
        emit(char_key(esc));
        held_.push_back(static_cast<char>(esc));
        return;
    }
    if (auto alt = alt_with(byte)) {
        emit(*alt);
        return;
    }
    // Esc typed just before some other key: both count.
    emit(char_key(esc));
    feed_terminal(byte);
}

// A byte of a CSI or SS3 sequence after its introducer.
void KeyDecoder::feed_sequence(std::uint8_t byte, bool csi) {
    if (byte >= 0x40 && byte <= 0x7E) {  // the final byte
        held_.push_back(static_cast<char>(byte));
        if (overlong_)
            emit_unknown();
        else if (csi)
            finish_csi();
        else
            finish_ss3();
        held_.clear();
        overlong_ = false;
        return;
    }
    if (byte >= 0x20 && byte <= 0x3F) {  // parameters and intermediates
        if (held_.size() < longest_sequence)
            held_.push_back(static_cast<char>(byte));
        else
            overlong_ = true;
        return;
    }
    // A control byte inside a sequence: the sequence is broken off and swallowed; the byte
    // counts on its own.
    held_.clear();
    overlong_ = false;
    emit_unknown();
    feed_terminal(byte);
}

KeyDecoder::HeldSequence KeyDecoder::held_sequence() const {
    const std::string_view body = std::string_view(held_).substr(2, held_.size() - 3);
    return {held_.back(), body, parameters(body)};
}

void KeyDecoder::finish_csi() {
    const auto [final_byte, body, values] = held_sequence();
    if (!values) {
        emit_unknown();
        return;
    }
    if (final_byte == '~' || final_byte == '^') {
        const auto forms = tilde_key(parameter(*values, 0, 0));
        if (!forms) {
            emit_unknown();
            return;
        }
        // rxvt marks Ctrl with '^' instead of a modifier parameter.
        emit(with_modifier(*forms, final_byte == '^' ? 5 : parameter(*values, 1, 1)));
        return;
    }
    if (final_byte == 'Z' && body.empty()) {
        emit(extended_key(scan::shift_tab));
        return;
    }
    if (const auto forms = cursor_key(final_byte)) {
        // "CSI 1 ; m X"; older terminals send "CSI m X".
        int modifier = parameter(*values, 1, 1);
        if (values->size() == 1) modifier = parameter(*values, 0, 1);
        emit(with_modifier(*forms, modifier));
        return;
    }
    emit_unknown();
}

void KeyDecoder::finish_ss3() {
    const auto [final_byte, body, values] = held_sequence();
    if (!values) {
        emit_unknown();
        return;
    }
    int modifier = parameter(*values, values->size() > 1 ? 1 : 0, 1);
    if (const auto forms = cursor_key(final_byte)) {
        emit(with_modifier(*forms, modifier));
        return;
    }
    if (!body.empty()) {
        emit_unknown();
        return;
    }
    switch (final_byte) {
    // rxvt's Ctrl with the arrows.
    case 'a': emit(extended_key(scan::ctrl_up)); return;
    case 'b': emit(extended_key(scan::ctrl_down)); return;
    case 'c': emit(extended_key(scan::ctrl_right)); return;
    case 'd': emit(extended_key(scan::ctrl_left)); return;
    // The keypad in application mode.
    case 'M': emit(char_key('\r')); return;
    case 'X': emit(char_key('=')); return;
    default: break;
    }
    if (final_byte >= 'j' && final_byte <= 'y') {
        static constexpr std::string_view keypad = "*+,-./0123456789";
        emit(char_key(
            static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(final_byte - 'j')])));
        return;
    }
    emit_unknown();
}

void KeyDecoder::flush() {
    if (held_.empty()) return;
    if (static_cast<std::uint8_t>(held_[0]) != esc) {
        emit_unknown();  // a UTF-8 character cut short
    } else if (held_.size() == 1) {
        emit(char_key(esc));
    } else if (held_.size() == 2 && held_[1] == 'O') {
        emit(*alt_with('O'));  // Esc typed just before O
    } else {
        emit_unknown();
    }
    held_.clear();
    overlong_ = false;
}

void KeyDecoder::reset() {
    keys_.clear();
    held_.clear();
    overlong_ = false;
    last_was_cr_ = false;
}

std::optional<Key> KeyDecoder::next_key() {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<std::string> typed_text(std::string_view utf8, std::string* refused) {
    std::string typed;
    for (std::size_t i = 0; i < utf8.size();) {
        // One character: its lead byte and the continuation bytes after it.
        std::size_t next = i + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        KeyDecoder decoder(KeyDecoder::Mode::terminal);
        for (std::size_t k = i; k < next; ++k) decoder.feed(static_cast<std::uint8_t>(utf8[k]));
        decoder.flush();
        std::string keys;
        bool typeable = true;
        while (const std::optional<Key> key = decoder.next_key()) {
            typeable = typeable && !key->extended && typed_as_character(key->code);
            keys += static_cast<char>(key->code);
        }
        if (!typeable || keys.empty()) {
            if (refused != nullptr) *refused = std::string(utf8.substr(i, next - i));
            return std::nullopt;
        }
        typed += keys;
        i = next;
    }
    return typed;
}

}  // namespace acctstmt
