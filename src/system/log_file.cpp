#include "system/log_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/text.hpp"
#include "system/accounts.hpp"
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

// Why the log at `path` is not to be believed: a line in it is taken as done (a customer
// mailed, a run finished), so only the operator, root and the data's group (`data_group`;
// none: nobody's) may have written it.
std::string untrusted(const std::string& path, const struct stat& st,
                      std::optional<gid_t> data_group) {
    const std::string mode = mode_text(st.st_mode);
    if ((st.st_mode & S_IWOTH) != 0)
        return std::string("others may write it (mode ") + mode +
               "), so any user could add lines to it: chmod o-w " + path;
    if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != data_group)
        return "its group " + group_of(st.st_gid).name + " may write it (mode " + mode + ")" +
               (data_group ? ", not only the data's group " + group_of(*data_group).name : "") +
               ": chmod g-w " + path;
    if (st.st_uid == ::geteuid() || st.st_uid == 0) return {};
    const std::optional<Account> owner = account_of(st.st_uid);
    const std::string whose = owner ? owner->name : "uid " + std::to_string(st.st_uid);
    const std::string me = user_name(::geteuid());
    if (!data_group)
        return "it belongs to " + whose + ", who is neither you nor root: chown " + me + ' ' + path;
    const Group data = group_of(*data_group);
    if (owner && (owner->group == *data_group || std::find(data.members.begin(), data.members.end(),
                                                           owner->name) != data.members.end()))
        return {};
    return "it belongs to " + whose + ", who is neither you, root nor of the data's group " +
           data.name + ": give it to you (chown " + me + ' ' + path +
           ") or to another operator of " + data.name;
}

}  // namespace

LogFile::~LogFile() {
    if (fd_ >= 0) {
        (void)write_out();
        ::close(fd_);
    }
}

Result<std::string> LogFile::open(const std::string& path) {
    Result<std::uint64_t> opened = open_unread(path);
    if (!opened) return opened.failure();
    if (const Result<std::string> cut = drop_cut_line(opened.value()); !cut) return cut.failure();
    // Just opened, it is read from the start; O_APPEND puts every write at the end whatever
    // the offset.
    return read_rest(fd_);
}

Result<std::optional<std::uint64_t>> LogFile::open_to_read(const std::string& path) {
    fd_ = open_without_waiting(path, O_RDONLY | O_NOFOLLOW);
    if (fd_ < 0 && errno == ENOENT) return std::optional<std::uint64_t>();
    if (fd_ < 0 && errno == ELOOP) return failed("a link: it is never read through one");
    if (fd_ < 0) return failed(system_reason());
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failed(system_reason());
    if (!S_ISREG(st.st_mode)) return failed("not a regular file");
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(st.st_size));
}

Outcome LogFile::empty() {
    if (::ftruncate(fd_, 0) != 0 || ::fdatasync(fd_) != 0) return failed(system_reason());
    return {};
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

Result<std::string> LogFile::drop_cut_line(std::uint64_t& size) {
    if (size == 0) return std::string();
    // The line end of the last whole line, looked for from the end a block at a time.
    constexpr std::size_t block = 4096;
    std::uint64_t keep = size;
    std::string cut;
    while (keep > 0) {
        const std::uint64_t from = keep > block ? keep - block : 0;
        Result<std::string> read = read_at(from, static_cast<std::size_t>(keep - from));
        if (!read) return read.failure();
        const std::size_t end = read.value().rfind('\n');
        if (end != std::string::npos) {
            cut.insert(0, read.value().substr(end + 1));
            keep = from + end + 1;
            break;
        }
        cut.insert(0, read.value());
        keep = from;
    }
    if (keep == size) return std::string();
    if (::ftruncate(fd_, static_cast<off_t>(keep)) != 0 || ::fdatasync(fd_) != 0)
        return failed(system_reason());
    size = keep;
    return cut;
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
    fd_ = open_without_waiting(path, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW, mode);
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
    // What the log says is taken as done (a customer mailed, a run finished): as it is now,
    // one made here included, only those who may write it as the data's are believed.
    if (::fstat(fd_, &st) != 0) return failed(system_reason());
    if (const std::string why =
            untrusted(path, st, like_.empty() ? std::nullopt : std::optional<gid_t>(group));
        !why.empty())
        return failed(why);
    return static_cast<std::uint64_t>(st.st_size);
}

Outcome LogFile::append(std::string_view line) {
    pending_ += line;
    if (Outcome written = write_out(); !written) return written;
    if (::fdatasync(fd_) != 0) return failed(system_reason());
    return {};
}

Outcome LogFile::append_lazily(std::string_view line) {
    // Written at once: a killed process loses nothing it said; only the flush waits.
    pending_ += line;
    return write_out();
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
