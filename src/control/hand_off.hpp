#pragma once

#include <string_view>

namespace acctstmt {

struct Session;

// Starts the menu program in place of this one. Raises a run-time failure while the program
// is still whole (53, 64, 67, 75); afterwards never returns: exec, or ProgramEnd with
// exec_out_of_memory or exec_failed, or with ended when the process is asked to end on the way.
[[noreturn]] void hand_off(Session& session, std::string_view program_name);

}  // namespace acctstmt
