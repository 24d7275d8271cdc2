#include "control/keyboard.hpp"

#include "control/runtime.hpp"

namespace acctstmt {

namespace {

Key key_or_end(Runtime& rt, const KeyEvent& event) {
    if (event.kind != KeyEvent::Kind::key) shutdown(rt, 0);
    return event.key;
}

}  // namespace

std::optional<Key> key_poll(Runtime& rt) {
    Terminal& terminal = rt.platform.terminal;
    terminal.present_lazily(rt.console);
    const KeyEvent event = terminal.poll_key();
    if (event.kind == KeyEvent::Kind::none) return std::nullopt;
    return key_or_end(rt, event);
}

Key wait_key(Runtime& rt) {
    Terminal& terminal = rt.platform.terminal;
    terminal.present(rt.console);
    return key_or_end(rt, terminal.wait_key());
}

void discard_typeahead(Runtime& rt) { rt.platform.terminal.discard_typeahead(); }

void end_if_requested(Runtime& rt) {
    if (rt.platform.terminal.termination_requested()) shutdown(rt, 0);
}

Key wait_key_silent(Runtime& rt) {
    Terminal& terminal = rt.platform.terminal;
    terminal.present(rt.console);
    const KeyEvent event = terminal.wait_key();
    return event.kind == KeyEvent::Kind::key ? event.key : Key{};
}

}  // namespace acctstmt
