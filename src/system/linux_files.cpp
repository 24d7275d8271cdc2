#include "system/linux_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "base/text.hpp"

namespace acctstmt {

// errno -> condition. The record file turns conditions into failure numbers; this table only
// says what Linux meant.
//
//   errno                         open_existing      create            size / read
//   ENOENT                        missing (*)        path_missing      other
//   ENOTDIR                       path_missing       path_missing      other
//   EACCES, EPERM, EISDIR         access_refused     access_refused    access_refused
//   EROFS                         access_refused     write_protected   write_protected
//   ETXTBSY, EBUSY, EAGAIN        sharing_violation  sharing_violation sharing_violation
//   ENOSPC, EDQUOT, EMLINK        no_room            no_room           device_failure
//   EIO                           device_failure     write_fault       device_failure
//   ENOMEDIUM                     not_ready          not_ready         not_ready
//   EMEDIUMTYPE                   media_unknown      media_unknown     media_unknown
//   EMFILE, ENFILE                no_handle          no_handle         no_handle
//   EINVAL, EOVERFLOW, ESPIPE     other              other             bad_position (read)
//   EBADF                         other              other             access_refused
//   anything else                 other              other             other
//
// (*) or path_missing when the directory itself is gone; the caller decides that.
// EROFS on opening an existing file for writing is a refusal of that access, so that the
// read-only fallback still opens data on a read-only medium; only a create is stopped by the
// write protection. EBADF on a read is a handle opened write-only. EAGAIN is what a mandatory
// lock or a lease held by another program gives with O_NONBLOCK.
FileCondition condition_from_errno(int e, FileCall call) {
    const bool reading = call == FileCall::size || call == FileCall::read;
    switch (e) {
    case ENOENT:
        if (call == FileCall::open_existing) return FileCondition::missing;
        return call == FileCall::create ? FileCondition::path_missing : FileCondition::other;
    case ENOTDIR: return reading ? FileCondition::other : FileCondition::path_missing;
    case EACCES:
    case EPERM:
    case EISDIR: return FileCondition::access_refused;
    case EROFS:
        return call == FileCall::open_existing ? FileCondition::access_refused
                                               : FileCondition::write_protected;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN: return FileCondition::sharing_violation;
    case ENOSPC:
    case EDQUOT:
    case EMLINK: return reading ? FileCondition::device_failure : FileCondition::no_room;
    case EIO:
        return call == FileCall::create ? FileCondition::write_fault
                                        : FileCondition::device_failure;
    case ENOMEDIUM: return FileCondition::not_ready;
    case EMEDIUMTYPE: return FileCondition::media_unknown;
    case EMFILE:
    case ENFILE: return FileCondition::no_handle;
    case EINVAL:
    case EOVERFLOW:
    case ESPIPE: return call == FileCall::read ? FileCondition::bad_position : FileCondition::other;
    case EBADF: return reading ? FileCondition::access_refused : FileCondition::other;
    default: return FileCondition::other;
    }
}

namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string LinuxFiles::path_of(std::string_view name) const {
    if (!name.empty() && name.front() == '/') return std::string(name);
    if (root_ == ".") return std::string(name);
    return root_ + "/" + std::string(name);
}

std::string LinuxFiles::path(std::string_view name) { return path_of(resolve_name(name)); }

bool LinuxFiles::exists(std::string_view name) const {
    return !name.empty() && acctstmt::exists(path_of(name));
}

std::string LinuxFiles::resolve_name(std::string_view name) {
    if (name.empty() || exists(path_of(name))) return std::string(name);
    const std::size_t slash = name.rfind('/');
    const std::string_view dir_part =
        slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash + 1);
    const std::string_view base = name.substr(dir_part.size());
    const std::string dir_path = dir_part.empty() ? path_of(".") : path_of(dir_part);

    DIR* dir = ::opendir(dir_path.c_str());
    if (dir == nullptr) return std::string(name);
    // Of several entries that differ from the name only in case, the first in byte order,
    // so that the choice does not depend on the directory's order.
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (same_ignoring_ascii_case(entry_name, base)) found.emplace_back(entry_name);
    }
    ::closedir(dir);
    if (found.empty()) return std::string(name);
    return std::string(dir_part) + *std::min_element(found.begin(), found.end());
}

FileCondition LinuxFiles::missing_or_path_missing(const std::string& path) const {
    const std::string dir = parent_path(path);
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FileCondition::missing;
    return FileCondition::path_missing;
}

FileCondition LinuxFiles::open(std::string_view name, FileAccess access, FileHandle& handle) {
    const std::string file = path(name);
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (access) {
    case FileAccess::read_write: flags |= O_RDWR; break;
    case FileAccess::write_only: flags |= O_WRONLY; break;
    case FileAccess::read_only: flags |= O_RDONLY; break;
    }
    int fd;
    do {
        fd = ::open(file.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        FileCondition c = condition_from_errno(e, FileCall::open_existing);
        if (c == FileCondition::missing) c = missing_or_path_missing(file);
        return c;
    }
    // Only read-only opens of a directory get this far: a directory is no record file.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FileCondition::access_refused;
    }
    // O_NONBLOCK was only for the open (a lease or lock answers at once instead of waiting).
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    handle = fd;
    return FileCondition::ok;
}

FileKind LinuxFiles::kind(std::string_view name) {
    struct stat st {};
    if (::stat(path(name).c_str(), &st) != 0) return FileKind::missing;
    if (S_ISREG(st.st_mode)) return FileKind::regular;
    return S_ISDIR(st.st_mode) ? FileKind::directory : FileKind::other;
}

FileCondition LinuxFiles::create_empty(std::string_view name) {
    const std::string path = path_of(name);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int e = errno;
        if (e == EEXIST) return FileCondition::ok;  // someone made it in the meantime
        return condition_from_errno(e, FileCall::create);
    }
    if (::close(fd) != 0 && errno == EIO) return FileCondition::write_fault;
    return FileCondition::ok;
}

FileCondition LinuxFiles::size(FileHandle handle, std::uint64_t& length) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return condition_from_errno(errno, FileCall::size);
    length = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return FileCondition::ok;
}

FileCondition LinuxFiles::stamp(FileHandle handle, FileStamp& stamp) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return condition_from_errno(errno, FileCall::size);
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    stamp = {st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, ns(st.st_mtim),
             ns(st.st_ctim)};
    return FileCondition::ok;
}

FileCondition LinuxFiles::read_at(FileHandle handle, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t& got) {
    got = 0;
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - buffer.size())
        return FileCondition::bad_position;
    // One positioned read; pread returns less only at the end of the file or when a signal
    // cuts it short, and then the rest is asked for.
    while (got < buffer.size()) {
        const ssize_t n = ::pread(handle, buffer.data() + got, buffer.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return condition_from_errno(errno, FileCall::read);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return FileCondition::ok;
}

void LinuxFiles::close(FileHandle handle) {
    if (handle >= 0) ::close(handle);
}

}  // namespace acctstmt
