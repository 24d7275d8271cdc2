#pragma once
// A log on the disk that lines are appended to, each on the disk before the next: the sent
// log, made for its owner alone (it lists customers' addresses), and the month-end journal,
// made as private as the data files beside it. Locked for one run at a time; never opened
// through a link.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "platform/text_files.hpp"

namespace acctstmt {

class LogFile : public LogPort {
public:
    // `busy`: what a log locked by another run is said with. `like`: a file whose group and
    // permission bits (never others', never execute) a log made here takes; none: its
    // owner's alone.
    explicit LogFile(std::string busy = "another run is mailing with this log",
                     std::string like = "")
        : busy_(std::move(busy)), like_(std::move(like)) {}
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() override;

    // Opens the log at `path`, making it when it is missing, and locks it: its text so far.
    Result<std::string> open(const std::string& path) override;
    // The same, reading nothing: the length of its text so far, to be read with read_at.
    Result<std::uint64_t> open_unread(const std::string& path);
    // Up to `length` bytes of the open log from `offset` (fewer at its end).
    Result<std::string> read_at(std::uint64_t offset, std::size_t length) const;
    Outcome append(std::string_view line) override;
    Outcome append_lazily(std::string_view line) override;

private:
    static constexpr std::size_t pending_bound = 16 << 10;
    // What append_lazily() has kept, written out.
    Outcome write_out();

    std::string busy_;
    std::string like_;
    std::string pending_;  // lazily appended lines not yet written
    int fd_ = -1;
};

}  // namespace acctstmt
