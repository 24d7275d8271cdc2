#pragma once
// The data tool's commands. Each reads the files with the programs' own rules and writes its
// findings or records on `out`; messages about the run itself go to `err`.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/exit_status.hpp"
#include "datatool/options.hpp"
#include "platform/files.hpp"
#include "rows/row_reader.hpp"

namespace acctstmt::datatool {

// Each says how it ended: findings are errors that check found, or that find found no
// customer or a statement that stops.
ToolStatus run_check(FilePort& files, std::ostream& out, std::ostream& err);
ToolStatus run_list(FilePort& files, Command what, Format format, std::ostream& out,
                    std::ostream& err);
// export customers|transactions: every byte of every record, CSV or JSON lines.
ToolStatus run_export(FilePort& files, Command what, Format format, std::ostream& out,
                      std::ostream& err);
// What import and set do with the change.
struct ChangeOptions {
    bool write;               // write it (else only show it)
    bool backup;              // keep the old file beside the new one
    bool remove = false;      // import: remove the records the input does not name
    bool as_written = false;  // keep amounts that would be refused, each said as a warning
};
struct DataFiles;

// import customers|transactions: the file as `input` (CSV or JSON lines, read from `path`)
// gives it.
ToolStatus run_import(DataFiles data, Command what, const std::string& path,
                      const TextPieces& input, ChangeOptions options, std::ostream& out,
                      std::ostream& err);
// set names.dat|master.DAT RECORD FIELD VALUE.
ToolStatus run_set(DataFiles data, const std::string& file_name, std::uint32_t record,
                   const std::string& field, const std::string& value, ChangeOptions options,
                   std::ostream& out, std::ostream& err);
ToolStatus run_find(FilePort& files, const std::string& last_name,
                    const std::optional<std::string>& first_name, std::ostream& out,
                    std::ostream& err);

}  // namespace acctstmt::datatool
