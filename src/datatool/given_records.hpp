#pragma once
// The records a change gives, those it changes and those it adds, each with the line that gives
// it: their bytes held in memory up to a bound and past it in a scratch file, so that a change
// of millions of records holds 16 bytes a record, not the records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/scratch_file.hpp"

namespace acctstmt::datatool {

using MakeScratch = std::function<Result<std::unique_ptr<ScratchFile>>()>;

class GivenRecords {
public:
    // Past `held_at_most` bytes in memory, every record's bytes go to a file `make_scratch` makes.
    GivenRecords(MakeScratch make_scratch, std::size_t held_at_most)
        : make_scratch_(std::move(make_scratch)), held_at_most_(held_at_most) {}

    // Room for marks of `n` records changed, taken only as they come: no copy as they grow.
    void expect_changed(std::size_t n) { changed_.reserve(n); }
    // Lets go of every record given.
    void let_go() { *this = GivenRecords(std::move(make_scratch_), held_at_most_); }

    struct Given {
        std::uint32_t origin;  // the old record it changes (from 0); for one added, its turn
        std::uint32_t line;    // the line that gives it
        std::uint64_t place;   // where its bytes are, and in the top byte their length

        std::size_t length() const { return static_cast<std::size_t>(place >> 56); }
    };

    // A record given for old record `origin`, or added (none). Fails when the scratch file
    // cannot take it.
    Outcome give(std::optional<std::uint32_t> origin, std::string_view bytes, std::uint32_t line);
    // The changed ones in file order, the added in the order given: after the last give().
    // Fails when the scratch file cannot take the last of them.
    Outcome in_file_order();

    const std::vector<Given>& changed() const { return changed_; }
    const std::vector<Given>& added() const { return added_; }
    // The bytes of one, valid until the next call. A scratch file that cannot be read raises as a
    // data file's read does.
    std::string_view bytes(const Given& given);

private:
    MakeScratch make_scratch_;
    std::size_t held_at_most_;
    std::vector<Given> changed_;
    std::vector<Given> added_;
    std::string held_;  // the bytes while they are in memory
    std::unique_ptr<ScratchFile> scratch_;
    std::uint64_t written_ = 0;  // the scratch file's bytes, those in `ahead_` included
    std::string ahead_;          // bytes given and not yet written to the scratch file
    std::string block_;          // bytes read back from the scratch file, from block_at_ on
    std::uint64_t block_at_ = 0;
};

}  // namespace acctstmt::datatool
