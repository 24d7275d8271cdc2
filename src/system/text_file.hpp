#pragma once
// Small text files the programs read whole: settings, templates, address lists.

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

#include "base/result.hpp"
#include "platform/text_files.hpp"

namespace acctstmt {

// The whole of the file at `path`, refused when it is not as trusted as `trust` asks.
// Failures say why, not the path.
Result<std::string> read_text_file(const std::string& path, Trust trust = Trust::data);

// The text files of the system.
class LinuxTextFiles : public TextFiles {
public:
    Result<std::string> read(const std::string& path, Trust trust = Trust::data) override {
        return read_text_file(path, trust);
    }
    bool may_exist(const std::string& path) override;
};

// Opens `path` (flags as open(2)'s) without waiting: a FIFO or a device planted there answers
// at once, to be judged on the descriptor; a regular file then reads and writes as usual.
// -1 with errno when it does not open.
int open_without_waiting(const std::string& path, int flags, mode_t mode = 0);

// The rest of the open file `fd`, from its offset on.
Result<std::string> read_rest(int fd);
// What one read of `fd` gives (a signal's interruption retried): 0 at its end.
Result<std::size_t> read_some(int fd, std::span<char> into);

}  // namespace acctstmt
