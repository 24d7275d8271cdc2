#pragma once
// A file for bytes that do not fit in memory: written at its end, read back in pieces, gone
// when closed (it never has a name, so a crash leaves nothing behind). Errors are the system's
// reason, empty for none.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace acctstmt {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual std::string append(std::span<const std::uint8_t> bytes) = 0;
    // Exactly into.size() bytes from `offset`.
    virtual std::string read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// Makes scratch files in the temporary directory (TMPDIR, else /tmp).
class LinuxScratchFile : public ScratchFile {
public:
    // None, with `error` said, when the directory takes no file.
    static std::unique_ptr<LinuxScratchFile> make(std::string& error);
    ~LinuxScratchFile() override;
    LinuxScratchFile(const LinuxScratchFile&) = delete;
    LinuxScratchFile& operator=(const LinuxScratchFile&) = delete;

    std::string append(std::span<const std::uint8_t> bytes) override;
    std::string read_at(std::uint64_t offset, std::span<std::uint8_t> into) override;

private:
    explicit LinuxScratchFile(int fd) : fd_(fd) {}
    int fd_;
    std::uint64_t length_ = 0;
};

// The directory scratch files are made in.
std::string scratch_directory();

}  // namespace acctstmt
