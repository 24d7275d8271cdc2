#pragma once
// A change to a data file, as import and set make it: the records it adds or changes (and
// those it removes), each value added or changed checked first, what would change shown, and
// written only when asked, safely. The file itself is read a record at a time, never held.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.hpp"
#include "base/result.hpp"
#include "datatool/given_records.hpp"
#include "datatool/record_columns.hpp"
#include "datatool/record_texts.hpp"
#include "platform/data_writer.hpp"
#include "platform/files.hpp"

namespace acctstmt::datatool {

// What a change holds in memory of the records it gives before they go to a scratch file.
inline constexpr std::size_t held_changes = std::size_t{8} << 20;

// The data files: where to read them, and how to write one; where a large change keeps the
// records it gives.
struct DataFiles {
    FilePort& files;
    DataFileWriter& writer;
    MakeScratch make_scratch;
    std::size_t held_at_most = held_changes;
};

// Opens the data file a change starts from (with `lock`, the writers' lock is taken first); a
// missing file has no records. False with the message written when it cannot be read.
bool open_for_change(DataFiles data, bool lock, FileRecords& old, std::ostream& err);

struct ChangeRequest {
    const DataFileColumns& file;
    FileRecords& old;
    // What a message names for each record given: `source`:LINE (an import's rows; set names
    // the record itself).
    std::string source;
    // The records it gives: the old ones changed (counted from 0), in file order, and those
    // added at the end, in order; and the old records removed, in file order.
    GivenRecords given;
    std::vector<std::uint32_t> removed;
    bool write;
    bool backup;
    // Amounts that read otherwise than written, or that a statement stops at, are kept (each
    // said as a warning) instead of refused: an export restored as it was.
    bool as_written = false;
};

// One record of the file as the change makes it.
struct NewRecord {
    std::uint32_t place;                  // counted from 0
    std::optional<std::uint32_t> origin;  // the old record it is; none for one added
    std::string_view before;              // the old record's bytes; none for one added
    std::string_view after;
    std::uint32_t line;  // the line that gives it; 0 for a record kept as it was
};
// Answers whether to go on.
using NewRecordHandler = std::function<bool(const NewRecord&)>;

// Hands over each record of the file as it is to be, in order.
void for_each_record(ChangeRequest& change, const NewRecordHandler& each);
// Hands over only the records the change adds or changes, in the same order (their place
// left 0): the file is read only where they were.
void for_each_given(ChangeRequest& change, const NewRecordHandler& each);

// Checks what the change adds or changes (a record left as it was is never refused), shows
// what would change, and with `write` writes it and checks the files again.
ToolStatus apply_change(DataFiles data, ChangeRequest& change, std::ostream& out,
                        std::ostream& err);

}  // namespace acctstmt::datatool
