#pragma once
// Work spread over the cores whose results are used in the order it was given: a listing's
// rows made in pieces on several threads and written as one file, byte for byte what one
// thread would write.

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/quiet_thread.hpp"

namespace acctstmt {

// How many threads to make work for: the cores this process may run on (a run confined to a
// few, by taskset or a service's CPUAffinity, gains nothing from more threads), at least one.
// Where the address space is limited (ulimit -v), each thread's stack and the malloc arena
// it reserves (64 MB) come out of it: only as many as half of the limit holds.
inline unsigned worker_count() {
    unsigned count = std::max(1U, std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        count = static_cast<unsigned>(CPU_COUNT(&allowed));
    rlimit space{};
    rlimit stack{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        constexpr rlim_t arena = rlim_t{64} << 20;
        const rlim_t stack_size =
            getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                ? stack.rlim_cur
                : rlim_t{8} << 20;
        const rlim_t fits = space.rlim_cur / 2 / (arena + stack_size);
        count = static_cast<unsigned>(std::clamp<rlim_t>(fits, 1, count));
    }
    return count;
}

// The items given and not yet done, and the threads that work on them.
template <typename In, typename Out>
class OrderedWork {
public:
    OrderedWork(std::function<Out(In&)> work, unsigned threads) : work_(std::move(work)) {
        for (unsigned k = 0; k < std::max(1U, threads); ++k) {
            try {
                pool_.push_back(without_signals<std::jthread>([this] { run(); }));
            } catch (...) {
                // The system gives fewer threads than asked: the work goes on with those, or
                // with none refused as it was.
                if (pool_.empty()) throw;
                break;
            }
        }
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;
    // Lets the threads finish what they are doing, and joins them.
    ~OrderedWork() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
        }
        waiting_work_.notify_all();
        pool_.clear();
    }

    std::size_t in_hand() const {
        const std::lock_guard lock(mutex_);
        return items_.size();
    }

    // One more item for the threads.
    void give(In in) {
        const std::lock_guard lock(mutex_);
        items_.push_back(Item{std::move(in), std::nullopt, nullptr, false});
        waiting_work_.notify_one();
    }

    // The first item's result, once it is made; none when no item is in hand. What the work
    // threw is thrown here.
    std::optional<Out> take() {
        std::unique_lock lock(mutex_);
        if (items_.empty()) return std::nullopt;
        waiting_result_.wait(lock, [this] { return items_.front().out || items_.front().failure; });
        Item front = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        if (front.failure) std::rethrow_exception(front.failure);
        return std::move(front.out);
    }

private:
    struct Item {
        In in;
        std::optional<Out> out;
        std::exception_ptr failure;
        bool started = false;
    };

    // A thread's loop: the first item nobody works on, until closing.
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto it = items_.end();
            waiting_work_.wait(lock, [&] {
                it = std::find_if(items_.begin(), items_.end(),
                                  [](const Item& i) { return !i.started; });
                return closing_ || it != items_.end();
            });
            if (closing_) return;
            it->started = true;
            Item& item = *it;  // a deque keeps its elements in place as its ends change
            lock.unlock();
            std::optional<Out> out;
            std::exception_ptr failure;
            try {
                out.emplace(work_(item.in));
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            item.out = std::move(out);
            item.failure = failure;
            // Only the first item's end lets the taker go on.
            if (&item == &items_.front()) waiting_result_.notify_one();
        }
    }

    const std::function<Out(In&)> work_;  // held: a lambda given at the call is gone after
    mutable std::mutex mutex_;
    std::condition_variable waiting_work_;    // the threads wait here for an item
    std::condition_variable waiting_result_;  // the taker waits here for the first item's end
    std::deque<Item> items_;                  // given and not yet taken, in order
    bool closing_ = false;
    std::vector<std::jthread> pool_;  // last: joined before the rest goes
};

// Runs `work` on every item `next` gives (none: no more) on `threads` threads, and hands each
// result to `done` in the items' order, at most `ahead` items given and not yet done; `done`
// answers whether to go on. `next` and `done` run on the calling thread. What `work` throws
// is thrown here, when its item's turn comes; the threads are joined before this returns.
template <typename In, typename Out>
void ordered_work(const std::function<std::optional<In>()>& next,
                  const std::function<Out(In&)>& work, const std::function<bool(Out&)>& done,
                  unsigned threads, std::size_t ahead) {
    OrderedWork<In, Out> pool(work, threads);
    bool more = true;
    for (;;) {
        while (more && pool.in_hand() < std::max<std::size_t>(1, ahead)) {
            std::optional<In> in = next();
            more = in.has_value();
            if (more) pool.give(std::move(*in));
        }
        std::optional<Out> out = pool.take();
        if (!out || !done(*out)) return;
    }
}

}  // namespace acctstmt
