#include "system/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/system_reason.hpp"

namespace acctstmt {

namespace {

// Larger than any settings, template or address list a shop has.
constexpr off_t largest = off_t{256} << 20;

std::string mode_text(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

}  // namespace

Result<std::string> read_text_file(const std::string& path, bool private_only) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failed(system_reason());
    struct stat st {};
    std::string why;
    if (::fstat(fd, &st) != 0) {
        why = system_reason();
    } else if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (st.st_size > largest) {
        why = "larger than 256 MB";
    } else if (private_only && (st.st_mode & 066) != 0) {
        why = "others may read or change it (mode " + mode_text(st.st_mode) +
              "): it holds a password; make it its owner's alone with chmod 600";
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
