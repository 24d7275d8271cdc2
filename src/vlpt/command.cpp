#include "vlpt/command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "system/ending_signals.hpp"
#include "system/system_reason.hpp"
#include "vlpt/options.hpp"

namespace vlpt {

namespace {

// The command's end and the signals vlpt passes on reach the loop through this pipe.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t command_pid = 0;

void on_child(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

volatile sig_atomic_t stop_signal = 0;  // asked to stop once the command has ended

void pass_on(int signal_number) {
    if (command_pid > 0) {
        ::kill(static_cast<pid_t>(command_pid), signal_number);
        return;
    }
    stop_signal = signal_number;
}

// INT and QUIT from the keys reach the command with vlpt (one process group); sent by another
// process to vlpt alone, they would not: those are passed on.
void pass_on_if_sent(int signal_number, siginfo_t* info, void*) {
    if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE))
        pass_on(signal_number);
}

void install(int signal_number, void (*handler)(int), struct sigaction* saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, saved);
}

}  // namespace

void stop_on_signals() {
    for (int s : acctstmt::ending_signals()) install(s, pass_on, nullptr);
}

int stop_requested() { return int{stop_signal}; }

int exit_status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// The command shares vlpt's terminal and process group; keys that interrupt it are its
// business, so vlpt itself waits them out, as a shell waiting for a command does. Every signal
// that would end vlpt (the keys' INT and QUIT reach the command themselves; sent by another
// process they are passed on) goes to the command instead, and vlpt keeps capturing until the
// command has ended: the printout is never cut off by it.
void take_signals(SavedSignals& saved) {
    install(SIGCHLD, on_child, nullptr);
    for (int s : acctstmt::ending_signals())
        if (s != SIGINT && s != SIGQUIT) install(s, pass_on, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction keys {};
    keys.sa_sigaction = pass_on_if_sent;
    keys.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&keys.sa_mask);
    ::sigaction(SIGINT, &keys, &saved.interrupt);
    ::sigaction(SIGQUIT, &keys, &saved.quit);
    // Started with them ignored (a background job of a script, nohup), vlpt ignores them too.
    if (saved.interrupt.sa_handler == SIG_IGN) ::sigaction(SIGINT, &ignore, nullptr);
    if (saved.quit.sa_handler == SIG_IGN) ::sigaction(SIGQUIT, &ignore, nullptr);
    ::sigaction(SIGPIPE, &ignore, &saved.pipe);
    // A file-size limit on the output is a write error to report, not an end.
    ::sigaction(SIGXFSZ, &ignore, &saved.file_size);
}

// The command, started with the dispositions vlpt was started with; -1 when it cannot be.
pid_t start_command(std::vector<char*>& command, const SavedSignals& saved) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "vlpt: cannot start %s: %s\n", command[0],
                     acctstmt::system_reason().c_str());
        return -1;
    }
    if (pid == 0) {
        // Handlers are reset by exec; what was ignored is given back.
        ::sigaction(SIGINT, &saved.interrupt, nullptr);
        ::sigaction(SIGQUIT, &saved.quit, nullptr);
        ::sigaction(SIGPIPE, &saved.pipe, nullptr);
        ::sigaction(SIGXFSZ, &saved.file_size, nullptr);
        ::execvp(command[0], command.data());
        std::fprintf(stderr, "vlpt: cannot run %s: %s\n", command[0],
                     acctstmt::system_reason().c_str());
        std::fflush(stderr);
        ::_exit(exit_cannot_run);
    }
    command_pid = pid;
    return pid;
}

// Captures the printer line until the command has ended; `status` is its wait status. A
// command stopped from outside stops vlpt with it, so that the shell gets the terminal back,
// and both go on together; one killed outright gets the terminal given back for it.
CaptureResult follow_command(pid_t pid, PrinterPty& pty, SharedTerminal& terminal,
                             const CaptureOptions& options, int& status) {
    const auto stop_with_command = [&] {
        terminal.suspend();
        ::kill(::getpid(), SIGTSTP);                   // nothing in a group no shell waits for
        if (terminal.resume()) ::kill(pid, SIGWINCH);  // its screen is drawn again
        ::kill(pid, SIGCONT);
    };
    bool reaped = false;
    CaptureResult result = capture(pty, options, wake_pipe[0], [&] {
        if (reaped) return true;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        } while (got < 0 && errno == EINTR);
        if (got == pid && WIFSTOPPED(status)) {
            stop_with_command();
            return false;
        }
        reaped = got == pid || (got < 0 && errno == ECHILD);
        return reaped;
    });
    if (reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) terminal.give_back();
    command_pid = 0;
    return result;
}

// The pseudo-terminal named in ACCTSTMT_LPT1, and the pipe that wakes the loop; false with
// the message written when there is none.
bool open_printer_line(PrinterPty& pty) {
    if (const acctstmt::Outcome opened = open_printer_pty(pty); !opened) {
        std::fprintf(stderr, "vlpt: %s\n", opened.why().c_str());
        return false;
    }
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "vlpt: cannot make a pipe: %s\n", acctstmt::system_reason().c_str());
        return false;
    }
    if (::setenv("ACCTSTMT_LPT1", pty.slave_path.c_str(), 1) != 0) {
        std::fprintf(stderr, "vlpt: cannot set ACCTSTMT_LPT1: %s\n",
                     acctstmt::system_reason().c_str());
        return false;
    }
    return true;
}

}  // namespace vlpt
