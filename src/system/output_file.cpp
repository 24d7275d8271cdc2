#include "system/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "base/text.hpp"
#include "system/accounts.hpp"
#include "system/system_reason.hpp"

namespace acctstmt {

namespace {

constexpr std::size_t block_size = 1 << 20;

Failed reason(int error_number) { return failed(system_reason(error_number)); }

using TempFile = OutputFile::TempFile;

// A fresh hidden name beside `name`, with the maker's `mark` when it has one.
std::string hidden_name_for(std::string_view name, std::string_view mark) {
    // Files are made on several threads at once.
    thread_local std::mt19937 random{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = "." + std::string(name) + ".";
    if (!mark.empty()) out += std::string(mark) + '.';
    for (int i = 0; i < 6; ++i) out += letters[random() % (sizeof letters - 1)];
    return out;
}

// Calls `make` with fresh hidden names beside `name` until one is not taken (it returns false
// with errno EEXIST); `chosen` is then the name it made.
template <class Make>
Outcome under_hidden_name(std::string_view name, std::string_view mark, std::string& chosen,
                          Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        chosen = hidden_name_for(name, mark);
        if (make(chosen)) return {};
        const int error_number = errno;
        chosen.clear();
        if (error_number != EEXIST) return reason(error_number);
    }
    return reason(EEXIST);
}

// Unnamed files can be given a name only through /proc without extra privileges.
bool can_link_unnamed() {
    static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
    return has_proc;
}

// Gives an open file the group `gid` (a group of this user's, or the one it has): whether it
// has it now.
bool give_group(int fd, gid_t gid) {
    if (::fchown(fd, static_cast<uid_t>(-1), gid) == 0) return true;
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_gid == gid;
}

// Gives a file or directory made now its group and bits, the data's whatever the umask or a
// set-group-ID directory says (the shop's other operators continue a run over them); where
// the group cannot be given, the group's bits go too: never wider than asked.
void make_private(int fd, const Privacy& privacy, unsigned mode) {
    const bool grouped = privacy.group < 0 || give_group(fd, static_cast<gid_t>(privacy.group));
    [[maybe_unused]] const int ignored = ::fchmod(fd, grouped ? mode : mode & 0700);
}

// A file that replaces `old` gets its owner and group where this user may give them (root
// gives another operator's file back to them); else its group alone, else the data's: the
// shop's group stays when one operator replaces another's file. Where none can be given, the
// group's bits go: never wider than the file it replaces.
void keep_owner_and_mode(int fd, const struct stat& old, const Privacy& privacy) {
    bool grouped = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    if (!grouped) grouped = give_group(fd, old.st_gid);
    if (!grouped && privacy.group >= 0) grouped = give_group(fd, static_cast<gid_t>(privacy.group));
    const unsigned mode = old.st_mode & 07777;
    [[maybe_unused]] const int ignored = ::fchmod(fd, grouped ? mode : mode & ~070U);
}

// Makes the file that will become `name` in `dir_fd`; a regular file of that name lends it its
// mode and owner, else it is as private as `privacy`.
Outcome make_temp(int dir_fd, std::string_view name, TempFile& temp,
                  const Privacy& privacy = Privacy{0666, -1}, std::string_view mark = {}) {
    const std::string target(name);
    struct stat old {};
    const bool replaces =
        ::fstatat(dir_fd, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    int fd = -1;
    if (can_link_unnamed()) {
        fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return reason(errno);
    }
    temp.hidden_name.clear();
    if (fd < 0) {
        Outcome made = under_hidden_name(name, mark, temp.hidden_name, [&](const std::string& n) {
            fd = ::openat(dir_fd, n.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                          0666);
            return fd >= 0;
        });
        if (!made) return made;
    }
    if (replaces) {
        keep_owner_and_mode(fd, old, privacy);
    } else {
        make_new_file_private(fd, privacy);
    }
    temp.fd = fd;
    return {};
}

// Drops the temporary file.
void discard(int dir_fd, TempFile& temp) noexcept {
    if (temp.fd >= 0) ::close(temp.fd);
    if (!temp.hidden_name.empty()) ::unlinkat(dir_fd, temp.hidden_name.c_str(), 0);
    temp = TempFile{};
}

Outcome write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return reason(n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Gives a file flushed to the disk `name`, replacing whatever had that name. On failure the
// temporary file is gone and `name` is as it was.
Outcome name_flushed(int dir_fd, TempFile& temp, std::string_view name,
                     std::string_view mark = {}) {
    const std::string target(name);
    Outcome done;
    if (temp.hidden_name.empty()) {
        const std::string proc = "/proc/self/fd/" + std::to_string(temp.fd);
        // Where nothing has the name, the file takes it at once: no hidden name that a kill
        // could leave behind.
        if (::linkat(AT_FDCWD, proc.c_str(), dir_fd, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(temp.fd);
            temp.fd = -1;
            return {};
        }
        if (errno != EEXIST) {
            const int error_number = errno;
            discard(dir_fd, temp);
            return reason(error_number);
        }
        // An unnamed file cannot be renamed over another: link it under a hidden name first.
        done = under_hidden_name(name, mark, temp.hidden_name, [&](const std::string& n) {
            return ::linkat(AT_FDCWD, proc.c_str(), dir_fd, n.c_str(), AT_SYMLINK_FOLLOW) == 0;
        });
    }
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0 && done) done = reason(errno);
    if (done && ::renameat(dir_fd, temp.hidden_name.c_str(), dir_fd, target.c_str()) != 0)
        done = reason(errno);
    if (!done) {
        discard(dir_fd, temp);
        return done;
    }
    temp.hidden_name.clear();
    return {};
}

// Flushes the file to the disk (where a late write error shows) and gives it `name`, replacing
// whatever had that name. On failure the temporary file is gone and `name` is as it was.
Outcome publish_unsynced(int dir_fd, TempFile& temp, std::string_view name) {
    if (::fsync(temp.fd) != 0) {
        Outcome done = reason(errno);
        discard(dir_fd, temp);
        return done;
    }
    return name_flushed(dir_fd, temp, name);
}

Outcome sync_directory(int dir_fd) {
    if (::fsync(dir_fd) != 0 && errno != EINVAL) return reason(errno);
    return {};
}

// The same, and then the directory entry is flushed too.
Outcome publish(int dir_fd, TempFile& temp, std::string_view name) {
    Outcome done = publish_unsynced(dir_fd, temp, name);
    return done ? sync_directory(dir_fd) : done;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

OutputDirectory::~OutputDirectory() {
    if (fd_ >= 0) ::close(fd_);
}

Outcome OutputDirectory::open_existing(const std::string& path) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return reason(errno);
    return {};
}

namespace {

// Each missing level of `path` made, as private as asked.
Outcome make_directories(const std::string& path, const Privacy& privacy) {
    const std::string parent = parent_path(path);
    struct stat st {};
    if (parent != path && !parent.empty() && ::stat(parent.c_str(), &st) != 0) {
        if (errno != ENOENT) return reason(errno);
        if (Outcome made = make_directories(parent, privacy); !made) return made;
    }
    if (::mkdir(path.c_str(), 0700) != 0) return errno == EEXIST ? Outcome() : reason(errno);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    // Set-group-ID, so that whatever an operator makes in it later has the data's group too.
    make_private(fd, privacy, privacy.directory_mode() | (privacy.group >= 0 ? S_ISGID : 0U));
    ::close(fd);
    return {};
}

// An existing directory that others, or another group than the data's, may read or write is
// not one to put customers' statements in.
Outcome private_enough(int fd, const Privacy& privacy) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return reason(errno);
    const std::string mode = mode_text(st.st_mode);
    if ((st.st_mode & (S_IROTH | S_IWOTH)) != 0)
        return failed(std::string("others may read or write it (mode ") + mode +
                      "): statements are customers' finances (chmod o-rwx, or another "
                      "directory)");
    if (privacy.group >= 0 && st.st_gid != static_cast<gid_t>(privacy.group) &&
        (st.st_mode & (S_IRGRP | S_IWGRP)) != 0)
        return failed(std::string("its group, not the data's, may read or write it (mode ") + mode +
                      ")");
    return {};
}

}  // namespace

unsigned Privacy::directory_mode() const {
    unsigned mode = file_mode & 0660;
    if ((mode & 0400) != 0) mode |= 0100;
    if ((mode & 0040) != 0) mode |= 0010;
    return mode | 0700;
}

Privacy privacy_beside(const std::string& data_file) {
    struct stat st {};
    return ::stat(data_file.c_str(), &st) == 0 ? privacy_like(data_file) : Privacy{0666, -1};
}

void make_new_file_private(int fd, const Privacy& privacy) {
    if (privacy.file_mode == 0666 && privacy.group < 0) return;
    make_private(fd, privacy, privacy.file_mode & 0666);
}

Privacy privacy_like(const std::string& data_file) {
    struct stat st {};
    if (::stat(data_file.c_str(), &st) != 0) return Privacy{};
    return Privacy{static_cast<unsigned>(st.st_mode & 0660) | 0600, static_cast<long>(st.st_gid)};
}

Outcome OutputDirectory::open(const std::string& path, const Privacy& privacy) {
    if (fd_ >= 0) ::close(fd_);
    privacy_ = privacy;
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        // Made whole, as mkdir -p does, each new level as private as the files.
        if (Outcome made = make_directories(path, privacy); !made) return made;
        fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (fd_ >= 0) {
        if (Outcome open_to_others = private_enough(fd_, privacy); !open_to_others) {
            ::close(fd_);
            fd_ = -1;
            return open_to_others;
        }
    }
    if (fd_ < 0) return reason(errno);
    // Whether a file can be made here is known only by making one.
    TempFile probe;
    Outcome made = make_temp(fd_, "probe", probe);
    discard(fd_, probe);
    if (!made) {
        ::close(fd_);
        fd_ = -1;
    }
    return made;
}

Outcome OutputDirectory::put(std::string_view name, std::string_view bytes) {
    Result<std::shared_ptr<Unplaced>> written = write_unplaced(name, bytes);
    if (!written) return written.failure();
    return place(*written.value(), name);
}

OutputDirectory::Unplaced::~Unplaced() {
    TempFile temp{fd_, hidden_name_};
    discard(dir_fd_, temp);
}

Result<std::shared_ptr<OutputDirectory::Unplaced>> OutputDirectory::write_unplaced(
    std::string_view name, std::string_view bytes) const {
    if (fd_ < 0) return reason(EBADF);
    TempFile temp;
    Outcome done = make_temp(fd_, name, temp, privacy_, mark_);
    if (done) done = write_all(temp.fd, bytes);
    if (done && ::fsync(temp.fd) != 0) done = reason(errno);
    if (!done) {
        discard(fd_, temp);
        return done.failure();
    }
    return std::make_shared<Unplaced>(fd_, temp.fd, temp.hidden_name);
}

Outcome OutputDirectory::place(Unplaced& file, std::string_view name) {
    if (file.fd_ < 0) return reason(EBADF);
    TempFile temp{file.fd_, file.hidden_name_};
    file.fd_ = -1;
    file.hidden_name_.clear();
    return name_flushed(fd_, temp, name, mark_);
}

Result<std::size_t> OutputDirectory::remove_marked(std::string_view mark) {
    if (fd_ < 0) return reason(EBADF);
    if (mark.empty()) return std::size_t{0};
    const int listing = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return reason(errno);
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        const int error_number = errno;
        ::close(listing);
        return reason(error_number);
    }
    // ".NAME.MARK.XXXXXX": a file of this maker that a kill left before it took its name.
    const std::string middle = '.' + std::string(mark) + '.';
    std::vector<std::string> left;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view n = entry->d_name;
        const std::size_t at = n.rfind(middle);
        if (n.size() > 1 && n.front() == '.' && at != std::string_view::npos && at > 1 &&
            n.size() == at + middle.size() + 6)
            left.emplace_back(n);
    }
    ::closedir(dir);
    std::size_t removed = 0;
    for (const std::string& n : left) {
        struct stat st {};
        if (::fstatat(fd_, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(fd_, n.c_str(), 0) == 0)
            ++removed;
    }
    return removed;
}

Outcome OutputDirectory::sync() {
    if (fd_ < 0) return reason(EBADF);
    return sync_directory(fd_);
}

OutputFile::~OutputFile() { abandon(); }

Outcome OutputFile::open(const std::string& path, const Privacy& privacy) {
    abandon();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? reason(EISDIR) : failed("not a regular file");
    const std::string dir = parent_path(path);
    name_ = file_name_of(path);
    if (name_.empty()) return reason(EISDIR);
    // Making the file itself shows whether the directory takes one.
    Outcome done = dir_.open_existing(dir);
    if (done) done = make_temp(dir_.fd(), name_, temp_, privacy);
    if (!done) return done;
    buffer_.clear();
    buffer_.reserve(block_size);
    return {};
}

Outcome OutputFile::keep_what_is_there() {
    if (temp_.fd < 0) return reason(EBADF);
    const int old = ::openat(dir_.fd(), name_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (old < 0) return errno == ENOENT ? Outcome() : reason(errno);
    std::string block(block_size, '\0');
    Outcome done;
    for (;;) {
        const ssize_t n = ::read(old, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            done = reason(errno);
            break;
        }
        if (n == 0) break;
        done = write(std::string_view(block.data(), static_cast<std::size_t>(n)));
        if (!done) break;
    }
    ::close(old);
    return done;
}

Outcome OutputFile::flush() {
    Outcome done = write_all(temp_.fd, buffer_);
    buffer_.clear();
    return done;
}

Outcome OutputFile::write(std::string_view bytes) {
    if (temp_.fd < 0) return reason(EBADF);
    if (buffer_.size() + bytes.size() < block_size) {
        buffer_.append(bytes);
        return {};
    }
    // A large piece goes out as it is, not copied into the buffer first.
    if (Outcome done = flush(); !done) return done;
    return write_all(temp_.fd, bytes);
}

Outcome OutputFile::commit() {
    if (temp_.fd < 0) return reason(EBADF);
    Outcome done = flush();
    if (!done) {
        discard(dir_.fd(), temp_);
        return done;
    }
    return publish(dir_.fd(), temp_, name_);
}

namespace {

FileMark mark_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_size),
            std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino)};
}

}  // namespace

Result<FileMark> OutputFile::mark() {
    if (temp_.fd < 0) return reason(EBADF);
    if (Outcome done = flush(); !done) return done.failure();
    if (::fdatasync(temp_.fd) != 0) return reason(errno);
    struct stat st {};
    if (::fstat(temp_.fd, &st) != 0) return reason(errno);
    return mark_of(st);
}

std::optional<FileMark> OutputFile::in_place() const {
    struct stat st {};
    if (dir_.fd() < 0 || ::fstatat(dir_.fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
        return std::nullopt;
    return mark_of(st);
}

void OutputFile::abandon() noexcept {
    discard(dir_.fd(), temp_);
    buffer_.clear();
}

Outcome write_whole_file(const std::string& path, std::string_view bytes, const Privacy& privacy) {
    OutputFile file;
    Outcome done = file.open(path, privacy);
    if (done) done = file.write(bytes);
    if (done) done = file.commit();
    return done;
}

}  // namespace acctstmt
