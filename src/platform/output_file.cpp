/*
 * Collects bytes in memory, spills them to a temporary file and renames that over the target.
 * open() starts a cycle, write() feeds it, and commit() or abandon() ends it. fd_ and temp_path_
 * record what is left to close and unlink.
 */
#include "platform/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace acctstmt {

namespace {

constexpr std::size_t block_size = 1 << 20;

std::string error_text(const std::string& what, int error_number) {
    return what + ": " + std::strerror(error_number);
}

}  // namespace

OutputFile::~OutputFile() { abandon(); }

std::string OutputFile::open(const std::string& path) {
    abandon();
    struct stat st {};
    // A path that does not exist yet passes, since stat() then fails.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return path + ": not a regular file";
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The same directory means the same file system, which rename() needs: "out/a.pdf" gives
    // "out/.a.pdf.XXXXXX".
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return error_text(path, errno);
    // mkstemp makes it private; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    path_ = path;
    temp_path_ = name.data();
    fd_ = fd;
    buffer_.clear();
    buffer_.reserve(block_size);
    return {};
}

std::string OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write() of zero bytes sets no errno, so EIO stands in for it.
        if (n <= 0) return error_text(path_, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return {};
}

std::string OutputFile::write(std::string_view bytes) {
    if (fd_ < 0) return path_ + ": not open";
    buffer_.append(bytes);
    // A full buffer goes out whole, so one large call may write more than block_size.
    if (buffer_.size() < block_size) return {};
    return flush();
}

std::string OutputFile::commit() {
    if (fd_ < 0) return path_ + ": not open";
    std::string error = flush();
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file. The first error is the one kept.
    if (error.empty() && ::fsync(fd_) != 0) error = error_text(path_, errno);
    if (::close(fd_) != 0 && error.empty()) error = error_text(path_, errno);
    fd_ = -1;
    if (error.empty() && ::rename(temp_path_.c_str(), path_.c_str()) != 0)
        error = error_text(path_, errno);
    if (!error.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    return error;
}

void OutputFile::abandon() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // After commit() the name is empty, so nothing is unlinked.
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    buffer_.clear();
}

}  // namespace acctstmt
