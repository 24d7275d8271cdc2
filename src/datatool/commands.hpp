#pragma once
// The data tool's commands. Each reads the files with the programs' own rules and writes its
// findings or records on `out`; messages about the run itself go to `err`.

#include <iosfwd>

#include "datatool/options.hpp"
#include "platform/files.hpp"

namespace acctstmt::datatool {

inline constexpr int status_ok = 0;
inline constexpr int status_findings = 1;  // check: errors; find: no customer, or it stops
inline constexpr int status_unusable = 2;

int run_check(FilePort& files, std::ostream& out, std::ostream& err);
int run_list(FilePort& files, Command what, Format format, std::ostream& out, std::ostream& err);
int run_find(FilePort& files, const std::string& last_name,
             const std::optional<std::string>& first_name, std::ostream& out, std::ostream& err);

}  // namespace acctstmt::datatool
