#pragma once
// The terminal type's own strings, from the terminfo entry set up (setupterm or newterm).

#include <string>

namespace acctstmt {

// A string capability, or empty when the terminal lacks it; padding marks removed.
std::string terminfo_string(const char* name);

}  // namespace acctstmt
