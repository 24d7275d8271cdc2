/*
 * Routes the signals that would end the process to one handler, and ignores SIGPIPE and SIGXFSZ.
 */
#include "system/ending_signals.hpp"

#include <csignal>

namespace acctstmt {

std::vector<int> ending_signals() {
    std::vector<int> signals = {SIGINT,    SIGQUIT, SIGTERM, SIGHUP, SIGUSR1,   SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT, SIGXCPU};
    // Their range is known only at run time.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

void catch_ending_signals(void (*handler)(int)) {
    // The zeroed flags leave out SA_RESTART, so a blocking read that a signal interrupts fails
    // with EINTR.
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int s : ending_signals()) ::sigaction(s, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace acctstmt
