/*
 * Each query and exec is recorded before it is answered, so refused and thrown ones are listed
 * too.
 */
#include "sim/sim_process.hpp"

namespace acctstmt::sim {

bool SimProcess::is_executable(const std::string& path) {
    executable_queries.push_back(path);
    return not_executable.count(path) == 0;
}

ExecFailure SimProcess::exec(const std::string& path) {
    exec_paths.push_back(path);
    if (exec_failure) return *exec_failure;
    throw SimulatedExec{path};
}

}  // namespace acctstmt::sim
