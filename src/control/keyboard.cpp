/*
 * Shows the console before reading the keyboard and turns every event but a key or an empty poll
 * into shutdown.
 */
#include "control/keyboard.hpp"

#include "control/session.hpp"

namespace acctstmt {

namespace {

Key key_or_end(Session& session, const KeyEvent& event) {
    // shutdown throws ProgramEnd, so the return below sees real keys only.
    if (event.kind != KeyEvent::Kind::key) shutdown(session, ConsoleStatus::ended);
    return event.key;
}

}  // namespace

std::optional<Key> key_poll(Session& session) {
    Terminal& terminal = session.platform.terminal;
    terminal.present_lazily(session.console);
    const KeyEvent event = terminal.poll_key();
    // Tested first, because key_or_end would end the program on an empty poll.
    if (event.kind == KeyEvent::Kind::none) return std::nullopt;
    return key_or_end(session, event);
}

Key wait_key(Session& session) {
    Terminal& terminal = session.platform.terminal;
    // Drawn before blocking, so the operator sees what is being asked.
    terminal.present(session.console);
    return key_or_end(session, terminal.wait_key());
}

void end_if_requested(Session& session) {
    if (session.platform.terminal.termination_requested()) shutdown(session, ConsoleStatus::ended);
}

}  // namespace acctstmt
