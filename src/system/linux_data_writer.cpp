#include "system/linux_data_writer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "base/text.hpp"
#include "rows/export_text.hpp"
#include "system/output_file.hpp"
#include "system/system_reason.hpp"

namespace acctstmt {

namespace {

// How long a second writer waits for the first, and how often it asks.
constexpr int lock_attempts = 50;
constexpr useconds_t lock_pause_us = 100000;

Failed system_failure(const std::string& path, const char* what) {
    return failed(path + ": " + what + ": " + system_reason());
}

// NAME.YYYYMMDD-HHMMSS.bak beside the file, one not taken yet (nor its hidden form).
std::string backup_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const auto taken = [](const std::string& name) {
        return ::access(name.c_str(), F_OK) == 0 ||
               ::access(beside(name, "." + std::string(file_name_of(name))).c_str(), F_OK) == 0;
    };
    std::string name = path + "." + stamp + ".bak";
    for (int n = 2; taken(name); ++n) name = path + "." + stamp + "-" + std::to_string(n) + ".bak";
    return name;
}

// Why the file cannot be replaced safely by a new one under its name: a link to another
// file, or one of several names of the file (the others would keep the old data).
std::optional<std::string> not_replaceable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        const std::string to = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
        return path + " is a symbolic link to " + to +
               ": give the directory of the file itself with --dir, or put the file in place "
               "of the link";
    }
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return path + " has " + counted(st.st_nlink - 1, "other name") +
               " (hard links), which would keep the old data: copy it to a file of its own "
               "(cp -p " +
               path + " " + path + ".new && mv " + path + ".new " + path + ") and try again";
    return std::nullopt;
}

// The signals that end the program when someone asks it to stop, held back while the files
// change names: a stop then comes after the names are settled, never between.
class StopsHeldBack {
public:
    StopsHeldBack() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, s);
        ::sigprocmask(SIG_BLOCK, &stops, &was_);
    }
    ~StopsHeldBack() { ::sigprocmask(SIG_SETMASK, &was_, nullptr); }
    StopsHeldBack(const StopsHeldBack&) = delete;
    StopsHeldBack& operator=(const StopsHeldBack&) = delete;

private:
    sigset_t was_{};
};

// Gives the file at `path` the owner and mode of `like` (root may hand it back to the file's
// owner; anyone else keeps it as theirs).
void take_owner_and_mode(const std::string& path, const struct stat& like) {
    if (like.st_uid != ::geteuid() || like.st_gid != ::getegid()) {
        [[maybe_unused]] const int ignored = ::chown(path.c_str(), like.st_uid, like.st_gid);
    }
    [[maybe_unused]] const int ignored = ::chmod(path.c_str(), like.st_mode & 07777);
}

// Flushes the names in the directory of `path` to the disk.
Outcome sync_directory_of(const std::string& path) {
    const std::string dir = parent_path(path);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return system_failure(dir, "cannot open it");
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error_number = errno;
    ::close(fd);
    if (!synced) {
        errno = error_number;
        return system_failure(dir, "cannot flush it");
    }
    return {};
}

// The new file, complete under `hidden` (`.BACKUP`), takes the place of `path`, and the old one
// becomes `backup`: first the two swap names at once, then the old one is unhidden. The data
// file has one name at every moment; a kill in the instant between the two leaves the old
// file under `hidden`.
Outcome swap_in(const std::string& path, const std::string& hidden, const std::string& backup) {
    if (::renameat2(AT_FDCWD, hidden.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        if (::rename(hidden.c_str(), backup.c_str()) != 0)
            return system_failure(hidden, "the old file is kept here; cannot name it");
        return sync_directory_of(path);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return system_failure(path, "cannot put the new file in place");
    // A file system that cannot swap two names: the old file takes its second name just before
    // the new one takes its first.
    if (::link(path.c_str(), backup.c_str()) != 0)
        return system_failure(backup, "cannot keep the old file there");
    if (::rename(hidden.c_str(), path.c_str()) != 0) {
        Failed why = system_failure(path, "cannot put the new file in place");
        ::unlink(backup.c_str());
        return why;
    }
    return sync_directory_of(path);
}

// Opens `path` and takes its writers' lock, waiting a while for another writer: the descriptor,
// or -1 (errno EWOULDBLOCK while another holds it).
int locked_descriptor(const std::string& path, int flags) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        const int why = errno;
        ::close(fd);
        errno = why;
        if (why != EWOULDBLOCK && why != EINTR) return -1;
        ::usleep(lock_pause_us);
    }
    errno = EWOULDBLOCK;
    return -1;
}

}  // namespace

LinuxDataFileWriter::~LinuxDataFileWriter() {
    for (const auto& held : locks_) ::close(held.second);
}

Outcome LinuxDataFileWriter::lock(std::string_view name) {
    if (locks_.find(name) != locks_.end()) return {};
    const std::string path = files_.shown_path(name);
    const Failed busy =
        failed(path + ": another program is writing it; try again when it has finished");
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        if (const std::optional<std::string> why = not_replaceable(path)) return failed(*why);
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 && errno == ENOENT) {
            // A file that is not there yet is locked through its directory: nothing is made
            // for a write that is refused.
            const std::string dir = parent_path(path);
            const int fd = locked_descriptor(dir, O_RDONLY | O_DIRECTORY);
            if (fd < 0 && errno == EWOULDBLOCK) return busy;
            if (fd < 0) return system_failure(dir, "cannot lock it");
            if (::lstat(path.c_str(), &now) != 0 && errno == ENOENT) {
                locks_.emplace(std::string(name), fd);
                return {};
            }
            ::close(fd);  // made by the writer we waited for: its own lock from now on
            continue;
        }
        const int fd = locked_descriptor(path, O_RDWR | O_NOFOLLOW);
        if (fd < 0 && errno == EWOULDBLOCK) return busy;
        if (fd < 0 && errno == ENOENT) continue;
        if (fd < 0) return system_failure(path, "cannot open it for writing");
        // The writer before may have put a new file in place while we waited on the old one.
        struct stat held {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            locks_.emplace(std::string(name), fd);
            return {};
        }
        ::close(fd);
    }
    return busy;
}

Result<std::string> LinuxDataFileWriter::replace(std::string_view name, const FileContent& content,
                                                 bool backup) {
    const std::string path = files_.shown_path(name);
    if (const std::optional<std::string> why = not_replaceable(path)) return failed(*why);
    struct stat old {};
    const bool keep = backup && ::stat(path.c_str(), &old) == 0 && old.st_size > 0;
    // Without a backup the new file takes the name from its unnamed start; with one it is made
    // complete under the backup's hidden name first, then swapped in.
    const std::string kept = keep ? backup_name(path) : std::string();
    const std::string hidden =
        keep ? beside(kept, "." + std::string(file_name_of(kept))) : std::string();
    OutputFile file;
    Outcome done = file.open(keep ? hidden : path);
    if (done) done = content([&file](std::string_view piece) { return file.write(piece); });
    if (!done) return failed(path + ": " + done.why());
    // A stop asked for from here on comes once the names are settled.
    const StopsHeldBack held;
    if (done = file.commit(); !done) return failed(path + ": " + done.why());
    if (!keep) return kept;
    take_owner_and_mode(hidden, old);
    if (Outcome in_place = swap_in(path, hidden, kept); !in_place) {
        struct stat now {};
        // Not swapped: the new file is dropped, the old one is as it was.
        if (::lstat(hidden.c_str(), &now) == 0 && now.st_ino != old.st_ino)
            ::unlink(hidden.c_str());
        return in_place.failure();
    }
    return kept;
}

}  // namespace acctstmt
