#pragma once
// A simulated process: standard output captured as text, redirection set by the test, pauses
// recorded, and an exec that never really starts anything.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace acctstmt::sim {

// What a successful exec does in a test: it does not return, so it is thrown.
struct SimulatedExec {
    std::string path;
};

class SimProcess : public ProcessPort {
public:
    void write_stdout(std::string_view bytes) override { stdout_text.append(bytes); }
    void write_stderr(std::string_view bytes) override { stderr_text.append(bytes); }
    bool stdin_redirected() override { return stdin_is_redirected; }
    bool stdout_redirected() override { return stdout_is_redirected; }
    void pause_ms(int milliseconds) override { pauses.push_back(milliseconds); }
    bool is_executable(const std::string& path) override;
    // Throws SimulatedExec{path}, or returns `exec_failure` when one is set.
    ExecFailure exec(const std::string& path) override;

    // Set by the test.
    bool stdin_is_redirected = false;
    bool stdout_is_redirected = false;
    std::set<std::string> not_executable;  // paths is_executable() refuses; all others pass
    std::optional<ExecFailure> exec_failure;

    // Recorded.
    std::string stdout_text;
    std::string stderr_text;
    std::vector<int> pauses;
    std::vector<std::string> executable_queries;
    std::vector<std::string> exec_paths;
};

}  // namespace acctstmt::sim
