#pragma once
// The three standard streams at a program's start.

namespace acctstmt {

// A standard stream that is closed would be taken by the next file opened (a printout, a
// pipe, a connection), and what the program says there would land in it: /dev/null stands in
// for each closed one. Called first in every program's main.
void fill_closed_standard_streams();

}  // namespace acctstmt
