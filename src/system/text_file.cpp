#include "system/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/text.hpp"
#include "system/accounts.hpp"
#include "system/system_reason.hpp"

namespace acctstmt {

namespace {

// Larger than any settings, template or address list a shop has.
constexpr off_t largest = off_t{256} << 20;

// Why others may put another file in `dir` in place of one there; empty when they may not (a
// sticky directory like /tmp keeps each user's files theirs).
std::string open_directory(const std::string& dir) {
    struct stat ds {};
    if (::stat(dir.c_str(), &ds) == 0 && (ds.st_mode & S_IWOTH) != 0 && (ds.st_mode & S_ISVTX) == 0)
        return "others may replace it: its directory " + dir + " is open to them (mode " +
               mode_text(ds.st_mode) + ")";
    return {};
}

// The path of the open file itself, links followed, as the system knows it; `path` when it
// cannot say.
std::string path_of_open(int fd, const std::string& path) {
    std::array<char, 4096> target{};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return path;
    return {target.data(), static_cast<std::size_t>(n)};
}

// Why a file that says what the program does is not to be trusted: another user's (root's is
// the system's), one others may change, or one in a directory where others may put another in
// its place: the directory of the name given and that of the file itself, where a link leads
// elsewhere.
std::string untrusted(int fd, const std::string& path, const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return "it belongs to another user (uid " + std::to_string(st.st_uid) +
               "), who could make it say anything: use a file of your own";
    if ((st.st_mode & S_IWOTH) != 0)
        return "others may change it (mode " + mode_text(st.st_mode) + "): chmod o-w it";
    const std::string dir = parent_path(path);
    if (std::string why = open_directory(dir); !why.empty()) return why;
    const std::string own = parent_path(path_of_open(fd, path));
    return own == dir ? std::string() : open_directory(own);
}

// Whether a password file is read by no one but its owner, or, being root's and changed by no
// one else, by its group too (the shop's settings under /etc, for its operators).
bool kept_secret(const struct stat& st) {
    if ((st.st_mode & 006) != 0) return false;
    return (st.st_mode & 060) == 0 || (st.st_uid == 0 && (st.st_mode & 020) == 0);
}

}  // namespace

int open_without_waiting(const std::string& path, int flags, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    struct stat st {};
    if (fd >= 0 && (flags & O_NONBLOCK) == 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

Result<std::string> read_text_file(const std::string& path, Trust trust) {
    const int fd = open_without_waiting(path, O_RDONLY);
    if (fd < 0) return failed(system_reason());
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = system_reason();
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size > largest) {
        why = "larger than 256 MB";
    } else if (trust == Trust::secret && !kept_secret(st)) {
        why = "others may read or change it (mode " + mode_text(st.st_mode) +
              "): it holds a password; make it its owner's alone with chmod 600 (or root's, "
              "its group's to read: chmod 640)";
    } else if (trust != Trust::data) {
        why = untrusted(fd, path, st);
    }
    Result<std::string> text = why.empty() ? read_rest(fd) : failed(why);
    ::close(fd);
    return text;
}

bool LinuxTextFiles::may_exist(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0 || errno != ENOENT;
}

Result<std::string> read_rest(int fd) {
    std::string text;
    std::array<char, 65536> block{};
    for (;;) {
        const Result<std::size_t> n = read_some(fd, block);
        if (!n) return n.failure();
        if (n.value() == 0) return text;
        text.append(block.data(), n.value());
    }
}

Result<std::size_t> read_some(int fd, std::span<char> into) {
    for (;;) {
        const ssize_t n = ::read(fd, into.data(), into.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(system_reason());
        return static_cast<std::size_t>(n);
    }
}

}  // namespace acctstmt
