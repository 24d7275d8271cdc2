/*
 * Gives the benchmarks file access directly through POSIX calls, with each failure turned from
 * errno into a FileCondition. open() fills in the descriptor that size(), read_at() and close()
 * then take, while create_empty() keeps none. Output arguments are written only on success.
 */
#include "bench_platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace acctstmt::bench {

namespace {

// Takes errno as the failed call left it, so no other call may come between. EACCES and EISDIR
// give the same answer.
FileCondition condition_of(int error) {
    switch (error) {
    case ENOENT: return FileCondition::missing;
    case EACCES:
    case EISDIR: return FileCondition::access_refused;
    default: return FileCondition::other;
    }
}

}  // namespace

FileCondition PreadFiles::open(std::string_view name, FileAccess access, FileHandle& handle) {
    const int flags = access == FileAccess::read_write   ? O_RDWR
                      : access == FileAccess::write_only ? O_WRONLY
                                                         : O_RDONLY;
    const std::string path(name);
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return condition_of(errno);
    handle = fd;
    return FileCondition::ok;
}

FileCondition PreadFiles::create_empty(std::string_view name) {
    const std::string path(name);
    // With O_EXCL an existing file is an error (EEXIST, so other) and keeps its contents.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return condition_of(errno);
    ::close(fd);
    return FileCondition::ok;
}

FileCondition PreadFiles::size(FileHandle handle, std::uint64_t& length) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return condition_of(errno);
    length = static_cast<std::uint64_t>(st.st_size);
    return FileCondition::ok;
}

FileCondition PreadFiles::read_at(FileHandle handle, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t& got) {
    // At the end of the file this succeeds with got smaller than the buffer, or 0.
    const ssize_t n = ::pread(handle, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0) return condition_of(errno);
    got = static_cast<std::size_t>(n);
    return FileCondition::ok;
}

void PreadFiles::close(FileHandle handle) { ::close(handle); }

}  // namespace acctstmt::bench
