#pragma once
// A simulated process: standard output captured as text, redirection set by the test, pauses
// recorded, and an exec that never really starts anything. What open_program finds is what
// the simulated files hold, unless the test says otherwise.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/process.hpp"

namespace acctstmt::sim {

// What a successful exec does in a test: it does not return, so it is thrown.
struct SimulatedExec {
    std::string path;
};

class SimProcess : public ProcessPort {
public:
    SimProcess() = default;
    // Programs are looked for among these files.
    explicit SimProcess(FilePort& files) : files_(&files) {}

    void write_stdout(std::string_view bytes) override { stdout_text.append(bytes); }
    void write_stderr(std::string_view bytes) override { stderr_text.append(bytes); }
    bool stdin_redirected() override { return stdin_is_redirected; }
    bool stdout_redirected() override { return stdout_is_redirected; }
    void pause_ms(int milliseconds) override { pauses.push_back(milliseconds); }
    // A regular file of the files port is a program; a directory or anything else is refused.
    ProgramCondition open_program(const std::string& path) override;
    // Throws SimulatedExec{path} of the program opened, or returns `exec_failure` when one is
    // set.
    ExecFailure exec() override;

    // Set by the test.
    bool stdin_is_redirected = false;
    bool stdout_is_redirected = false;
    std::set<std::string> not_executable;          // paths open_program() refuses, file or not
    std::optional<ProgramCondition> open_failure;  // what every open_program() finds
    std::optional<ExecFailure> exec_failure;

    // Recorded.
    std::string stdout_text;
    std::string stderr_text;
    std::vector<int> pauses;
    std::vector<std::string> program_opens;
    std::vector<std::string> exec_paths;

private:
    FilePort* files_ = nullptr;
    std::optional<std::string> opened_;
};

}  // namespace acctstmt::sim
