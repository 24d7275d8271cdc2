#pragma once
// An output file that outlives the lives of the process writing it: the file in place stays,
// what a life wrote and did not put in place goes with it.
//
//   sim::SimWholeFile file;
//   file.open();            // each life: a new unnamed file, nothing in it
//   ... the run writes, marks and commits it (it is a WholeFile) ...
//   file.placed()           // the file of its name: its bytes, none when there is none

#include <optional>
#include <string>
#include <string_view>

#include "platform/whole_file.hpp"

namespace acctstmt::sim {

class SimWholeFile : public WholeFile {
public:
    // What a life begins with: a new file under no name, with an identity of its own.
    void open();

    Outcome keep_what_is_there() override;
    Outcome write(std::string_view bytes) override;
    Result<FileMark> mark() override;
    Outcome commit() override;
    std::optional<FileMark> in_place() const override;
    void abandon() noexcept override;

    const std::optional<std::string>& placed() const { return placed_; }
    int commits() const { return commits_; }

private:
    bool open_ = false;
    std::string unplaced_;
    std::string unplaced_identity_;
    std::optional<std::string> placed_;
    std::string placed_identity_;
    int files_made_ = 0;
    int commits_ = 0;
};

}  // namespace acctstmt::sim
