#include "system/linux_process.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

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

// Who a user is, for people.
std::string user_name(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "uid " + std::to_string(uid);
}

// Why a program file (or the link to it) may have been put there or changed by someone other
// than the operator or root, who would then run as the operator.
std::optional<std::string> untrusted(const struct stat& st, const char* what) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me && st.st_uid != 0)
        return std::string(what) + " belongs to " + user_name(st.st_uid) + ", not to you or root";
    if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string(what) + " may be changed by its group or others (mode " + mode +
               "; chmod go-w)";
    }
    return std::nullopt;
}

}  // namespace

bool LinuxProcess::is_executable(const std::string& path) {
    refusal_.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return false;
    // The menu program runs as the operator: it must be the operator's or root's, and a link
    // to it too.
    struct stat link {};
    std::optional<std::string> why;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        why = untrusted(link, "the link");
    if (!why) why = untrusted(st, "it");
    if (!why) return true;
    refusal_ = path + " is not started: " + *why;
    return false;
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

ExecFailure LinuxProcess::exec(const std::string& path) {
    // Whatever stdio still holds would be lost with the process image.
    std::fflush(nullptr);

    // A bare name is spelled as a path in the working directory, so that neither the kernel
    // nor a script's interpreter goes looking for it along PATH.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;

    std::vector<char*> argv;
    argv.reserve(tail_.size() + 2);
    argv.push_back(file.data());
    for (std::string& arg : tail_) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    envp.reserve(environment_.size() + 1);
    for (std::string& var : environment_) envp.push_back(var.data());
    envp.push_back(nullptr);

    // The dispositions this program set aside are not the menu program's.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    ::execve(file.c_str(), argv.data(), envp.data());
    return exec_failure_from_errno(errno);
}

}  // namespace acctstmt
