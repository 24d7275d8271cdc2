// Copies a capability string out of curses' current terminal entry, so callers never hold curses'
// own pointer.
#define NCURSES_WIDECHAR 1
#include "system/terminfo.hpp"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace acctstmt {

std::string terminfo_string(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* close = std::strchr(p, '>');
            if (close) {
                // The loop's ++p then steps past the '>', so "a$<5>b" gives "ab"; a "$<" never
                // closed is copied as it stands.
                p = close;
                continue;
            }
        }
        out.push_back(*p);
    }
    return out;
}

}  // namespace acctstmt
