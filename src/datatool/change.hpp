#pragma once
// A change to a data file, as import and set make it: the records as they are to be, each
// value added or changed checked first, what would change shown, and written only when asked,
// safely.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/exit_status.hpp"
#include "datatool/record_columns.hpp"
#include "platform/data_writer.hpp"
#include "platform/files.hpp"

namespace acctstmt::datatool {

struct ChangeRequest {
    const DataFileColumns& file;
    std::string old_bytes;  // the file as it is
    std::string new_bytes;  // as it is to be: whole records, the last one maybe short
    // What a message names for each new record: `source`:LINE, LINE from `lines` (an import's
    // rows; set names the record itself).
    std::string source;
    std::vector<std::uint32_t> lines;
    // For each new record, the old one it is (counted from 0); none for one added. An old
    // record no new one is has been removed.
    std::vector<std::optional<std::uint32_t>> origins;
    bool write;
    bool backup;
};

// Each record the old one of the same place: a change that adds at the end only.
std::vector<std::optional<std::uint32_t>> same_places(std::size_t old_count, std::size_t new_count);

// The data files: where to read them, and how to write one.
struct DataFiles {
    FilePort& files;
    DataFileWriter& writer;
};

// Checks what the change adds or changes (a record left as it was is never refused), shows
// what would change, and with `write` writes it and checks the files again.
ToolStatus apply_change(DataFiles data, const ChangeRequest& change, std::ostream& out,
                        std::ostream& err);

// How many records `bytes` hold, a short last one counted.
std::size_t record_count(std::string_view bytes, std::size_t length);

// The file's bytes as they are now: empty when it is missing; false with the message written
// when it cannot be read. With `lock`, the writers' lock is taken first.
bool read_for_change(DataFiles data, const DataFileColumns& file, bool lock, std::string& bytes,
                     std::ostream& err);

}  // namespace acctstmt::datatool
