#pragma once
// The terminal vlpt shares with its command. The command sets it up and gives it back itself,
// unless it is killed outright (SIGKILL, the out-of-memory killer) or stopped from outside:
// then vlpt gives it back, as it was when vlpt started.

#include <termios.h>

#include <string>

namespace vlpt {

class SharedTerminal {
public:
    // The controlling terminal, or one on the standard streams; none is fine.
    SharedTerminal();
    ~SharedTerminal();
    SharedTerminal(const SharedTerminal&) = delete;
    SharedTerminal& operator=(const SharedTerminal&) = delete;

    // The settings of the start, the normal screen, the cursor shown, plain attributes.
    void give_back();
    // The command has stopped: unless it gave the terminal back itself, what it had is kept
    // and the terminal given back.
    void suspend();
    // The command goes on: its settings and its screen again, when suspend gave them back;
    // true then.
    bool resume();

private:
    void write_all(const std::string& bytes) const;

    int fd_ = -1;
    termios start_{};    // when vlpt started
    termios command_{};  // when the command stopped
    bool suspended_ = false;
    // The terminal type's sequences.
    std::string leave_screen_, enter_screen_, show_cursor_, plain_;
};

}  // namespace vlpt
