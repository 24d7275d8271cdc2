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
    for (Result<int*> next = h.take(); next.value() != nullptr; next = h.take())
        got.push_back(*next.value());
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
    EXPECT_EQ(*h.take().value(), 0);
    EXPECT_EQ(settled_at(made, 3), 3);  // room for the third; the 50 waits for an empty queue
    EXPECT_EQ(*h.take().value(), 1);
    EXPECT_EQ(settled_at(made, 3), 3);
    EXPECT_EQ(*h.take().value(), 2);
    EXPECT_EQ(*h.take().value(), 3);
    EXPECT_EQ(h.take().value(), nullptr);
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
    EXPECT_EQ(*h.take().value(), 0);
    h.leave();
    maker.join();
    EXPECT_TRUE(refused.load());
}

// A maker that stops short is heard after all it made: the taker gets each thing, then the
// reason, never a plain end.
TEST(Handover, AFailureComesAfterWhatWasMade) {
    Handover<int> h(4);
    std::thread maker([&] {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(h.put(i, 1));
        h.close(failed("scratch file: Input/output error"));
    });
    for (int i = 0; i < 10; ++i) {
        const Result<int*> next = h.take();
        ASSERT_TRUE(next) << next.why();
        ASSERT_NE(next.value(), nullptr);
        EXPECT_EQ(*next.value(), i);
    }
    const Result<int*> end = h.take();
    EXPECT_FALSE(end);
    EXPECT_EQ(end.why(), "scratch file: Input/output error");
    maker.join();
}

// The maker gets back what the taker is done with, in the order taken, to use its memory
// again; nothing comes back before it was taken.
TEST(Handover, SpentThingsGoBackToTheMaker) {
    Handover<std::vector<int>> h(4);
    std::vector<int> reclaimed;
    std::atomic<int> taken{0};
    std::thread maker([&] {
        for (int i = 0; i < 200; ++i) {
            while (std::vector<int>* spent = h.reclaim()) {
                ASSERT_LT(spent->front(), taken.load());
                reclaimed.push_back(spent->front());
            }
            ASSERT_TRUE(h.put(std::vector<int>{i}, 1));
        }
        h.close();
    });
    for (Result<std::vector<int>*> next = h.take(); next.value() != nullptr; next = h.take())
        taken = next.value()->front() + 1;
    maker.join();
    ASSERT_FALSE(reclaimed.empty());
    for (std::size_t i = 0; i < reclaimed.size(); ++i) EXPECT_EQ(reclaimed[i], static_cast<int>(i));
}

// A third thread that leaves a hand-over between two others (the run's main thread stopping
// the stages behind it) frees both: the maker is told to stop, the taker comes to its end.
TEST(Handover, LeavingFromAThirdThreadEndsBothSides) {
    Handover<int> h(2);
    std::atomic<int> taken{0};
    std::thread maker([&] {
        for (int i = 0;; ++i)
            if (!h.put(i, 1)) break;
        h.close();
    });
    std::thread taker([&] {
        for (Result<int*> next = h.take(); next && next.value() != nullptr; next = h.take()) {
            ++taken;
            std::this_thread::sleep_for(1ms);
        }
    });
    settled_at(taken, 3);
    h.leave();
    maker.join();
    taker.join();
    EXPECT_GE(taken.load(), 3);
}

}  // namespace
}  // namespace acctstmt::batch
