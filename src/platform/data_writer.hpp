#pragma once
// Writing a data file whole, for the data tool's changes: one writer at a time, the old file
// kept beside the new one, the new one in place at once or not at all.

#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace acctstmt {

// A new file's bytes, handed to `write` a piece at a time, so that it is never held whole.
using BytesWriter = std::function<Outcome(std::string_view piece)>;
using FileContent = std::function<Outcome(const BytesWriter& write)>;

class DataFileWriter {
public:
    virtual ~DataFileWriter() = default;
    // Takes the writers' lock on the data file `name` (found as the record files find it; for a
    // missing one nothing is made), waiting a few seconds for another writer to finish, and
    // holds it until the program ends. Read the file after this, not before.
    virtual Outcome lock(std::string_view name) = 0;
    // Puts what `content` writes in place of `name`, flushed to the disk, its owner and mode
    // kept; the old file is kept beside it as a backup, unless `backup` is false or it is
    // empty. The old file stays readable until the new one is in place, and a stop at any
    // moment leaves the data file with one name. The backup's path, or empty when none was
    // kept.
    virtual Result<std::string> replace(std::string_view name, const FileContent& content,
                                        bool backup) = 0;
};

}  // namespace acctstmt
