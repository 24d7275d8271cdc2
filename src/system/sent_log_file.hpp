#pragma once
// The sent log on the disk: made for its owner alone (it lists customers' addresses), locked
// for one run at a time, each line on the disk before the next message goes.

#include <string>

#include "base/result.hpp"
#include "platform/text_files.hpp"

namespace acctstmt {

class SentLogFile : public SentLogPort {
public:
    SentLogFile() = default;
    SentLogFile(const SentLogFile&) = delete;
    SentLogFile& operator=(const SentLogFile&) = delete;
    ~SentLogFile() override;

    // Opens the log at `path`, making it when it is missing, and locks it: its text so far.
    Result<std::string> open(const std::string& path) override;
    Outcome append(std::string_view line) override;

private:
    int fd_ = -1;
};

}  // namespace acctstmt
