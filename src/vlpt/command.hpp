#pragma once
// The command vlpt runs: started with the printer line in ACCTSTMT_LPT1, its signals passed on,
// followed until it ends.

#include <signal.h>
#include <sys/types.h>

#include <vector>

#include "vlpt/capture.hpp"
#include "vlpt/shared_terminal.hpp"

namespace vlpt {

// The dispositions vlpt was started with, for the command to start with.
struct SavedSignals {
    struct sigaction interrupt, quit, pipe, file_size;
};

// The command shares vlpt's terminal and process group; keys that interrupt it are its
// business, so vlpt itself waits them out, as a shell waiting for a command does. Every signal
// that would end vlpt (the keys' INT and QUIT are waited out) goes to the command instead, and
// vlpt keeps capturing until the command has ended: the printout is never cut off by it.
void take_signals(SavedSignals& saved);

// The pseudo-terminal named in ACCTSTMT_LPT1, and the pipe that wakes the loop; false with
// the message written when there is none.
bool open_printer_line(PrinterPty& pty);

// The command, started with the dispositions vlpt was started with; -1 when it cannot be.
pid_t start_command(std::vector<char*>& command, const SavedSignals& saved);

// Captures the printer line until the command has ended; `status` is its wait status. A
// command stopped from outside stops vlpt with it, so that the shell gets the terminal back,
// and both go on together; one killed outright gets the terminal given back for it.
CaptureResult follow_command(pid_t pid, PrinterPty& pty, SharedTerminal& terminal,
                             const CaptureOptions& options, int& status);

// Once the command has ended, every ending signal (the keys' INT and QUIT too) asks vlpt to
// stop what it still waits for; stop_requested() is the signal, or 0.
void stop_on_signals();
int stop_requested();

// vlpt's exit status for the command's wait status: its own, or 128 + the signal.
int exit_status_of(int status);

}  // namespace vlpt
