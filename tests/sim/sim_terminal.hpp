#pragma once
// A scripted terminal: the keys come from a script the test writes, and what would be drawn
// is counted and kept.

#include <deque>
#include <optional>
#include <string_view>
#include <variant>

#include "console/console.hpp"
#include "platform/terminal.hpp"

namespace acctstmt::sim {

class SimTerminal : public Terminal {
public:
    // The script. Once it has run out, every wait and poll gives end_of_input, as a
    // redirected standard input does at its end.
    SimTerminal& push_key(Key key);
    SimTerminal& push_char(std::uint8_t code) { return push_key(char_key(code)); }
    SimTerminal& push_text(std::string_view text);  // one ordinary key per byte
    SimTerminal& push_enter() { return push_char('\r'); }
    SimTerminal& push_extended(std::uint8_t scan_code) { return push_key(extended_key(scan_code)); }
    SimTerminal& push_ctrl(char letter);  // Ctrl-A .. Ctrl-Z, Ctrl-[ .. Ctrl-_
    // The operator pauses here: the keys after it are typed only later. A poll that meets the
    // pause finds no key waiting; discard_typeahead drops the keys up to the pause only.
    SimTerminal& push_pause();
    // The process is asked to end (SIGTERM) at this point of the script.
    SimTerminal& push_terminate();

    void present(const Console& console) override;
    void present_lazily(const Console& console) override;
    KeyEvent poll_key() override;
    KeyEvent wait_key() override;
    void discard_typeahead() override;
    void restore() override { ++restores; }
    // Set by a test to ask for the end in the middle of work, outside any key wait.
    bool termination_requested() const override { return terminate_requested; }
    bool terminate_requested = false;

    std::size_t keys_left() const { return script_.size(); }
    // The screen as last drawn by present() or present_lazily().
    const std::optional<Console>& last_frame() const { return last_frame_; }
    // The screen as it was drawn when typed-ahead keys were last discarded.
    const std::optional<Console>& frame_at_discard() const { return frame_at_discard_; }

    int presents = 0;
    int lazy_presents = 0;
    unsigned long bells = 0;  // bells rung by the drawing
    int restores = 0;
    int discards = 0;
    int waits = 0;
    int polls = 0;

private:
    struct Pause {};
    struct Terminate {};
    using Step = std::variant<Key, Pause, Terminate>;

    void draw(const Console& console);
    KeyEvent next_event();

    std::deque<Step> script_;
    std::optional<Console> last_frame_;
    std::optional<Console> frame_at_discard_;
    unsigned long bells_seen_ = 0;
    bool terminated_ = false;
};

}  // namespace acctstmt::sim
