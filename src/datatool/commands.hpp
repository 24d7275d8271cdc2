#pragma once
// The data tool's commands. Each reads the files with the programs' own rules and writes its
// findings or records on `out`; messages about the run itself go to `err`.

#include <iosfwd>

#include "base/exit_status.hpp"
#include "datatool/options.hpp"
#include "platform/files.hpp"

namespace acctstmt::datatool {

// Each says how it ended: findings are errors that check found, or that find found no
// customer or a statement that stops.
ToolStatus run_check(FilePort& files, std::ostream& out, std::ostream& err);
ToolStatus run_list(FilePort& files, Command what, Format format, std::ostream& out,
                    std::ostream& err);
ToolStatus run_find(FilePort& files, const std::string& last_name,
                    const std::optional<std::string>& first_name, std::ostream& out,
                    std::ostream& err);

}  // namespace acctstmt::datatool
