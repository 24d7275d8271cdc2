#include "batch/handover.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace acctstmt::batch {
namespace {

using namespace std::chrono_literals;

// Waits until `made` reaches `n` (a slow machine may take its time), then gives the maker a
// moment to go past it if it could.
int settled_at(const std::atomic<int>& made, int n) {
    for (int i = 0; i < 5000 && made.load() < n; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    return made.load();
}

// Everything made comes out once, in the order made, however the two sides are paced.
TEST(Handover, TakesAllInOrderThroughASmallBudget) {
    Handover<int> h(3);
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(h.put(i, 1 + i % 3));
        h.close();
    });
    std::vector<int> got;
    while (const int* next = h.take()) got.push_back(*next);
    maker.join();
    ASSERT_EQ(got.size(), 1000U);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i);
}

// The maker waits while the budget is spent; a thing heavier than the budget passes alone.
TEST(Handover, TheBudgetHoldsTheMakerBack) {
    Handover<int> h(8);  // each of these is a batch of its own
    std::atomic<int> made{0};
    std::thread maker([&] {
        for (const std::uint64_t weight : {4, 4, 4, 50}) {
            h.put(made.load(), weight);
            ++made;
        }
        h.close();
    });
    EXPECT_EQ(settled_at(made, 2), 2);  // 4 + 4 fill it; the third waits
    EXPECT_EQ(*h.take(), 0);
    EXPECT_EQ(settled_at(made, 3), 3);  // room for the third; the 50 waits for an empty queue
    EXPECT_EQ(*h.take(), 1);
    EXPECT_EQ(settled_at(made, 3), 3);
    EXPECT_EQ(*h.take(), 2);
    EXPECT_EQ(*h.take(), 3);
    EXPECT_EQ(h.take(), nullptr);
    maker.join();
    EXPECT_EQ(made.load(), 4);
}

// A taker that leaves frees a waiting maker, which is told to stop.
TEST(Handover, LeavingStopsTheMaker) {
    Handover<int> h(1);
    std::atomic<bool> refused{false};
    std::thread maker([&] {
        for (int i = 0;; ++i) {
            if (!h.put(i, 1)) break;
        }
        refused = true;
    });
    EXPECT_EQ(*h.take(), 0);
    h.leave();
    maker.join();
    EXPECT_TRUE(refused.load());
}

}  // namespace
}  // namespace acctstmt::batch
