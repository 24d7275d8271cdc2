#pragma once
// Files the programs make for people (printouts, PDFs), put in place whole or not at all.
//
// The bytes go to an unnamed file in the target's directory, which is given the name only when
// it is complete: a kill at any moment leaves the old file (or none) and nothing beside it. An
// existing file or link of that name is replaced, never written through, and a replaced file's
// mode and owner are kept. On a file system without unnamed files a hidden `.NAME.XXXXXX` stands
// in, removed whenever the file is abandoned. Failures say the system's reason, not the path:
// the caller names the file once.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/whole_file.hpp"

namespace acctstmt {

// `a` and `b` name the same file (device and inode, links followed); false when either is
// missing.
bool same_file(const std::string& a, const std::string& b);

// An open directory that whole files are put into.
class OutputDirectory {
public:
    OutputDirectory() = default;
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;
    ~OutputDirectory();

    // Opens `path`, making it with `create_mode` when it is missing (its parent must exist), and
    // makes sure a file can be made in it.
    Outcome open(const std::string& path, unsigned create_mode);
    // Opens `path` as it is: no directory made, nothing checked.
    Outcome open_existing(const std::string& path);
    // Puts `bytes` under `name` (no slash) in the directory, flushed to the disk.
    // On failure the old file of that name then stays as it was.
    Outcome put(std::string_view name, std::string_view bytes);
    // Flushes the directory's entries to the disk: once after many put()s.
    Outcome sync();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// One file written from scratch in blocks that takes the place of the file of that name only
// when commit() has succeeded.
class OutputFile : public WholeFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;  // abandons a file not committed

    // `path` must not name a directory.
    Outcome open(const std::string& path);
    Outcome keep_what_is_there() override;
    // The bytes are buffered and written in large blocks.
    Outcome write(std::string_view bytes) override;
    // Writes what is buffered, flushes it to the disk and puts the file in place.
    Outcome commit() override;
    // Drops what was written; the file of that name stays as it was.
    void abandon() noexcept override;

    bool is_open() const { return temp_.fd >= 0; }

    // The file being written: unnamed until it is put in place, or under a hidden name where
    // the file system has no unnamed files.
    struct TempFile {
        int fd = -1;
        std::string hidden_name;
    };

private:
    Outcome flush();

    OutputDirectory dir_;
    std::string name_;  // in dir_
    TempFile temp_;
    std::string buffer_;
};

// Writes `bytes` as the whole of `path` in the way of OutputFile.
Outcome write_whole_file(const std::string& path, std::string_view bytes);

}  // namespace acctstmt
