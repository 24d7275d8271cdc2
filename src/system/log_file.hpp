#pragma once
// A log on the disk that lines are appended to, each on the disk before the next: the sent
// log, made for its owner alone (it lists customers' addresses), and the month-end journal,
// made as private as the data files beside it. Locked for one run at a time; never opened
// through a link.

#include <sys/types.h>

#include <cstdint>
#include <optional>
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

    // Opens the log at `path`, making it when it is missing, and locks it: its text so far, a
    // line cut off at its end taken off.
    Result<std::string> open(const std::string& path) override;
    // The same, reading nothing: the length of its text so far, to be read with read_at.
    Result<std::uint64_t> open_unread(const std::string& path);
    // A last line without its line end, which a stop cut off while it was written, taken off
    // the open log of `size` bytes, so that the next line begins a line of its own: the bytes
    // taken (none when the log ends whole); `size` is the log's length after.
    Result<std::string> drop_cut_line(std::uint64_t& size);
    // Opens the log at `path` only to read it, not locked, never through a link: its length,
    // or none when there is no such file.
    Result<std::optional<std::uint64_t>> open_to_read(const std::string& path);
    // The open log emptied, on the disk, to begin anew.
    Outcome empty();
    // Up to `length` bytes of the open log from `offset` (fewer at its end).
    Result<std::string> read_at(std::uint64_t offset, std::size_t length) const;
    Outcome append(std::string_view line) override;
    Outcome append_lazily(std::string_view line) override;

private:
    // What is pending, written out; what a failed write left stays pending.
    Outcome write_out();

    std::string busy_;
    std::string like_;
    std::string pending_;  // what a failed write left of the lines
    int fd_ = -1;
};

}  // namespace acctstmt
