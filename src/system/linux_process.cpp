#include "system/linux_process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "system/accounts.hpp"
#include "system/text_file.hpp"

namespace acctstmt {

LinuxProcess::LinuxProcess(int argc, char** argv, char** envp) {
    for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        tail_.emplace_back(argv[i]);
    for (char** e = envp; e != nullptr && *e != nullptr; ++e) environment_.emplace_back(*e);
}

namespace {

void write_all_to(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report it
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

void LinuxProcess::write_stdout(std::string_view bytes) { write_all_to(STDOUT_FILENO, bytes); }

void LinuxProcess::write_stderr(std::string_view bytes) { write_all_to(STDERR_FILENO, bytes); }

bool LinuxProcess::stdin_redirected() { return ::isatty(STDIN_FILENO) == 0; }

bool LinuxProcess::stdout_redirected() { return ::isatty(STDOUT_FILENO) == 0; }

void LinuxProcess::pause_ms(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace {

// Why a program file may have been put there or changed by someone other than the operator
// or root, who would then run as the operator.
std::optional<std::string> untrusted(const struct stat& st) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return "it belongs to " + user_name(st.st_uid) + ", not to you or root";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "it may be changed by its group or others (mode " + mode_text(st.st_mode) +
               "; chmod go-w)";
    }
    return std::nullopt;
}

// How a failed open of the program file counts.
ProgramCondition open_condition(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return ProgramCondition::missing;
    case EMFILE:
    case ENFILE: return ProgramCondition::no_handle;
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENXIO:  // a socket of that name
        return ProgramCondition::refused;
    default: return ProgramCondition::other;
    }
}

}  // namespace

LinuxProcess::~LinuxProcess() {
    if (program_fd_ >= 0) ::close(program_fd_);
}

ProgramCondition LinuxProcess::open_program(const std::string& path) {
    refusal_.clear();
    if (program_fd_ >= 0) ::close(program_fd_);
    program_fd_ = -1;
    // Not through a link, and never waiting on a FIFO: what opens here is judged and started.
    const int fd = open_without_waiting(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            refusal_ = path +
                       " is not started: it is a symbolic link (put the program itself "
                       "there)";
        return open_condition(error);
    }
    const auto refused = [fd] {
        ::close(fd);
        return ProgramCondition::refused;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refused();
    char head[2] = {};
    ssize_t got = -1;
    do {
        got = ::pread(fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return refused();
    if (::faccessat(fd, "", X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0) return refused();
    if (const std::optional<std::string> why = untrusted(st)) {
        refusal_ = path + " is not started: " + *why;
        return refused();
    }
    program_fd_ = fd;
    // A bare name is spelled as a path in the working directory, as a shell would start it.
    program_ = path.find('/') == std::string::npos ? "./" + path : path;
    script_ = got == 2 && head[0] == '#' && head[1] == '!';
    return ProgramCondition::ok;
}

ExecFailure exec_failure_from_errno(int error) {
    switch (error) {
    case ENOEXEC:
    case ELIBBAD:
    case ELOOP:  // interpreters nested too deep: the file cannot be loaded as it stands
        return ExecFailure::bad_format;
    case E2BIG: return ExecFailure::bad_environment;
    case ENOMEM: return ExecFailure::no_memory;
    default: return ExecFailure::other;
    }
}

ExecFailure LinuxProcess::exec() {
    if (program_fd_ < 0) return ExecFailure::other;
    // Whatever stdio still holds would be lost with the process image.
    std::fflush(nullptr);

    std::vector<char*> argv;
    argv.reserve(tail_.size() + 2);
    argv.push_back(program_.data());
    for (std::string& arg : tail_) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    envp.reserve(environment_.size() + 1);
    for (std::string& var : environment_) envp.push_back(var.data());
    envp.push_back(nullptr);

    // A script's interpreter is given /dev/fd/N to read: the file must stay open for it.
    if (script_) ::fcntl(program_fd_, F_SETFD, 0);
    // The dispositions this program set aside are not the menu program's.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    ::fexecve(program_fd_, argv.data(), envp.data());
    const int error = errno;
    if (script_) ::fcntl(program_fd_, F_SETFD, FD_CLOEXEC);
    return exec_failure_from_errno(error);
}

}  // namespace acctstmt
