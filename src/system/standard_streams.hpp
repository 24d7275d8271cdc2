#pragma once
// The three standard streams at a program's start.

#include <string>

namespace acctstmt {

// The value of the environment variable `name`; empty when it is not set.
std::string environment_variable(const char* name);

// A standard stream that is closed would be taken by the next file opened (a printout, a
// pipe, a connection), and what the program says there would land in it: /dev/null stands in
// for each closed one. Called first in every program's main.
void fill_closed_standard_streams();

}  // namespace acctstmt
