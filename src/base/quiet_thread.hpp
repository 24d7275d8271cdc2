#pragma once
// Threads that take no signal: a request to stop is for the thread that made them to see, and
// a handler never runs in the middle of their work.

#include <pthread.h>
#include <signal.h>

#include <utility>

namespace acctstmt {

// A thread of type `Thread` (std::thread, std::jthread) running `f`, every signal blocked in
// it; the caller's mask is as it was after.
template <typename Thread, typename F>
Thread without_signals(F&& f) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    // Given back however the making ends (the system may refuse a thread).
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    return Thread(std::forward<F>(f));
}

}  // namespace acctstmt
