#include "control/line_entry.hpp"

#include <algorithm>

#include "control/session.hpp"

namespace acctstmt {

namespace {

bool is_word_char(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

enum class Action {
    type,  // the key's character is typed
    enter,
    backspace,
    del,
    left,
    right,
    home,
    end,
    word_left,
    word_right,
    delete_to_end,
    delete_all,
    tab,
    toggle_insert,
    toggle_key_line,
    break_key,
    nothing,
    nothing_starred,  // Ctrl-J: switches insert mode off, does nothing else
    beep,
};

Action action_of(Key key) {
    if (key.extended) {
        switch (key.code) {
        case scan::home: return Action::home;
        case scan::end: return Action::end;
        case scan::left: return Action::left;
        case scan::right: return Action::right;
        case scan::ctrl_left: return Action::word_left;
        case scan::ctrl_right: return Action::word_right;
        case scan::ctrl_end: return Action::delete_to_end;
        case scan::insert: return Action::toggle_insert;
        case scan::del: return Action::del;
        case scan::ctrl_break: return Action::break_key;
        default: break;
        }
        if (key.code >= scan::f1 && key.code <= scan::f10) return Action::nothing;
        // Keys of the later keyboards (F11, F12, Ctrl with the arrows, Ctrl-Ins, ...): the
        // console does not know them, except F11 and F12 with Shift, Ctrl or Alt, which count
        // with the other shifted function keys.
        if (key.code >= scan::shift_f11 && key.code < scan::alt_f11 + 2) return Action::beep;
        if (key.code >= scan::f11) return Action::nothing;
        return Action::beep;
    }
    switch (key.code) {
    case 3: return Action::break_key;
    case 2: return Action::word_left;         // Ctrl-B
    case 5: return Action::delete_to_end;     // Ctrl-E
    case 6: return Action::word_right;        // Ctrl-F
    case 8: return Action::backspace;         // Ctrl-H
    case 9: return Action::tab;               // Ctrl-I
    case 10: return Action::nothing_starred;  // Ctrl-J
    case 11: return Action::home;             // Ctrl-K
    case 13: return Action::enter;            // Ctrl-M
    case 14: return Action::end;              // Ctrl-N
    case 18: return Action::toggle_insert;    // Ctrl-R
    case 20: return Action::toggle_key_line;  // Ctrl-T
    case 21:
    case 27: return Action::delete_all;  // Ctrl-U, Esc
    case 28: return Action::right;       // Ctrl-backslash
    case 29: return Action::left;        // Ctrl-]
    case 0:
    case 7:
    case 12:
    case 30:
    case 31: return Action::beep;  // Ctrl-G, L, ^, _
    default: return Action::type;  // printable, and Ctrl-A, D, O, P, Q, S, V-Z
    }
}

bool switches_insert_off(Action a) {
    switch (a) {
    case Action::enter:
    case Action::left:
    case Action::right:
    case Action::home:
    case Action::end:
    case Action::word_left:
    case Action::word_right:
    case Action::delete_to_end:
    case Action::delete_all:
    case Action::nothing_starred:
    case Action::break_key: return true;
    default: return false;
    }
}

// The entry's text laid out on the screen from its start cell like written text. Cells are
// counted row by row from row 1, column 1; when the text reaches past row 24 the viewport
// scrolls and the start moves up with it.
class LineEntry {
public:
    explicit LineEntry(Session& session) : session_(session), console_(session.console) {
        if (console_.wrap_pending()) {
            // A full row: written text would go on at the start of the next row.
            start_ = console_.row() * Console::cols;
            pending_start_ = true;
        } else {
            start_ = (console_.row() - 1) * Console::cols + (console_.col() - 1);
        }
        fixed_row_ = console_.row() > Console::viewport_rows;
    }

    std::string run();

private:
    // One editing action each: the keys of the entry.
    void perform(Action action, Key key);
    void backspace();
    void right();
    void word_left();
    void word_right();
    void tab();

    int row_of(std::size_t i) const {
        return static_cast<int>((start_ + static_cast<long>(i)) / Console::cols) + 1;
    }
    int col_of(std::size_t i) const {
        return static_cast<int>((start_ + static_cast<long>(i)) % Console::cols) + 1;
    }

    bool on_screen(std::size_t i) const { return row_of(i) <= Console::rows; }
    void make_room(std::size_t i);
    void draw_cell(std::size_t i, std::uint8_t ch);
    void redraw_from(std::size_t from);
    void place_cursor();
    void type(std::uint8_t ch);
    void erase(std::size_t from, std::size_t count);

    Session& session_;            // the keys come from its terminal
    Console& console_;            // where the text is drawn
    std::string text_;            // typed so far, at most line_entry_limit characters
    std::size_t index_ = 0;       // the cursor's place in the text
    bool insert_ = false;         // insert mode (else overwrite)
    long start_ = 0;              // the cell of the text's first character, from the top left
    bool pending_start_ = false;  // began after a full row, nothing typed there yet
    bool fixed_row_ = false;      // began on row 25, which never scrolls
    std::size_t covered_ = 0;     // cells the text covers on the screen
};

void LineEntry::make_room(std::size_t i) {
    if (fixed_row_) return;
    while (row_of(i) > Console::viewport_rows) {
        console_.set_cursor(Console::viewport_rows, 1);
        console_.line_end();
        start_ -= Console::cols;
        pending_start_ = false;
    }
}

void LineEntry::draw_cell(std::size_t i, std::uint8_t ch) {
    if (!on_screen(i)) return;  // an entry on row 25 cannot wrap: what does not fit is not shown
    console_.set_cursor(row_of(i), col_of(i));
    console_.put_char(ch);
}

// Draws the text from `from` on and blanks the cells it no longer covers; nothing beyond
// what the text has covered is touched.
void LineEntry::redraw_from(std::size_t from) {
    if (!text_.empty()) make_room(text_.size() - 1);
    const std::size_t covered = std::max(covered_, text_.size());
    for (std::size_t i = from; i < covered; ++i)
        draw_cell(i, i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : std::uint8_t{' '});
    covered_ = text_.size();
}

void LineEntry::place_cursor() {
    const std::size_t n = text_.size();
    if (index_ == n && n > 0 && (start_ + static_cast<long>(n)) % Console::cols == 0) {
        // The text ends a row: the cursor waits after it as it does after written text, so
        // that the line end of Enter moves on only once.
        const std::size_t last = n - 1;
        if (on_screen(last)) {
            draw_cell(last, static_cast<std::uint8_t>(text_[last]));
            return;
        }
    }
    // Nothing typed yet after a full row: the console still waits at its end.
    if (pending_start_) return;
    if (!on_screen(index_)) {
        console_.set_cursor(Console::rows, Console::cols);
        return;
    }
    console_.set_cursor(row_of(index_), col_of(index_));
}

void LineEntry::type(std::uint8_t ch) {
    pending_start_ = false;
    if (index_ < text_.size() && !insert_) {
        text_[index_] = static_cast<char>(ch);
        make_room(index_);
        draw_cell(index_, ch);
    } else if (text_.size() >= line_entry_limit) {
        console_.beep();
        return;
    } else {
        text_.insert(index_, 1, static_cast<char>(ch));
        redraw_from(index_);
    }
    ++index_;
}

void LineEntry::erase(std::size_t from, std::size_t count) {
    text_.erase(from, count);
    redraw_from(from);
}

std::string LineEntry::run() {
    Terminal& terminal = session_.platform.terminal;
    for (;;) {
        place_cursor();
        console_.show_cursor(insert_ ? CursorShape::half_block : CursorShape::underline);
        terminal.present(console_);
        const KeyEvent event = terminal.wait_key();
        if (event.kind != KeyEvent::Kind::key) {
            console_.hide_cursor();
            shutdown(session_, ConsoleStatus::ended);
        }
        const Action action = action_of(event.key);
        if (switches_insert_off(action)) insert_ = false;
        if (action == Action::enter) {
            console_.hide_cursor();
            console_.line_end();
            return text_;
        }
        perform(action, event.key);
    }
}

void LineEntry::perform(Action action, Key key) {
    switch (action) {
    case Action::type: type(key.code); break;
    case Action::enter: break;  // the entry's end, taken by run
    case Action::backspace: backspace(); break;
    case Action::del:
        if (index_ < text_.size()) erase(index_, 1);
        break;
    case Action::left:
        if (index_ > 0) --index_;
        break;
    case Action::right: right(); break;
    case Action::home: index_ = 0; break;
    case Action::end: index_ = text_.size(); break;
    case Action::word_left: word_left(); break;
    case Action::word_right: word_right(); break;
    case Action::delete_to_end: erase(index_, text_.size() - index_); break;
    case Action::delete_all:
        erase(0, text_.size());
        index_ = 0;
        break;
    case Action::tab: tab(); break;
    case Action::toggle_insert: insert_ = !insert_; break;
    case Action::toggle_key_line: console_.toggle_function_key_line(); break;
    case Action::break_key:
        index_ = text_.size();
        place_cursor();
        console_.hide_cursor();
        break_exit(session_);
    case Action::nothing:
    case Action::nothing_starred: break;
    case Action::beep: console_.beep(); break;
    }
}

// The character before the cursor goes; at the start, the one under it.
void LineEntry::backspace() {
    if (text_.empty()) return;
    if (index_ == 0) {
        erase(0, 1);
    } else {
        --index_;
        erase(index_, 1);
    }
}

// At the end of the text, a blank is typed.
void LineEntry::right() {
    if (index_ < text_.size())
        ++index_;
    else
        type(' ');
}

void LineEntry::word_left() {
    while (index_ > 0 && !is_word_char(static_cast<std::uint8_t>(text_[index_ - 1]))) --index_;
    while (index_ > 0 && is_word_char(static_cast<std::uint8_t>(text_[index_ - 1]))) --index_;
}

void LineEntry::word_right() {
    const std::size_t n = text_.size();
    while (index_ < n && is_word_char(static_cast<std::uint8_t>(text_[index_]))) ++index_;
    while (index_ < n && !is_word_char(static_cast<std::uint8_t>(text_[index_]))) ++index_;
}

// Blanks typed up to the next multiple of 8, as far as the text may grow.
void LineEntry::tab() {
    const std::size_t target = (index_ / 8 + 1) * 8;
    while (index_ < target) {
        const std::size_t before = index_;
        type(' ');
        if (index_ == before) break;  // refused at the limit
    }
}

}  // namespace

std::string line_entry(Session& session) { return LineEntry(session).run(); }

}  // namespace acctstmt
