#pragma once
// The process on Linux: file descriptors 0 and 1, sleeping, and execve.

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
    // Also false for a file that someone other than the operator or root could have put
    // there or changed: then refusal() says why.
    bool is_executable(const std::string& path) override;
    // Why is_executable last refused a file it could have started; empty when it did not.
    const std::string& refusal() const { return refusal_; }
    ExecFailure exec(const std::string& path) override;

    const std::vector<std::string>& argument_tail() const { return tail_; }

private:
    std::vector<std::string> tail_;
    std::vector<std::string> environment_;
    std::string refusal_;
};

// How execve's error numbers map onto the failures the hand-off tells apart.
ExecFailure exec_failure_from_errno(int error);

}  // namespace acctstmt
