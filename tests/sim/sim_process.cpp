/*
 * A program is opened first and then executed; exec returns only a set failure, and otherwise
 * throws SimulatedExec with the opened path.
 */
#include "sim/sim_process.hpp"

namespace acctstmt::sim {

ProgramCondition SimProcess::open_program(const std::string& path) {
    program_opens.push_back(path);
    // Forgotten before the checks, so a failed open leaves no earlier path for exec.
    opened_.reset();
    if (open_failure) return *open_failure;
    // Comes before the look at the file, so a path listed here is refused even when it is missing.
    if (not_executable.count(path) != 0) return ProgramCondition::refused;
    if (files_ != nullptr) {
        switch (files_->kind(path)) {
        case FileKind::missing: return ProgramCondition::missing;
        case FileKind::regular: break;
        case FileKind::directory:
        case FileKind::other: return ProgramCondition::refused;
        }
    }
    opened_ = path;
    return ProgramCondition::ok;
}

ExecFailure SimProcess::exec() {
    const std::string path = opened_.value_or("");
    exec_paths.push_back(path);
    if (exec_failure) return *exec_failure;
    throw SimulatedExec{path};
}

}  // namespace acctstmt::sim
