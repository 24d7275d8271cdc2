#pragma once
// What the terminal's signal handlers share with it: the requests to end and to redraw, the
// pipe that wakes a key wait, and the bytes and settings that give the terminal back from a
// signal that cannot wait. There is one controlling terminal, so one LinuxTerminal at a time
// holds them.

#include <termios.h>

#include <csignal>
#include <string>

namespace acctstmt::terminal_signals {

extern volatile std::sig_atomic_t end_requested;  // TERM, HUP, INT or QUIT came
extern volatile std::sig_atomic_t resized;        // WINCH came
extern volatile std::sig_atomic_t continued;      // CONT came: the process was stopped
extern int wake_pipe[2];                          // written by every handler

// The handlers installed (the requests cleared), the wake pipe made.
void take();
// The handlers found before are back.
void give_back();
void drain_wake_pipe();

// What a signal that cannot wait writes to `fd` and which settings it puts back (the bytes
// cut to what the handler keeps).
void set_emergency_reset(int fd, const termios& settings, const std::string& bytes);
// The terminal has been given back: nothing is left to do for it.
void clear_emergency_reset();

}  // namespace acctstmt::terminal_signals
