#pragma once
// A file written from scratch in blocks that takes the place of the file of its name only when
// it is committed: whoever writes one does so through this, the file itself is the system's.

#include <string_view>

#include "base/result.hpp"

namespace acctstmt {

class WholeFile {
public:
    virtual ~WholeFile() = default;
    // Begins with the bytes the file of its name holds now (none when there is none): the
    // file grows by what is written, still put in place whole.
    virtual Outcome keep_what_is_there() = 0;
    virtual Outcome write(std::string_view bytes) = 0;
    // Puts the file in place, flushed to the disk.
    virtual Outcome commit() = 0;
    // Drops what was written; the file of that name stays as it was.
    virtual void abandon() noexcept = 0;
};

}  // namespace acctstmt
