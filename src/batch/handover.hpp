#pragma once
// Things made on one thread and taken in order on another, with a bound on what waits between
// them: the month-end run gathers its next customers while the last ones are made and go out,
// so the slower of the two sets the run's pace, not their sum.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <utility>

#include "base/result.hpp"

namespace acctstmt::batch {

template <class T>
class Handover {
public:
    // `budget`: the weight that may wait at most; one heavier batch still passes alone. Things
    // pass in batches of a quarter of it, as waking the other thread costs more than most
    // things take to make. Spent batches go back to the maker, to be used again or destroyed
    // there: memory stays with the thread that took it, never fought over by the two.
    explicit Handover(std::uint64_t budget) : budget_(budget), batch_weight_(budget / 4) {}

    // Hands `item` over, waiting for room when a batch is due. False once the taker has left:
    // stop making.
    bool put(T item, std::uint64_t weight) {
        filling_.items.push_back(std::move(item));
        filling_.weight += weight;
        if (filling_.weight < batch_weight_) return !left_.load();
        return pass();
    }

    // The maker has made all it will, or stopped for the reason `ended` says: the taker gets
    // that reason after the last thing made.
    void close(Outcome ended = {}) {
        try {
            if (!filling_.items.empty()) pass();
        } catch (const std::bad_alloc&) {
            // No memory to hand the last ones over: the taker learns why it gets no more.
            if (ended) ended = std::move(out_of_memory_);
        }
        const std::lock_guard lock(mutex_);
        ended_ = std::move(ended);
        closed_ = true;
        ready_.notify_one();
    }

    // The next thing in order, valid until the next take; none once the maker has closed and
    // all was taken, or why the maker stopped short.
    Result<T*> take() {
        if (taken_ == taking_.items.size()) {
            std::unique_lock lock(mutex_);
            if (!taking_.items.empty()) spent_.push_back(std::move(taking_));
            taking_ = Batch{};
            taken_ = 0;
            ready_.wait(lock, [&] { return closed_ || !batches_.empty(); });
            if (batches_.empty()) {
                if (!ended_) return ended_.failure();
                return static_cast<T*>(nullptr);
            }
            taking_ = std::move(batches_.front());
            weight_ -= taking_.weight;
            batches_.pop_front();
            room_.notify_one();
        }
        return &taking_.items[taken_++];
    }

    // A thing the taker is done with, for the maker to take its memory for the next one;
    // valid until the next call. None when there is none yet.
    T* reclaim() {
        while (!reclaimed_.empty() && reclaimed_at_ == reclaimed_.front().items.size()) {
            reclaimed_.pop_front();
            reclaimed_at_ = 0;
        }
        if (reclaimed_.empty()) return nullptr;
        return &reclaimed_.front().items[reclaimed_at_++];
    }

    // The taker takes no more: what waits is dropped and the maker is told at its next put.
    void leave() {
        const std::lock_guard lock(mutex_);
        left_ = true;
        batches_.clear();
        weight_ = 0;
        room_.notify_one();
    }

private:
    struct Batch {
        std::deque<T> items;
        std::uint64_t weight = 0;
    };

    // The batch being filled goes over once there is room for it; spent ones come back.
    bool pass() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] {
            return left_.load() || batches_.empty() || weight_ + filling_.weight <= budget_;
        });
        for (Batch& b : spent_) reclaimed_.push_back(std::move(b));
        spent_.clear();
        if (left_.load()) return false;
        weight_ += filling_.weight;
        batches_.push_back(std::move(filling_));
        filling_ = Batch{};
        ready_.notify_one();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable room_;   // the maker waits here for room
    std::condition_variable ready_;  // the taker waits here for the next batch
    std::deque<Batch> batches_;      // made, handed over, not yet taken, in order
    std::deque<Batch> spent_;        // taken and done with, for the maker to destroy
    std::uint64_t weight_ = 0;       // of the batches handed over
    std::uint64_t budget_;           // the weight that may wait
    std::uint64_t batch_weight_;     // a batch is handed over at this weight
    bool closed_ = false;            // the maker is done
    Outcome ended_;                  // how: why it stopped short, if it did
    Outcome out_of_memory_ = failed("not enough memory");  // made while there is memory
    std::atomic<bool> left_{false};                        // the taker is done
    Batch filling_;                                        // the maker's own, not yet handed over
    std::deque<Batch> reclaimed_;   // the maker's own, spent, to be used again or destroyed
    std::size_t reclaimed_at_ = 0;  // of reclaimed_.front(), the things already reclaimed
    Batch taking_;                  // the taker's own, taken over
    std::size_t taken_ = 0;         // of taking_, the things already taken
};

}  // namespace acctstmt::batch
