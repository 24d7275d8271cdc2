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

}  // namespace acctstmt
