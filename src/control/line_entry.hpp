#pragma once
// The console's line entry: one typed line, read key by key with the editing keys.

#include <string>
#include "data/typed_names.hpp"

namespace acctstmt {

struct Session;

inline constexpr std::size_t line_entry_limit = longest_line_entry;

// Reads one line at the console's cursor and returns it exactly as typed, once Enter ends
// it; the cursor then stands at column 1 of the row after the one that held it. A break key
// ends the program through break_exit; the end of the keyboard's input through shutdown.
std::string line_entry(Session& session);

}  // namespace acctstmt
