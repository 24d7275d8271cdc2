#pragma once
// The keyboard as the dialogue uses it outside the line entry.

#include <optional>

#include "platform/terminal.hpp"

namespace acctstmt {

struct Session;

// Returns at once: the next key typed (ahead), or none. The screen is drawn at a bounded
// rate meanwhile, so that a caller polling in a loop still shows what it writes. The end of
// the keyboard's input, or a request to end the program, ends it through shutdown.
std::optional<Key> key_poll(Session& session);

// Waits for the next key, drawing the screen first; ends the program as key_poll does.
Key wait_key(Session& session);

// Ends the program through shutdown when it was asked to end (SIGTERM, SIGHUP) while busy.
void end_if_requested(Session& session);

}  // namespace acctstmt
