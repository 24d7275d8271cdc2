#include "batch/record_sort.hpp"

#include <algorithm>
#include <cstring>

namespace acctstmt::batch {

namespace {

// Entries of a run read back at a time.
constexpr std::size_t run_buffer_entries = 512;

std::uint64_t key_of(const RecordSort::Entry& e) {
    return (std::uint64_t{e.customer} << 32) | e.record;
}

// Keys of customer << 32 | place, in place order, sorted by customer: a stable radix sort on
// the customer, 16 bits a pass, so each customer's keep their order.
void sort_by_customer(std::vector<std::uint64_t>& keys) {
    std::vector<std::uint64_t> other(keys.size());
    std::uint64_t highest = 0;
    for (const std::uint64_t k : keys) highest = std::max(highest, k >> 32);
    for (int shift = 32; shift < 64 && (highest >> (shift - 32)) != 0; shift += 16) {
        std::vector<std::size_t> count((std::size_t{1} << 16) + 1, 0);
        for (const std::uint64_t k : keys) ++count[((k >> shift) & 0xFFFF) + 1];
        for (std::size_t b = 1; b < count.size(); ++b) count[b] += count[b - 1];
        for (const std::uint64_t k : keys) other[count[(k >> shift) & 0xFFFF]++] = k;
        keys.swap(other);
    }
}

}  // namespace

RecordSort::RecordSort(std::size_t budget_bytes, ScratchMaker make_scratch)
    : budget_entries_(std::max<std::size_t>(1, budget_bytes / (sizeof(Entry) + 8))),
      make_scratch_(std::move(make_scratch)) {}

Outcome RecordSort::add(std::uint32_t customer, std::uint32_t record,
                        std::span<const std::uint8_t> bytes) {
    if (entries_.size() == budget_entries_) {
        if (Outcome spilled = spill(); !spilled) return spilled;
    }
    // The run's room at once, touched only as it fills: no doubling past the budget.
    if (entries_.capacity() == 0) entries_.reserve(budget_entries_);
    Entry& e = entries_.emplace_back();
    e.customer = customer;
    e.record = record;
    std::memcpy(e.bytes.data(), bytes.data(), std::min(bytes.size(), e.bytes.size()));
    return {};
}

// The run gathered so far in order: order_ names its places customer by customer.
void RecordSort::sort_run() {
    order_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        order_.push_back((std::uint64_t{entries_[i].customer} << 32) | i);
    sort_by_customer(order_);
}

bool RecordSort::Later::operator()(std::size_t a, std::size_t b) const {
    return key_of((*runs)[a].buffer[(*runs)[a].at]) > key_of((*runs)[b].buffer[(*runs)[b].at]);
}

// The run gathered so far, sorted, written at the end of the scratch file.
Outcome RecordSort::spill() {
    if (!scratch_) {
        if (!make_scratch_) return failed("no scratch file");
        Result<std::unique_ptr<ScratchFile>> made = make_scratch_();
        if (!made) return failed(made.why());
        scratch_ = std::move(made.value());
    }
    sort_run();
    std::vector<Entry> sorted;
    sorted.reserve(std::min(entries_.size(), run_buffer_entries));
    const std::uint64_t start = scratch_length_;
    for (std::size_t k = 0; k < order_.size(); ++k) {
        sorted.push_back(entries_[order_[k] & 0xFFFFFFFFu]);
        if (sorted.size() == run_buffer_entries || k + 1 == order_.size()) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(sorted.data());
            if (Outcome put = scratch_->append({data, sorted.size() * sizeof(Entry)}); !put)
                return put;
            scratch_length_ += sorted.size() * sizeof(Entry);
            sorted.clear();
        }
    }
    runs_.push_back({start, scratch_length_, {}, 0});
    entries_.clear();
    return {};
}

Outcome RecordSort::finish() {
    if (runs_.empty()) {
        // All of it in memory: the order alone.
        sort_run();
        in_memory_at_ = 0;
        return {};
    }
    if (!entries_.empty()) {
        if (Outcome spilled = spill(); !spilled) return spilled;
    }
    std::vector<Entry>().swap(entries_);
    std::vector<std::uint64_t>().swap(order_);
    heap_.clear();
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (Outcome filled = refill(runs_[r]); !filled) return filled;
        if (runs_[r].at < runs_[r].buffer.size()) heap_.push_back(r);
    }
    std::make_heap(heap_.begin(), heap_.end(), Later{&runs_});
    return {};
}

Outcome RecordSort::refill(Run& run) {
    run.buffer.clear();
    run.at = 0;
    const std::uint64_t left = (run.end - run.offset) / sizeof(Entry);
    if (left == 0) return {};
    run.buffer.resize(std::min<std::uint64_t>(left, run_buffer_entries));
    auto* data = reinterpret_cast<std::uint8_t*>(run.buffer.data());
    if (Outcome read = scratch_->read_at(run.offset, {data, run.buffer.size() * sizeof(Entry)});
        !read)
        return read;
    run.offset += run.buffer.size() * sizeof(Entry);
    return {};
}

Outcome RecordSort::next(const Entry*& entry) {
    entry = nullptr;
    if (runs_.empty()) {
        if (in_memory_at_ < order_.size()) entry = &entries_[order_[in_memory_at_++] & 0xFFFFFFFFu];
        return {};
    }
    if (heap_.empty()) return {};
    std::pop_heap(heap_.begin(), heap_.end(), Later{&runs_});
    const std::size_t r = heap_.back();
    heap_.pop_back();
    Run& run = runs_[r];
    taken_ = run.buffer[run.at];
    ++run.at;
    if (run.at == run.buffer.size()) {
        if (Outcome filled = refill(run); !filled) return filled;
    }
    if (run.at < run.buffer.size()) {
        heap_.push_back(r);
        std::push_heap(heap_.begin(), heap_.end(), Later{&runs_});
    }
    entry = &taken_;
    return {};
}

}  // namespace acctstmt::batch
