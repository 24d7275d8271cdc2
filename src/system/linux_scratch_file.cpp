/*
 * Holds bytes in a temporary file with no name, which the system frees once its descriptor closes.
 * make() opens the descriptor and the object owns it until destruction. append() writes at length_
 * and read_at() at the caller's offset, both with positioned calls, so neither disturbs the other.
 */
#include "system/linux_scratch_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/system_reason.hpp"

namespace acctstmt {

std::string scratch_directory() {
    const char* dir = std::getenv("TMPDIR");
    // A relative or empty TMPDIR counts as unset, so the current directory never matters.
    return dir != nullptr && *dir == '/' ? dir : "/tmp";
}

Result<std::unique_ptr<ScratchFile>> LinuxScratchFile::make() {
    const std::string dir = scratch_directory();
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Other errors, such as a missing directory, skip the fallback and are reported below.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string path = dir + "/.acctstmt-scratch.XXXXXX";
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(path.c_str());
    }
    if (fd < 0) return failed(dir + ": " + system_reason());
    return std::unique_ptr<ScratchFile>(new LinuxScratchFile(fd));
}

LinuxScratchFile::~LinuxScratchFile() { ::close(fd_); }

Outcome LinuxScratchFile::append(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(length_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(scratch_directory() + ": scratch file: " + system_reason());
        done += static_cast<std::size_t>(n);
    }
    // Moved only when all bytes are written: after a failure the next append overwrites the
    // partial ones.
    length_ += done;
    return {};
}

Outcome LinuxScratchFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n =
            ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(scratch_directory() + ": scratch file: " + system_reason());
        // The file ended early: 10 bytes asked at offset 95 of 100 read 5, then 0.
        if (n == 0) return failed(scratch_directory() + ": scratch file: cut short");
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace acctstmt
