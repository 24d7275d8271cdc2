#include "control/dialogue.hpp"

#include <string>

#include "control/keyboard.hpp"
#include "control/line_entry.hpp"
#include "control/session.hpp"

namespace acctstmt {

namespace {

constexpr int text_fg = 2;
constexpr int question_fg = 10;
constexpr int black = 0;

void write_at(Console& con, int row, int col, std::string_view text, bool line_end) {
    con.set_cursor(row, col);
    con.write(text);
    if (line_end) con.line_end();
}

// One name step: its prompt, then the entry, again from the prompt until the name has at least
// 2 characters. False after an "X" (beeped).
template <typename Prompt>
bool name_step(Session& session, std::string& name, Prompt write_prompt) {
    for (;;) {
        write_prompt();
        name = line_entry(session);
        if (name == "X") {
            session.console.beep();
            return false;
        }
        if (name.size() >= shortest_typed_name) return true;
        session.console.beep();
    }
}

}  // namespace

std::optional<TypedNames> ask_names(Session& session) {
    Console& con = session.console;
    TypedNames names;
    const bool named =
        name_step(session, names.last_name,
                  [&] {
                      write_at(con, 1, 2, "PRINTER SHOULD BE ON", true);
                      write_at(con, 3, 2, "ENTER AN 'X' TO RETURN TO MENU", true);
                      write_at(con, 5, 2, "ENTER LASTNAME :", false);
                  }) &&
        // Only the first-name prompt is written again; the last name stands.
        name_step(session, names.first_name, [&] { write_at(con, 5, 25, " FIRSTNAME :", false); });
    if (!named) return std::nullopt;
    con.clear();
    return names;
}

std::string ask_tag(Session& session) {
    Console& con = session.console;
    for (;;) {
        write_at(con, 5, 5, "ENTER TAG MESSAGE BELOW OR <ENTER> IF NONE >>", true);
        con.set_cursor(7, 5);
        std::string tag = line_entry(session);
        if (tag.size() <= longest_tag_message) return tag;
        con.beep();
    }
}

bool ask_print_another(Session& session) {
    Console& con = session.console;
    con.set_cursor(23, 51);
    con.set_colour(question_fg, black);
    con.write("PRINT ANOTHER Y/N ----");
    con.set_colour(text_fg, black);
    // Writing the question again while no key waits changes nothing on the screen, so the
    // wait blocks on the keyboard instead of spinning.
    std::optional<Key> key = key_poll(session);
    if (!key) key = wait_key(session);
    con.clear();
    return !key->extended && key->code == 'Y';
}

}  // namespace acctstmt
