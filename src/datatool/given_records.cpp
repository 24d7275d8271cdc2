/*
 * Collects record bytes one after another and marks each with its offset and length, so that
 * sorting moves the marks and not the bytes. `give` appends to memory until the bound would be
 * passed, then to a scratch file through a buffer; `in_file_order` sorts the changed marks and
 * writes out the buffer's rest, which `bytes` needs before it reads back.
 */
#include "datatool/given_records.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace acctstmt::datatool {

namespace {

// What is written to the scratch file at once, and read back from it for records given in
// file order.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// Text as the bytes a scratch file takes.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Outcome GivenRecords::give(std::optional<std::uint32_t> origin, std::string_view bytes,
                           std::uint32_t line) {
    // What was held becomes the start of the scratch file, so offsets already handed out stay
    // right.
    if (!scratch_ && held_.size() + bytes.size() > held_at_most_) {
        Result<std::unique_ptr<ScratchFile>> made = make_scratch_();
        if (!made) return made.failure();
        scratch_ = std::move(made.value());
        ahead_ = std::move(held_);
        held_ = std::string();
        written_ = ahead_.size();
    }
    std::uint64_t at = 0;
    if (scratch_) {
        at = written_;
        ahead_ += bytes;
        written_ += bytes.size();
        if (ahead_.size() >= block_bytes) {
            if (Outcome put = scratch_->append(bytes_of(ahead_)); !put) return put;
            ahead_.clear();
        }
    } else {
        at = held_.size();
        held_ += bytes;
    }
    // The top byte holds the length, so a record must be under 256 bytes: 200 bytes at offset 4096
    // are stored as 200 << 56 | 4096. An added record takes its turn as origin.
    const Given given{origin.value_or(static_cast<std::uint32_t>(added_.size())), line,
                      at | (std::uint64_t{bytes.size()} << 56)};
    (origin ? changed_ : added_).push_back(given);
    return {};
}

Outcome GivenRecords::in_file_order() {
    std::sort(changed_.begin(), changed_.end(),
              [](const Given& a, const Given& b) { return a.origin < b.origin; });
    if (scratch_ && !ahead_.empty()) {
        if (Outcome put = scratch_->append(bytes_of(ahead_)); !put) return put;
        ahead_ = std::string();
    }
    return {};
}

std::string_view GivenRecords::bytes(const Given& given) {
    const std::uint64_t at = given.place & ((std::uint64_t{1} << 56) - 1);
    const std::size_t length = given.length();
    if (!scratch_) return std::string_view(held_).substr(at, length);
    // Reading on means starting at or past the block's end, but less than two block lengths from
    // its start. After 100 bytes at 0, a record at 100 fetches a whole block, one at 200 only
    // itself.
    if (at < block_at_ || at + length > block_at_ + block_.size()) {
        // A run in file order is read a block at a time; a record here and there alone.
        const bool on = !block_.empty() && at >= block_at_ + block_.size() &&
                        at < block_at_ + 2 * block_.size();
        block_at_ = at;
        // Cut to the bytes written, so a block near the end does not ask for more than the file
        // holds.
        block_.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max(on ? block_bytes : length, length), written_ - at)));
        if (Outcome got = scratch_->read_at(
                at, {reinterpret_cast<std::uint8_t*>(block_.data()), block_.size()});
            !got)
            throw std::runtime_error(got.why());
    }
    return std::string_view(block_).substr(at - block_at_, length);
}

}  // namespace acctstmt::datatool
