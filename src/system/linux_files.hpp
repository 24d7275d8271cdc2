#pragma once
// The file port on POSIX calls, rooted at one directory.

#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace acctstmt {

// Which call an errno came from; the same errno means different things on each.
enum class FileCall { open_existing, create, size, read };

// The one place where errno becomes a FileCondition.
FileCondition condition_from_errno(int error_number, FileCall call);

class LinuxFiles : public FilePort {
public:
    explicit LinuxFiles(std::string root = ".") : root_(std::move(root)) {}

    std::string resolve_name(std::string_view name) override;
    bool exists(std::string_view name) const override;
    FileCondition open(std::string_view name, FileAccess access, FileHandle& handle) override;
    FileCondition create_empty(std::string_view name) override;
    FileCondition size(FileHandle handle, std::uint64_t& length) override;
    FileCondition stamp(FileHandle handle, FileStamp& stamp) override;
    FileCondition read_at(FileHandle handle, std::uint64_t offset, std::span<std::uint8_t> buffer,
                          std::size_t& got) override;
    void close(FileHandle handle) override;
    FileKind kind(std::string_view name) override;
    std::string shown_path(std::string_view name) override { return path(name); }

    const std::string& root() const { return root_; }
    // The path that open() opens for `name`: resolved as it resolves it, in the root.
    std::string path(std::string_view name);

private:
    std::string path_of(std::string_view name) const;
    // ENOENT on an open: the file is missing when its directory exists, else the path is.
    FileCondition missing_or_path_missing(const std::string& path) const;

    std::string root_;
};

}  // namespace acctstmt
