#pragma once
// A file written from scratch that takes the place of the file of that name only when it is
// complete: until commit() the bytes go to a hidden file beside it, so an interrupted run never
// leaves half a file under the name.

#include <string>
#include <string_view>

namespace acctstmt {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // abandons a file not committed

    // Empty on success, else what went wrong. `path` must not name a directory.
    std::string open(const std::string& path);
    // Empty on success, else what went wrong; the bytes are buffered and written in large
    // blocks.
    std::string write(std::string_view bytes);
    // Writes what is buffered, flushes it to the disk and puts the file in place.
    std::string commit();
    // Removes the hidden file; the file of that name stays as it was.
    void abandon() noexcept;

    bool is_open() const { return fd_ >= 0; }

private:
    std::string flush();

    std::string path_;
    std::string temp_path_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace acctstmt
