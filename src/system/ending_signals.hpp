#pragma once
// The signals that end a process unless it catches them.

#include <vector>

namespace acctstmt {

// The signals from outside whose default action ends the process: INT, QUIT, TERM, HUP, USR1,
// USR2, ALRM, VTALRM, PROF, POLL, PWR, STKFLT, XCPU and the real-time ones (not the process's
// own faults, SEGV and the like). A program that must never end half done catches each one.
std::vector<int> ending_signals();

// Each ending signal goes to `handler`, which asks the program to stop where it can; a closed
// pipe and a file-size limit are ignored, to be reported by the writes that meet them.
void catch_ending_signals(void (*handler)(int));

}  // namespace acctstmt
