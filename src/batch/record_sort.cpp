#include "batch/record_sort.hpp"

#include <algorithm>

namespace acctstmt::batch {

namespace {

// Keys of a run read back at a time: a sixteenth of a run, within these bounds.
constexpr std::size_t least_run_buffer = 64;
constexpr std::size_t most_run_buffer = 8192;

RecordSort::Entry entry_of(std::uint64_t key) {
    return {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
}

// Keys of customer << 32 | record, in record order, sorted by customer: a stable radix sort on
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
    // A key and its room in the sort's second buffer.
    : budget_entries_(std::max<std::size_t>(1, budget_bytes / (2 * sizeof(std::uint64_t)))),
      run_buffer_(std::clamp(budget_entries_ / 16, least_run_buffer, most_run_buffer)),
      make_scratch_(std::move(make_scratch)) {}

Outcome RecordSort::add(std::uint32_t customer, std::uint32_t record) {
    if (keys_.size() == budget_entries_) {
        if (Outcome spilled = spill(); !spilled) return spilled;
    }
    // The run's room at once, touched only as it fills: no doubling past the budget.
    if (keys_.capacity() == 0) keys_.reserve(budget_entries_);
    keys_.push_back((std::uint64_t{customer} << 32) | record);
    return {};
}

void RecordSort::sort_run() { sort_by_customer(keys_); }

bool RecordSort::Later::operator()(std::size_t a, std::size_t b) const {
    return (*runs)[a].buffer[(*runs)[a].at] > (*runs)[b].buffer[(*runs)[b].at];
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
    const std::uint64_t start = scratch_length_;
    const auto* data = reinterpret_cast<const std::uint8_t*>(keys_.data());
    if (Outcome put = scratch_->append({data, keys_.size() * sizeof(std::uint64_t)}); !put)
        return put;
    scratch_length_ += keys_.size() * sizeof(std::uint64_t);
    runs_.push_back({start, scratch_length_, {}, 0});
    keys_.clear();
    return {};
}

Outcome RecordSort::finish() {
    if (runs_.empty()) {
        // All of it in memory: the order alone.
        sort_run();
        in_memory_at_ = 0;
        return {};
    }
    if (!keys_.empty()) {
        if (Outcome spilled = spill(); !spilled) return spilled;
    }
    std::vector<std::uint64_t>().swap(keys_);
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
    const std::uint64_t left = (run.end - run.offset) / sizeof(std::uint64_t);
    if (left == 0) return {};
    run.buffer.resize(std::min<std::uint64_t>(left, run_buffer_));
    auto* data = reinterpret_cast<std::uint8_t*>(run.buffer.data());
    if (Outcome read =
            scratch_->read_at(run.offset, {data, run.buffer.size() * sizeof(std::uint64_t)});
        !read)
        return read;
    run.offset += run.buffer.size() * sizeof(std::uint64_t);
    return {};
}

Outcome RecordSort::next(const Entry*& entry) {
    entry = nullptr;
    if (runs_.empty()) {
        if (in_memory_at_ < keys_.size()) {
            taken_ = entry_of(keys_[in_memory_at_++]);
            entry = &taken_;
        }
        return {};
    }
    if (heap_.empty()) return {};
    std::pop_heap(heap_.begin(), heap_.end(), Later{&runs_});
    const std::size_t r = heap_.back();
    heap_.pop_back();
    Run& run = runs_[r];
    taken_ = entry_of(run.buffer[run.at]);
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
