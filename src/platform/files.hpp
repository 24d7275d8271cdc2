#pragma once
// The file interface the core asks of the platform. Conditions, not errno: the platform maps
// its own error codes onto these in one place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace acctstmt {

enum class FileAccess { read_write, write_only, read_only };

enum class FileCondition {
    ok,
    missing,            // the file does not exist, its directory does
    path_missing,       // a directory on the way does not exist
    access_refused,     // this access is refused (permissions, a directory of that name)
    sharing_violation,  // locked or shared away by another program
    no_room,            // the directory has no room for another entry
    not_ready,          // the drive is not ready
    media_unknown,      // the drive does not recognise the medium
    write_protected,    // the medium is write-protected
    write_fault,        // a write fault (while creating)
    device_failure,     // read fault, data error, general failure of the device
    bad_position,       // the file cannot be positioned there
    no_handle,          // no free file handle
    other,              // refused in any other way
};

using FileHandle = int;

// What tells that an open file changed: its length and when its bytes and its inode last
// changed, to the nanosecond.
struct FileStamp {
    std::uint64_t length = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// What a name stands for, seen without opening it.
enum class FileKind { missing, regular, directory, other };

class FilePort {
public:
    virtual ~FilePort() = default;

    // The name under which `name` exists in the working directory: itself if it exists,
    // else an entry differing only in letter case, else `name` unchanged.
    virtual std::string resolve_name(std::string_view name) = 0;

    // A file (or anything else) of exactly this name exists; letter case counts.
    virtual bool exists(std::string_view name) const = 0;

    // Opens `name` (resolved as above) with exactly this access; no fallback here.
    virtual FileCondition open(std::string_view name, FileAccess access, FileHandle& handle) = 0;

    // Creates `name` as an empty file and closes it again.
    virtual FileCondition create_empty(std::string_view name) = 0;

    // The file's current length in bytes.
    virtual FileCondition size(FileHandle handle, std::uint64_t& length) = 0;

    // The open file's length and times now.
    virtual FileCondition stamp(FileHandle handle, FileStamp& stamp) = 0;

    // One positioning and one read of up to buffer.size() bytes at `offset`; `got` is what
    // arrived (fewer at the end of the file). Several threads may read at once.
    virtual FileCondition read_at(FileHandle handle, std::uint64_t offset,
                                  std::span<std::uint8_t> buffer, std::size_t& got) = 0;

    virtual void close(FileHandle handle) = 0;

    // What `name` (resolved as open() resolves it) is: a FIFO or a device is `other`.
    virtual FileKind kind(std::string_view name) = 0;

    // The path open() opens for `name`, as a message shows it (with its directory).
    virtual std::string shown_path(std::string_view name) = 0;
};

}  // namespace acctstmt
