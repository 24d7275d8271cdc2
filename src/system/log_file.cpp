#include "system/log_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text.hpp"
#include "system/system_reason.hpp"
#include "system/text_file.hpp"

namespace acctstmt {

namespace {

// The directory holding `path`, flushed so that a log just made is there after a crash.
void sync_directory_of(const std::string& path) {
    const std::string dir = parent_path(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) {
        (void)write_out();
        ::close(fd_);
    }
}

Result<std::string> LogFile::open(const std::string& path) {
    const Result<std::uint64_t> opened = open_unread(path);
    if (!opened) return opened.failure();
    // Just opened, it is read from the start; O_APPEND puts every write at the end whatever
    // the offset.
    return read_rest(fd_);
}

Result<std::string> LogFile::read_at(std::uint64_t offset, std::size_t length) const {
    std::string text(length, '\0');
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n =
            ::pread(fd_, text.data() + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(system_reason());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    text.resize(done);
    return text;
}

Result<std::uint64_t> LogFile::open_unread(const std::string& path) {
    mode_t mode = 0600;
    gid_t group = static_cast<gid_t>(-1);
    struct stat model {};
    if (!like_.empty()) {
        if (::stat(like_.c_str(), &model) != 0) return failed(like_ + ": " + system_reason());
        mode = model.st_mode & 0660;
        group = model.st_gid;
    }
    fd_ =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
    if (fd_ < 0 && errno == ELOOP) return failed("a link: it is never written through one");
    if (fd_ < 0) return failed(system_reason());
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failed(system_reason());
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0)
        return failed(errno == EWOULDBLOCK ? busy_ : system_reason());
    if (st.st_size == 0) {
        // Made now: the umask may have taken bits the data's own mode has.
        // Where the system refuses, the log stays its owner's: never wider than asked.
        if (!like_.empty() && st.st_uid == ::geteuid()) {
            const bool grouped =
                group == st.st_gid || ::fchown(fd_, static_cast<uid_t>(-1), group) == 0;
            if (::fchmod(fd_, grouped ? mode : mode & 0600) != 0) return failed(system_reason());
        }
        sync_directory_of(path);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

Outcome LogFile::append(std::string_view line) {
    pending_ += line;
    if (Outcome written = write_out(); !written) return written;
    if (::fdatasync(fd_) != 0) return failed(system_reason());
    return {};
}

Outcome LogFile::append_lazily(std::string_view line) {
    pending_ += line;
    // Kept in memory a while: a few writes for many lines.
    return pending_.size() < pending_bound ? Outcome() : write_out();
}

Outcome LogFile::write_out() {
    std::string_view line = pending_;
    while (!line.empty()) {
        const ssize_t n = ::write(fd_, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            pending_.erase(0, pending_.size() - line.size());
            return failed(system_reason());
        }
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    pending_.clear();
    return {};
}

}  // namespace acctstmt
