#pragma once
// The process on Linux: file descriptors 0 and 1, sleeping, and starting the menu program from
// the one open file it was checked on (fexecve).

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace acctstmt {

class LinuxProcess : public ProcessPort {
public:
    // Keeps the argument tail (argv[1..]) and a copy of the environment for the exec.
    LinuxProcess(int argc, char** argv, char** envp);

    void write_stdout(std::string_view bytes) override;
    void write_stderr(std::string_view bytes) override;
    bool stdin_redirected() override;
    bool stdout_redirected() override;
    void pause_ms(int milliseconds) override;
    ~LinuxProcess() override;
    LinuxProcess(const LinuxProcess&) = delete;
    LinuxProcess& operator=(const LinuxProcess&) = delete;

    // Also refused: a link, and a file that someone other than the operator or root could
    // have put there or changed: then refusal() says why.
    ProgramCondition open_program(const std::string& path) override;
    // Why open_program last refused a file it could otherwise have started; empty when it
    // did not.
    const std::string& refusal() const { return refusal_; }
    // A script's interpreter reads it through /dev/fd/N, the open file, not by its name.
    ExecFailure exec() override;

    const std::vector<std::string>& argument_tail() const { return tail_; }

private:
    std::vector<std::string> tail_;
    std::vector<std::string> environment_;
    std::string refusal_;
    int program_fd_ = -1;
    std::string program_;  // its path as the started program's argv[0]
    bool script_ = false;  // starts with "#!"
};

// How execve's error numbers map onto the failures the hand-off tells apart.
ExecFailure exec_failure_from_errno(int error);

}  // namespace acctstmt
