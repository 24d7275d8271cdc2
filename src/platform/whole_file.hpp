#pragma once
// A file written from scratch in blocks that takes the place of the file of its name only when
// it is committed: whoever writes one does so through this, the file itself is the system's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace acctstmt {

// What a file is: enough to tell later whether the file of a name is still that one.
struct FileMark {
    std::uint64_t size = 0;
    std::string identity;  // the file itself, whatever its name (device and inode)
    bool operator==(const FileMark&) const = default;
};

class WholeFile {
public:
    virtual ~WholeFile() = default;
    // Begins with the bytes the file of its name holds now (none when there is none): the
    // file grows by what is written, still put in place whole.
    virtual Outcome keep_what_is_there() = 0;
    virtual Outcome write(std::string_view bytes) = 0;
    // What the file will be once in place: what was written so far flushed, its size and
    // identity (which commit() keeps).
    virtual Result<FileMark> mark() = 0;
    // Puts the file in place, flushed to the disk.
    virtual Outcome commit() = 0;
    // What the file of its name is now; none when there is none.
    virtual std::optional<FileMark> in_place() const = 0;
    // Drops what was written; the file of that name stays as it was.
    virtual void abandon() noexcept = 0;
};

}  // namespace acctstmt
