#pragma once
// The three standard streams at a program's start.

#include <string>

namespace acctstmt {

// The value of the environment variable `name`; empty when it is not set.
std::string environment_variable(const char* name);

// Which standard streams the program was started with closed.
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// A standard stream that is closed would be taken by the next file opened (a printout, a
// pipe, a connection), and what the program says there would land in it: /dev/null stands in
// for each closed one. Called first in every program's main; a program whose work is its
// standard output refuses to start without one (`refuse_closed_output`).
ClosedStreams fill_closed_standard_streams();

// Says on standard error that `what` has nowhere to go, when standard output was closed:
// true then, and the program ends with its usage status.
bool refuse_closed_output(const ClosedStreams& closed, const char* program, const char* what);

}  // namespace acctstmt
