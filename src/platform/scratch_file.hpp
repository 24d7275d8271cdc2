#pragma once
// A file for bytes that do not fit in memory: written at its end, read back in pieces, gone
// when closed (it never has a name, so a crash leaves nothing behind). Failures say the
// directory and the system's reason.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/result.hpp"

namespace acctstmt {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual Outcome append(std::span<const std::uint8_t> bytes) = 0;
    // Exactly into.size() bytes from `offset`.
    virtual Outcome read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Makes scratch files in the temporary directory (TMPDIR, else /tmp).
class LinuxScratchFile : public ScratchFile {
public:
    // Fails when the directory takes no file.
    static Result<std::unique_ptr<ScratchFile>> make();
    ~LinuxScratchFile() override;
    LinuxScratchFile(const LinuxScratchFile&) = delete;
    LinuxScratchFile& operator=(const LinuxScratchFile&) = delete;

    Outcome append(std::span<const std::uint8_t> bytes) override;
    Outcome read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;

private:
    explicit LinuxScratchFile(int fd) : fd_(fd) {}
    int fd_;
    std::uint64_t length_ = 0;
};

// The directory scratch files are made in.
std::string scratch_directory();

}  // namespace acctstmt
