/*
 * Plays scripted keys, pauses and a terminate request to whatever reads keys, and keeps the last
 * console drawn. Pushes append to one queue; polls, waits and discards take from its front. Once a
 * read meets a terminate, every later read gives terminate, whatever is left in the script.
 */
#include "sim/sim_terminal.hpp"

namespace acctstmt::sim {

SimTerminal& SimTerminal::push_key(Key key) {
    script_.emplace_back(key);
    return *this;
}

SimTerminal& SimTerminal::push_text(std::string_view text) {
    for (char c : text) push_char(static_cast<std::uint8_t>(c));
    return *this;
}

SimTerminal& SimTerminal::push_ctrl(char letter) {
    const int upper = (letter >= 'a' && letter <= 'z') ? letter - 'a' + 'A' : letter;
    // The low five bits make the control code: 'c' becomes 'C', 0x43, and is pushed as 0x03.
    return push_char(static_cast<std::uint8_t>(upper & 0x1F));
}

SimTerminal& SimTerminal::push_pause() {
    script_.emplace_back(Pause{});
    return *this;
}

SimTerminal& SimTerminal::push_terminate() {
    script_.emplace_back(Terminate{});
    return *this;
}

void SimTerminal::draw(const Console& console) {
    // Only a rise over the count last seen rings: 2 then 5 adds 3, while a lower count just
    // becomes the new base.
    if (console.bell_count() > bells_seen_) bells += console.bell_count() - bells_seen_;
    bells_seen_ = console.bell_count();
    last_frame_ = console;
}

void SimTerminal::present(const Console& console) {
    ++presents;
    draw(console);
}

void SimTerminal::present_lazily(const Console& console) {
    ++lazy_presents;
    draw(console);
}

KeyEvent SimTerminal::poll_key() {
    ++polls;
    return next_event();
}

KeyEvent SimTerminal::next_event() {
    if (terminated_) return {KeyEvent::Kind::terminate, {}};
    if (script_.empty()) return {KeyEvent::Kind::end_of_input, {}};
    Step step = script_.front();
    script_.pop_front();
    if (std::holds_alternative<Pause>(step)) return {KeyEvent::Kind::none, {}};
    if (std::holds_alternative<Terminate>(step)) {
        terminated_ = true;
        return {KeyEvent::Kind::terminate, {}};
    }
    return {KeyEvent::Kind::key, std::get<Key>(step)};
}

KeyEvent SimTerminal::wait_key() {
    ++waits;
    // Pauses are used up here; the loop ends because an empty script gives end_of_input.
    for (;;) {
        KeyEvent event = next_event();
        if (event.kind != KeyEvent::Kind::none) return event;
    }
}

void SimTerminal::discard_typeahead() {
    ++discards;
    frame_at_discard_ = last_frame_;
    while (!script_.empty()) {
        const bool pause = std::holds_alternative<Pause>(script_.front());
        // A terminate stays in the script for the next read; a pause is removed and ends the
        // discard.
        if (std::holds_alternative<Terminate>(script_.front())) break;
        script_.pop_front();
        if (pause) break;
    }
}

}  // namespace acctstmt::sim
