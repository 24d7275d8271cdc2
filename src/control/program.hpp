#pragma once
// The statement program from start-up to its end.

namespace acctstmt {

struct Session;

// Start-up, the statement runs and the hand-off. Returns the exit status when the program
// ends here (a report, a break, the end of redirected input); a successful hand-off never
// returns.
int run_program(Session& session);

}  // namespace acctstmt
