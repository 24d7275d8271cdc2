/*
 * Keeps the bytes being written apart from the bytes in place, which only a commit replaces.
 * Writing, marking and committing fail before open() and again after a commit or abandon.
 */
#include "sim/sim_whole_file.hpp"

namespace acctstmt::sim {

void SimWholeFile::open() {
    open_ = true;
    unplaced_.clear();
    unplaced_identity_ = "file " + std::to_string(++files_made_);
}

Outcome SimWholeFile::keep_what_is_there() {
    if (!open_) return failed("Bad file descriptor");
    // The placed bytes go in front: "ab" in place and "c" written give "abc".
    if (placed_) unplaced_ = *placed_ + unplaced_;
    return {};
}

Outcome SimWholeFile::write(std::string_view bytes) {
    if (!open_) return failed("Bad file descriptor");
    unplaced_ += bytes;
    return {};
}

Result<FileMark> SimWholeFile::mark() {
    if (!open_) return failed("Bad file descriptor");
    return FileMark{unplaced_.size(), unplaced_identity_};
}

Outcome SimWholeFile::commit() {
    if (!open_) return failed("Bad file descriptor");
    placed_ = unplaced_;
    // The identity goes with the bytes, so a mark taken just before the commit equals in_place()
    // after it.
    placed_identity_ = unplaced_identity_;
    open_ = false;
    ++commits_;
    return {};
}

std::optional<FileMark> SimWholeFile::in_place() const {
    if (!placed_) return std::nullopt;
    return FileMark{placed_->size(), placed_identity_};
}

void SimWholeFile::abandon() noexcept {
    open_ = false;
    unplaced_.clear();
}

}  // namespace acctstmt::sim
