#include "system/linux_data_writer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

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

// NAME.YYYYMMDD-HHMMSS.bak beside the file, one not taken yet.
std::string backup_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = path + "." + stamp + ".bak";
    for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n)
        name = path + "." + stamp + "-" + std::to_string(n) + ".bak";
    return name;
}

// The old file kept under `backup`: a second name for it where the file system allows, else a
// copy, a block at a time.
Outcome keep_backup(const std::string& path, const std::string& backup) {
    if (::link(path.c_str(), backup.c_str()) == 0) return {};
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return system_failure(path, "cannot read it for the backup");
    OutputFile copy;
    Outcome done = copy.open(backup);
    char block[1 << 16];
    ssize_t n = 0;
    while (done && (n = ::read(in, block, sizeof block)) > 0)
        done = copy.write(std::string_view(block, static_cast<std::size_t>(n)));
    const bool read_all = n == 0;
    ::close(in);
    if (done && !read_all) {
        copy.abandon();
        return system_failure(path, "cannot read it for the backup");
    }
    if (done) done = copy.commit();
    if (!done) return failed(backup + ": " + done.why());
    return {};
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
               "(cp " +
               path + " " + path + ".new && mv " + path + ".new " + path + ") and try again";
    return std::nullopt;
}

}  // namespace

LinuxDataFileWriter::~LinuxDataFileWriter() {
    for (const auto& held : locks_) ::close(held.second);
}

Outcome LinuxDataFileWriter::lock(std::string_view name) {
    if (locks_.find(name) != locks_.end()) return {};
    const std::string path = files_.shown_path(name);
    if (const std::optional<std::string> why = not_replaceable(path)) return failed(*why);
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return system_failure(path, "cannot open it for writing");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why != EWOULDBLOCK && why != EINTR) {
                errno = why;
                return system_failure(path, "cannot lock it");
            }
            ::usleep(lock_pause_us);
            continue;
        }
        // The writer before may have put a new file in place while we waited on the old one.
        struct stat held {};
        struct stat now {};
        if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 &&
            held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
            locks_.emplace(std::string(name), fd);
            return {};
        }
        ::close(fd);
    }
    return failed(path + ": another program is writing it; try again when it has finished");
}

Result<std::string> LinuxDataFileWriter::replace(std::string_view name, const FileContent& content,
                                                 bool backup) {
    const std::string path = files_.shown_path(name);
    if (const std::optional<std::string> why = not_replaceable(path)) return failed(*why);
    std::string kept;
    struct stat old {};
    if (backup && ::stat(path.c_str(), &old) == 0 && old.st_size > 0) {
        kept = backup_name(path);
        if (const Outcome made = keep_backup(path, kept); !made) return failed(made.why());
    }
    OutputFile file;
    Outcome done = file.open(path);
    if (done) done = content([&file](std::string_view piece) { return file.write(piece); });
    if (done) done = file.commit();
    if (!done) {
        // The file is as it was: a backup left behind would be a second name of it.
        if (!kept.empty()) ::unlink(kept.c_str());
        return failed(path + ": " + done.why());
    }
    return kept;
}

}  // namespace acctstmt
