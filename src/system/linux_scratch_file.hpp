#pragma once
// Scratch files on Linux: unnamed files in the temporary directory.

#include <memory>
#include <string>

#include "platform/scratch_file.hpp"

namespace acctstmt {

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
