/*
 * Checks how input bytes become PC keys: first in the decoder alone, in terminal and stream mode,
 * then in LinuxTerminal reading a pipe, with tests of the code page 437 glyph table in between.
 * Bytes go in through feed, flush stands for the Esc wait running out, and next_key hands out the
 * finished keys. An unfinished sequence stays inside the decoder until more bytes, flush or reset
 * settle it. Key lists and terminal events are compared as text made by show, so a failure prints
 * key codes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/cp437.hpp"
#include "console/key_decoder.hpp"
#include "system/linux_terminal.hpp"

using namespace acctstmt;

namespace {

constexpr Key ch(int code) { return char_key(static_cast<std::uint8_t>(code)); }
constexpr Key ex(int code) { return extended_key(static_cast<std::uint8_t>(code)); }
// Expected where input is consumed but stands for no key, such as an unlisted sequence or a symbol
// without a PC byte. Being an extended key, it cannot be confused with a typed character.
const Key unknown = extended_key(scan::unknown);

// Feeds the bytes as they arrive in one read, then lets the Esc wait run out.
std::vector<Key> decode(KeyDecoder::Mode mode, std::string_view bytes, bool wait_runs_out = true) {
    // The bytes all go in before the first key comes out, so the decoder has to queue finished
    // keys. flush must come before the drain, because it turns a sequence still open at the end
    // into its key.
    KeyDecoder decoder(mode);
    for (char b : bytes) decoder.feed(static_cast<std::uint8_t>(b));
    if (wait_runs_out) decoder.flush();
    std::vector<Key> keys;
    while (auto k = decoder.next_key()) keys.push_back(*k);
    return keys;
}

// Writes a character key as [41] and an extended key as [0,4B], so character 1C (Ctrl-\) and scan
// code 1C (Alt-Enter) give different text. An empty list gives an empty string.
std::string show(const std::vector<Key>& keys) {
    std::string s;
    for (Key k : keys) {
        char buf[16];
        std::snprintf(buf, sizeof buf, k.extended ? "[0,%02X]" : "[%02X]",
                      static_cast<unsigned>(k.code));
        s += buf;
    }
    return s;
}

struct DecodeCase {
    // Ends up in the test's name, so it must be unique within its table and consist of letters,
    // digits and underscores.
    const char* name;
    // Can hold a zero byte, but such a case has to be built with an explicit length, since a plain
    // literal would stop at the first zero.
    std::string bytes;
    std::vector<Key> keys;
};

// The case as a test's parameter is shown: by its name, not its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class TerminalBytes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TerminalBytes, DecodeToPcKeys) {
    const DecodeCase& c = GetParam();
    // decode flushes here, so bytes that stop in mid-sequence are expected as what the elapsed
    // wait makes of them: Esc O becomes Alt-O, while Esc [ becomes unknown.
    EXPECT_EQ(show(decode(KeyDecoder::Mode::terminal, c.bytes)), show(c.keys));
}

// The second number of a sequence gives the modifier: ESC [ D is Left, ESC [ 1;5 D is Ctrl-Left,
// and 15;5~ is Ctrl-F5, four past ctrl_f1. When a control byte or a new Esc cuts a sequence short,
// the result is unknown and the interrupting byte still counts: ESC [ 1 CR gives unknown, then 13.
// UTF-8 is matched by glyph, so C3 A9 (é) gives 0x82. Literals are split where a hex digit follows
// an escape, because "\x1b1" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalBytes,
    ::testing::Values(
        // Ordinary bytes and the control keys.
        DecodeCase{"letters", "aZ 9~", {ch('a'), ch('Z'), ch(' '), ch('9'), ch('~')}},
        DecodeCase{"cr_is_enter", "\r", {ch(13)}}, DecodeCase{"lf_is_ctrl_j", "\n", {ch(10)}},
        DecodeCase{"cr_lf_stay_two_keys", "\r\n", {ch(13), ch(10)}},
        DecodeCase{"del_is_backspace", "\x7f", {ch(8)}},
        DecodeCase{"ctrl_h_is_backspace", "\b", {ch(8)}}, DecodeCase{"tab", "\t", {ch(9)}},
        DecodeCase{"ctrl_keys_pass",
                   "\x01\x03\x11\x13\x1a\x1c\x1d",
                   {ch(1), ch(3), ch(17), ch(19), ch(26), ch(28), ch(29)}},
        DecodeCase{"nul_is_ctrl_at", std::string(1, '\0'), {ex(scan::ctrl_at)}},
        // Esc alone, Esc with a letter, Esc before another key.
        DecodeCase{"lone_esc", "\x1b", {ch(27)}},
        DecodeCase{"two_escs", "\x1b\x1b", {ch(27), ch(27)}},
        DecodeCase{"alt_letters", "\x1bx\x1bQ\x1bm", {ex(0x2D), ex(0x10), ex(0x32)}},
        DecodeCase{"alt_digits",
                   "\x1b"
                   "1\x1b"
                   "0",
                   {ex(0x78), ex(0x81)}},
        DecodeCase{"esc_then_blank", "\x1b ", {ch(27), ch(' ')}},
        DecodeCase{"alt_enter", "\x1b\r", {ex(0x1C)}},
        DecodeCase{"alt_backspace_del_and_bs", "\x1b\x7f\x1b\x08", {ex(0x0E), ex(0x0E)}},
        DecodeCase{"alt_tab", "\x1b\t", {ex(0xA5)}},
        DecodeCase{
            "alt_punctuation", "\x1b-\x1b=\x1b,\x1b/", {ex(0x82), ex(0x83), ex(0x33), ex(0x35)}},
        DecodeCase{"esc_O_waited_out_is_alt_o", "\x1bO", {ex(0x18)}},
        DecodeCase{"esc_bracket_waited_out", "\x1b[", {unknown}},
        // Cursor keys, CSI and SS3 forms (xterm normal and keypad-transmit mode, tmux).
        DecodeCase{"csi_arrows",
                   "\x1b[A\x1b[B\x1b[C\x1b[D",
                   {ex(scan::up), ex(scan::down), ex(scan::right), ex(scan::left)}},
        DecodeCase{"ss3_arrows",
                   "\x1bOA\x1bOB\x1bOC\x1bOD",
                   {ex(scan::up), ex(scan::down), ex(scan::right), ex(scan::left)}},
        DecodeCase{"home_end_csi", "\x1b[H\x1b[F", {ex(scan::home), ex(scan::end)}},
        DecodeCase{"home_end_ss3", "\x1bOH\x1bOF", {ex(scan::home), ex(scan::end)}},
        DecodeCase{"home_end_tilde",
                   "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
                   {ex(scan::home), ex(scan::end), ex(scan::home), ex(scan::end)}},
        DecodeCase{"ins_del", "\x1b[2~\x1b[3~", {ex(scan::insert), ex(scan::del)}},
        DecodeCase{"page_keys", "\x1b[5~\x1b[6~", {ex(scan::page_up), ex(scan::page_down)}},
        // Ctrl, Shift and Alt with them (xterm modifier parameter).
        DecodeCase{
            "ctrl_left_right", "\x1b[1;5D\x1b[1;5C", {ex(scan::ctrl_left), ex(scan::ctrl_right)}},
        DecodeCase{
            "ctrl_home_end", "\x1b[1;5H\x1b[1;5F", {ex(scan::ctrl_home), ex(scan::ctrl_end)}},
        DecodeCase{"ctrl_up_down", "\x1b[1;5A\x1b[1;5B", {ex(scan::ctrl_up), ex(scan::ctrl_down)}},
        DecodeCase{"ctrl_page_keys",
                   "\x1b[5;5~\x1b[6;5~",
                   {ex(scan::ctrl_page_up), ex(scan::ctrl_page_down)}},
        DecodeCase{"ctrl_ins", "\x1b[2;5~", {ex(scan::ctrl_insert)}},
        DecodeCase{
            "shift_arrows_are_arrows", "\x1b[1;2D\x1b[1;2H", {ex(scan::left), ex(scan::home)}},
        DecodeCase{"alt_arrows", "\x1b[1;3A\x1b[1;3D", {ex(scan::alt_up), ex(scan::alt_left)}},
        DecodeCase{"ctrl_shift_is_ctrl", "\x1b[1;6D", {ex(scan::ctrl_left)}},
        DecodeCase{
            "old_style_modifier", "\x1b[5D\x1bO5C", {ex(scan::ctrl_left), ex(scan::ctrl_right)}},
        // rxvt.
        DecodeCase{"rxvt_ctrl_arrows", "\x1bOd\x1bOc", {ex(scan::ctrl_left), ex(scan::ctrl_right)}},
        DecodeCase{"rxvt_ctrl_tilde", "\x1b[7^\x1b[8^", {ex(scan::ctrl_home), ex(scan::ctrl_end)}},
        // Function keys.
        DecodeCase{
            "f1_f4_ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ex(0x3B), ex(0x3C), ex(0x3D), ex(0x3E)}},
        DecodeCase{"f1_f5_tilde",
                   "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
                   {ex(0x3B), ex(0x3C), ex(0x3D), ex(0x3E), ex(0x3F)}},
        DecodeCase{"f6_f10",
                   "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
                   {ex(0x40), ex(0x41), ex(0x42), ex(0x43), ex(0x44)}},
        DecodeCase{"f11_f12", "\x1b[23~\x1b[24~", {ex(scan::f11), ex(scan::f12)}},
        DecodeCase{"linux_console_f1_f5",
                   "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                   {ex(0x3B), ex(0x3C), ex(0x3D), ex(0x3E), ex(0x3F)}},
        DecodeCase{"shift_f1_csi", "\x1b[1;2P", {ex(scan::shift_f1)}},
        DecodeCase{"shift_f1_old_ss3", "\x1bO2P", {ex(scan::shift_f1)}},
        DecodeCase{"ctrl_f5", "\x1b[15;5~", {ex(scan::ctrl_f1 + 4)}},
        DecodeCase{"alt_f10", "\x1b[21;3~", {ex(scan::alt_f1 + 9)}},
        DecodeCase{
            "shift_ctrl_alt_f12", "\x1b[24;2~\x1b[24;5~\x1b[24;3~", {ex(0x88), ex(0x8A), ex(0x8C)}},
        DecodeCase{"shift_tab", "\x1b[Z", {ex(scan::shift_tab)}},
        // Keypad in application mode.
        DecodeCase{"keypad_enter_and_digits",
                   "\x1bOM\x1bOp\x1bOy\x1bOk",
                   {ch(13), ch('0'), ch('9'), ch('+')}},
        // Unknown sequences are swallowed whole.
        DecodeCase{"unknown_tilde_number", "\x1b[99~x", {unknown, ch('x')}},
        DecodeCase{"mouse_report", "\x1b[<0;12;5Mx", {unknown, ch('x')}},
        DecodeCase{"private_reply", "\x1b[?1;2c", {unknown}},
        DecodeCase{"unknown_ss3", "\x1bOz", {unknown}},
        DecodeCase{"unknown_linux", "\x1b[[Z", {unknown}},
        DecodeCase{"cut_short_by_esc", "\x1b[1;\x1b[D", {unknown, ex(scan::left)}},
        DecodeCase{"cut_short_by_control", "\x1b[1\r", {unknown, ch(13)}},
        DecodeCase{"cut_short_at_wait", "\x1b[1;5", {unknown}},
        DecodeCase{"very_long", "\x1b[" + std::string(200, '1') + "~a", {unknown, ch('a')}},
        DecodeCase{"back_to_back",
                   "\x1b[D\x1b[3~ab\x1bOP",
                   {ex(scan::left), ex(scan::del), ch('a'), ch('b'), ex(0x3B)}},
        // UTF-8 from the terminal: the PC character with that glyph.
        DecodeCase{"utf8_latin", "\xc3\xa9\xc3\x87", {ch(0x82), ch(0x80)}},
        DecodeCase{"utf8_box_and_greek", "\xe2\x95\x90\xce\xb1", {ch(0xCD), ch(0xE0)}},
        DecodeCase{"utf8_glyph_of_control", "\xe2\x98\xba", {ch(0x01)}},
        DecodeCase{"utf8_glyph_of_typed_control", "\xe2\x86\x92\xe2\x96\xac", {ch(0x1A), ch(0x16)}},
        // The glyphs of the editing and break keys are no such keys: a typed or pasted symbol
        // must not end the entry, erase it or end the program.
        DecodeCase{"utf8_glyph_of_break",
                   "\xe2\x99\xa5"
                   "a",
                   {unknown, ch('a')}},
        DecodeCase{"utf8_glyph_of_enter", "\xe2\x99\xaa", {unknown}},
        DecodeCase{"utf8_glyph_of_esc", "\xe2\x86\x90", {unknown}},
        DecodeCase{"utf8_glyph_of_ctrl_u", "\xc2\xa7", {unknown}},
        DecodeCase{"utf8_glyph_of_backspace", "\xe2\x97\x98", {unknown}},
        DecodeCase{"utf8_glyph_of_bell", "\xe2\x80\xa2", {unknown}},
        DecodeCase{"utf8_glyph_of_house", "\xe2\x8c\x82", {ch(0x7F)}},
        DecodeCase{"utf8_without_pc_glyph",
                   "\xe2\x82\xac"
                   "a",
                   {unknown, ch('a')}},
        // A longer form than needed (é in three bytes) and a surrogate are no characters.
        DecodeCase{"utf8_overlong",
                   "\xe0\x83\xa9"
                   "a",
                   {unknown, ch('a')}},
        DecodeCase{"utf8_surrogate",
                   "\xed\xa0\x80"
                   "a",
                   {unknown, ch('a')}},
        DecodeCase{"utf8_four_bytes",
                   "\xf0\x9f\x98\x80"
                   "a",
                   {unknown, ch('a')}},
        DecodeCase{"utf8_broken",
                   "\xc3"
                   "a",
                   {unknown, ch('a')}},
        DecodeCase{"utf8_cut_at_wait", "\xe2\x95", {unknown}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) {
        return std::string(param_info.param.name);
    });

// A table of cases belongs to one fixture class, so stream mode needs its own class although it
// shares DecodeCase.
class StreamBytes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StreamBytes, AreKeysOneByOne) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(show(decode(KeyDecoder::Mode::stream, c.bytes)), show(c.keys));
}

// Line ends become the one Enter key, 13. An LF directly after a CR belongs to it and adds
// nothing, so CR CR LF makes two Enters; LF CR also makes two, because there the LF comes first.
// Other bytes in the cases pass unchanged: Esc [ D is three characters, 0x7F is not Backspace, and
// a zero byte is character 0, not the Ctrl-@ key of terminal mode. The last case gives its length,
// 6, because its fourth byte is zero.
INSTANTIATE_TEST_SUITE_P(
    Keys, StreamBytes,
    ::testing::Values(DecodeCase{"text", "Ab", {ch('A'), ch('b')}},
                      DecodeCase{"cr", "a\rb", {ch('a'), ch(13), ch('b')}},
                      DecodeCase{"lf", "a\nb", {ch('a'), ch(13), ch('b')}},
                      DecodeCase{"cr_lf_one_enter", "a\r\nb", {ch('a'), ch(13), ch('b')}},
                      DecodeCase{"lf_cr_two", "\n\r", {ch(13), ch(13)}},
                      DecodeCase{"cr_cr_lf", "\r\r\n", {ch(13), ch(13)}},
                      DecodeCase{"lf_lf", "\n\n", {ch(13), ch(13)}},
                      DecodeCase{"no_escape_decoding", "\x1b[D", {ch(27), ch('['), ch('D')}},
                      DecodeCase{"bytes_kept",
                                 std::string("\x7f\x08\x03\x00\xc3\xa9", 6),
                                 {ch(0x7F), ch(8), ch(3), ch(0), ch(0xC3), ch(0xA9)}}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST(KeyDecoder, EscWaitsForMoreBytes) {
    KeyDecoder d(KeyDecoder::Mode::terminal);
    d.feed(0x1b);
    // An Esc may be the key itself or the start of a sequence, so it is held and no key is given
    // yet. The test never calls flush, so what follows comes from the bytes alone.
    EXPECT_TRUE(d.incomplete());
    EXPECT_FALSE(d.has_key());
    // The rest of the sequence arrives in a later read.
    d.feed('[');
    d.feed('1');
    EXPECT_TRUE(d.incomplete());
    d.feed(';');
    d.feed('5');
    // The letter ends the sequence, so ESC [ 1;5 D is ready as Ctrl-Left without a flush.
    d.feed('D');
    EXPECT_FALSE(d.incomplete());
    EXPECT_EQ(d.next_key(), std::optional<Key>(extended_key(scan::ctrl_left)));
    EXPECT_EQ(d.next_key(), std::nullopt);
}

TEST(KeyDecoder, StreamCrLfSplitAcrossReads) {
    KeyDecoder d(KeyDecoder::Mode::stream);
    d.feed('\r');
    EXPECT_EQ(d.next_key(), std::optional<Key>(char_key(13)));
    // The Enter was handed out at once, and taking it did not clear the memory of the CR. An LF in
    // a later read is therefore still its second half and gives no key; the LF after that is a
    // line end of its own.
    d.feed('\n');
    EXPECT_EQ(d.next_key(), std::nullopt);
    d.feed('\n');
    EXPECT_EQ(d.next_key(), std::optional<Key>(char_key(13)));
}

TEST(KeyDecoder, ResetDropsKeysAndHeldBytes) {
    KeyDecoder d(KeyDecoder::Mode::terminal);
    d.feed('a');
    d.feed(0x1b);
    d.feed('[');
    // One finished key, 'a', is queued at this point and ESC [ is held as an open sequence; reset
    // has to drop both.
    d.reset();
    EXPECT_FALSE(d.incomplete());
    EXPECT_FALSE(d.has_key());
    // Shows whether the held bytes are really gone: had ESC [ survived, this D would finish it as
    // the Left key.
    d.feed('D');
    EXPECT_EQ(d.next_key(), std::optional<Key>(char_key('D')));
}

// The glyph table and its way back agree for every byte that has a glyph of its own.
TEST(Cp437, EveryNonAsciiGlyphMapsBackToItsByte) {
    // Byte 0 is left out because its glyph is the blank, which belongs to 0x20. The counter is an
    // int, as an 8-bit one would wrap from 255 to 0 and never end the loop.
    for (int b = 1; b < 256; ++b) {
        // Printable ASCII has no way back through cp437_byte, which gives nothing for 'A'. 0x7F
        // does have a glyph of its own, so the skipped range stops before it.
        if (b >= 0x20 && b < 0x7F) continue;
        const char32_t g = cp437_glyph(static_cast<std::uint8_t>(b));
        EXPECT_GE(g, 0x80u) << b;
        EXPECT_EQ(cp437_byte(g), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << b;
    }
}

TEST(Cp437, SampleGlyphs) {
    const std::vector<std::pair<int, char32_t>> samples = {
        {0x00, 0x20},   {0x01, 0x263A}, {0x07, 0x2022}, {0x10, 0x25BA}, {0x1B, 0x2190},
        {0x41, 'A'},    {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591},
        {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xEC, 0x221E}, {0xF9, 0x2219},
        {0xFA, 0x00B7}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (auto [byte, glyph] : samples)
        EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(byte)), glyph) << byte;
    // A second code point leads to the same byte: the table gives 0x25BA for 0x10, so the way back
    // accepts more than the exact inverse.
    EXPECT_EQ(cp437_byte(0x25B6), std::optional<std::uint8_t>(0x10));
    EXPECT_EQ(cp437_byte('A'), std::nullopt);
    EXPECT_EQ(cp437_byte(0x20AC), std::nullopt);
}

// The Linux terminal with no terminal to draw on: the keys are the bytes of its input.
class HeadlessInput : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running on descriptors of -1.
    void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
    void TearDown() override {
        if (fds_[1] >= 0) ::close(fds_[1]);
        ::close(fds_[0]);
    }
    // The bytes wait in the pipe's buffer until they are read, so one thread can send a short
    // script first and run the terminal afterwards.
    void send(std::string_view bytes) {
        ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Closing the write end is what makes a read on the drained pipe report the end of input.
    // While it is open, an empty pipe just has nothing yet.
    void end_input() {
        ::close(fds_[1]);
        // Keeps TearDown from closing the same number twice, when it might already belong to
        // another open file.
        fds_[1] = -1;
    }
    // The tty path does not exist, so the terminal has nothing to draw on and takes its keys from
    // the pipe's read end.
    LinuxTerminalSettings settings() const {
        LinuxTerminalSettings s;
        s.tty_path = "/nonexistent/tty";
        s.input_fd = fds_[0];
        s.term = "xterm";
        return s;
    }
    int fds_[2] = {-1, -1};
};

std::string show(const KeyEvent& e) {
    switch (e.kind) {
    case KeyEvent::Kind::none: return "none";
    case KeyEvent::Kind::end_of_input: return "end";
    case KeyEvent::Kind::terminate: return "terminate";
    case KeyEvent::Kind::key: return show(std::vector<Key>{e.key});
    }
    // Reached just for a value outside the enumerators above. With no default label, a compiler
    // can warn when a new kind is not handled here.
    return "?";
}

TEST_F(HeadlessInput, KeysAreTheInputBytesThenItsEnd) {
    LinuxTerminal terminal(settings());
    EXPECT_FALSE(terminal.has_display());
    // Redirected input is decoded as a stream: Esc [ D stays three keys and CR LF is one Enter, so
    // these eight bytes make seven keys.
    send("A\x1b[D\r\nb\n");
    end_input();
    std::vector<std::string> got;
    got.reserve(9);
    // Nine waits for seven keys: the last two show that the end is reported again on a further
    // call, and the poll below agrees.
    for (int i = 0; i < 9; ++i) got.push_back(show(terminal.wait_key()));
    const std::vector<std::string> expected = {"[41]", "[1B]", "[5B]", "[44]", "[0D]",
                                               "[62]", "[0D]", "end",  "end"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(show(terminal.poll_key()), "end");
}

TEST_F(HeadlessInput, PollFindsNothingUntilAByteComes) {
    LinuxTerminal terminal(settings());
    // The write end is still open, so the empty pipe means no key yet, not the end.
    EXPECT_EQ(show(terminal.poll_key()), "none");
    send("Y");
    EXPECT_EQ(show(terminal.poll_key()), "[59]");
    EXPECT_EQ(show(terminal.poll_key()), "none");
}

// Redirected input is a script, not keys typed ahead: nothing of it is dropped, and nothing
// is read beyond the key asked for, so that what is left stays for the next program.
TEST_F(HeadlessInput, DiscardKeepsTheScriptAndReadsNoFurther) {
    {
        // The inner block destroys the terminal before the pipe is read directly, so the check
        // also covers what its destructor does.
        LinuxTerminal terminal(settings());
        send("xyz");
        EXPECT_EQ(show(terminal.wait_key()), "[78]");
        terminal.discard_typeahead();
        EXPECT_EQ(show(terminal.wait_key()), "[79]");
        terminal.restore();
    }
    char rest = 0;
    // x and y must have been read without z. Had the terminal taken z as well, this read would
    // block, since the write end is still open.
    ASSERT_EQ(::read(fds_[0], &rest, 1), 1);
    EXPECT_EQ(rest, 'z');
}

}  // namespace
