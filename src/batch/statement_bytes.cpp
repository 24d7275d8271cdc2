/*
 * Collects a statement's bytes in a list of strings instead of one growing buffer. New bytes go
 * into the room left in the last piece, and further pieces are added as that fills. Clearing keeps
 * one small piece, so that short statements made in a row need no new memory.
 */
#include "batch/statement_bytes.hpp"

#include <algorithm>

namespace acctstmt::batch {

void StatementBytes::append(std::string_view bytes) {
    if (!pieces_.empty() && pieces_.back().size() + bytes.size() <= pieces_.back().capacity()) {
        pieces_.back().append(bytes);
        size_ += bytes.size();
        return;
    }
    while (!bytes.empty()) {
        if (pieces_.empty() || pieces_.back().size() == piece) pieces_.emplace_back();
        std::string& last = pieces_.back();
        const std::size_t n = std::min(bytes.size(), piece - last.size());
        // Room doubles as it fills from what most statements take, but never past a piece:
        // statements waiting to go out hold about their size.
        if (last.capacity() < last.size() + n)
            last.reserve(
                std::min(piece, std::max({first_room, 2 * last.capacity(), last.size() + n})));
        last.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        size_ += n;
    }
}

void StatementBytes::clear() {
    size_ = 0;
    // A large first piece is given back, so one long statement does not hold its memory for the
    // rest of the run.
    if (pieces_.empty() || pieces_.front().capacity() > reused_room) {
        pieces_.clear();
        return;
    }
    pieces_.resize(1);
    pieces_.front().clear();
}

void StatementBytes::reuse(StatementBytes&& spent) {
    clear();
    // Room of its own is enough, and `spent` is then left untouched.
    if (!pieces_.empty()) return;
    pieces_ = std::move(spent.pieces_);
    clear();
}

std::string StatementBytes::joined() const {
    std::string all;
    all.reserve(size_);
    for (const std::string& p : pieces_) all += p;
    return all;
}

}  // namespace acctstmt::batch
