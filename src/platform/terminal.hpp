#pragma once
// The keyboard and the display the console model is shown on.

#include "console/keys.hpp"

namespace acctstmt {

class Console;

struct KeyEvent {
    enum class Kind {
        none,          // no key waiting (poll only)
        key,           // `key` holds it
        end_of_input,  // redirected standard input has run out
        terminate,     // the process was asked to end (SIGTERM, SIGHUP)
    };
    Kind kind = Kind::none;
    Key key{};
};

class Terminal {
public:
    virtual ~Terminal() = default;

    // Draws the console as it stands now (cells, cursor, bells rung since the last call).
    virtual void present(const Console& console) = 0;

    // Called often during long output: draws only when enough time has passed since the last
    // drawing, so that output is never drawn per character.
    virtual void present_lazily(const Console& console) = 0;

    // Returns at once: a key waiting, or none.
    virtual KeyEvent poll_key() = 0;

    // Waits for the next key (never returns Kind::none). Once the input has ended or an end
    // was requested, every later call returns that again at once.
    virtual KeyEvent wait_key() = 0;

    // Drops every key typed ahead.
    virtual void discard_typeahead() = 0;

    // Gives the terminal back as it was found. Safe to call more than once.
    virtual void restore() = 0;

    // The process was asked to end (SIGTERM, SIGHUP) and no key wait has seen it yet; checked
    // by long work between key waits. Keys typed ahead are left alone.
    virtual bool termination_requested() const = 0;
};

}  // namespace acctstmt
