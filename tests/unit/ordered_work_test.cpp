// Work spread over threads comes back in the order it was given, whatever order the threads
// finish in; a failure comes back at its turn; a stop leaves the rest undone.

#include "base/ordered_work.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace acctstmt {
namespace {

// Items 0 to count-1, handed out one at a time.
std::function<std::optional<int>()> items_up_to(int count) {
    return [count, n = 0]() mutable -> std::optional<int> {
        if (n == count) return std::nullopt;
        return n++;
    };
}

// Threads that finish late and early at random: the results still come in order, each once,
// and never more than `ahead` items are in hand.
TEST(OrderedWork, ResultsComeInTheOrderGiven) {
    for (const unsigned threads : {1U, 3U, 8U}) {
        std::atomic<int> in_hand{0};
        std::atomic<int> most{0};
        const auto next = [given = items_up_to(200), &in_hand, &most]() mutable {
            std::optional<int> n = given();
            if (n) most = std::max(most.load(), ++in_hand);
            return n;
        };
        const std::function<std::string(int&)> work = [](int& n) {
            std::mt19937 random(static_cast<unsigned>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            return std::to_string(n);
        };
        std::vector<std::string> got;
        ordered_work<int, std::string>(
            next, work,
            [&](std::string& s) {
                --in_hand;
                got.push_back(s);
                return true;
            },
            threads, 6);
        ASSERT_EQ(got.size(), 200U) << threads;
        for (int n = 0; n < 200; ++n) EXPECT_EQ(got[n], std::to_string(n)) << threads;
        EXPECT_LE(most.load(), 6) << threads;
    }
}

// What the work throws reaches the caller after the results before it; a stop asked by the
// caller ends the run without the rest of the items being taken.
TEST(OrderedWork, AFailureOrAStopEndsTheWork) {
    std::vector<int> done;
    const std::function<int(int&)> failing = [](int& n) {
        if (n == 50) throw std::runtime_error("item 50");
        return n;
    };
    const std::function<bool(int&)> keep = [&done](int& n) {
        done.push_back(n);
        return true;
    };
    EXPECT_THROW((ordered_work<int, int>(items_up_to(100), failing, keep, 4, 8)),
                 std::runtime_error);
    ASSERT_EQ(done.size(), 50U);
    EXPECT_EQ(done.back(), 49);

    int given = 0;
    const std::function<std::optional<int>()> counting = [&given]() -> std::optional<int> {
        return given < 1000 ? std::optional<int>(given++) : std::nullopt;
    };
    const std::function<int(int&)> same = [](int& n) { return n; };
    int taken = 0;
    ordered_work<int, int>(
        counting, same, [&taken](int&) { return ++taken < 10; }, 4, 8);
    EXPECT_EQ(taken, 10);
    EXPECT_LT(given, 20);
}

// The work is the pool's own (a lambda given straight to it is gone after the call), and its
// threads take no signal: a handler runs only on the thread that made them.
TEST(OrderedWork, TheWorkIsHeldAndItsThreadsTakeNoSignal) {
    OrderedWork<int, bool> pool(
        [](int&) {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
                if (sigismember(&mask, s) != 1) return false;
            return true;
        },
        4);
    for (int i = 0; i < 16; ++i) pool.give(i);
    for (int i = 0; i < 16; ++i) {
        const std::optional<bool> blocked = pool.take();
        ASSERT_TRUE(blocked);
        EXPECT_TRUE(*blocked) << "item " << i;
    }
    // The caller's own mask is as it was.
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

}  // namespace
}  // namespace acctstmt
