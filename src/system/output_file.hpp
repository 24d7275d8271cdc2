#pragma once
// Files the programs make for people (printouts, PDFs), put in place whole or not at all.
//
// The bytes go to an unnamed file in the target's directory, which is given the name only when
// it is complete: a kill at any moment leaves the old file (or none) and nothing beside it. An
// existing file or link of that name is replaced, never written through, and a replaced file's
// mode and owner are kept (by another operator: its group, else the data's). On a file system
// without unnamed files a hidden `.NAME.XXXXXX` stands in, removed whenever the file is abandoned.
// Failures say the system's reason, not the path: the caller names the file once.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/whole_file.hpp"

namespace acctstmt {

// `a` and `b` name the same file (device and inode, links followed); false when either is
// missing.
bool same_file(const std::string& a, const std::string& b);

// How private what the programs make is: as the shop's data file, never wider. Statements
// are customers' finances.
struct Privacy {
    unsigned file_mode = 0600;  // the permission bits of a file made
    long group = -1;            // the group it is given; -1: the maker's own
    // A directory's bits: the file's, with search where read is.
    unsigned directory_mode() const;
};

// The privacy of what is made beside `data_file`: its group, and its owner's and group's read
// and write bits (never others'); the maker's alone when it cannot be read.
Privacy privacy_like(const std::string& data_file);
// The same where `data_file` is there; else what the umask gives (a file made away from a
// shop's data).
Privacy privacy_beside(const std::string& data_file);
// A file just made by open(2) given that privacy.
void make_new_file_private(int fd, const Privacy& privacy);

// An open directory that whole files are put into.
class OutputDirectory {
public:
    OutputDirectory() = default;
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;
    ~OutputDirectory();

    // Opens `path`, making it and any missing parents as private as `privacy` says (and
    // set-group-ID for the data's group), and makes sure a file can be made in it; the files
    // put there are as private. An existing
    // directory that others, or a group other than the data's, may read or write is refused.
    Outcome open(const std::string& path, const Privacy& privacy);
    // Opens `path` as it is: no directory made, nothing checked.
    Outcome open_existing(const std::string& path);
    // Puts `bytes` under `name` (no slash) in the directory, flushed to the disk.
    // On failure the old file of that name then stays as it was.
    Outcome put(std::string_view name, std::string_view bytes);

    // The same in two steps: the bytes written and flushed under no name (on any thread, many
    // at once), and later put in place under the name (in the order the caller wants). Dropped
    // before it is placed, the file is gone.
    class Unplaced;
    Result<std::shared_ptr<Unplaced>> write_unplaced(std::string_view name,
                                                     std::string_view bytes) const;
    Outcome place(Unplaced& file, std::string_view name);
    // Flushes the directory's entries to the disk: once after many put()s.
    Outcome sync();
    // The files made here carry `mark` in their hidden names until they take their own.
    void set_mark(std::string mark) { mark_ = std::move(mark); }
    // Removes the hidden files with `mark` that a kill left before they took their names: how
    // many. Nothing else is touched.
    Result<std::size_t> remove_marked(std::string_view mark);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    Privacy privacy_;
    std::string mark_;
};

class OutputDirectory::Unplaced {
public:
    Unplaced(int dir_fd, int fd, std::string hidden_name)
        : dir_fd_(dir_fd), fd_(fd), hidden_name_(std::move(hidden_name)) {}
    Unplaced(const Unplaced&) = delete;
    Unplaced& operator=(const Unplaced&) = delete;
    ~Unplaced();

private:
    friend class OutputDirectory;
    int dir_fd_;
    int fd_;                   // -1 once placed
    std::string hidden_name_;  // where there are no unnamed files
};

// One file written from scratch in blocks that takes the place of the file of that name only
// when commit() has succeeded.
class OutputFile : public WholeFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;  // abandons a file not committed

    // `path` must not name a directory. A file made anew is as private as `privacy` says (a
    // replaced one keeps its mode and owner, or at least its group or the data's).
    Outcome open(const std::string& path, const Privacy& privacy = Privacy{0666, -1});
    Outcome keep_what_is_there() override;
    // The bytes are buffered and written in large blocks.
    Outcome write(std::string_view bytes) override;
    Result<FileMark> mark() override;
    // Writes what is buffered, flushes it to the disk and puts the file in place.
    Outcome commit() override;
    std::optional<FileMark> in_place() const override;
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
Outcome write_whole_file(const std::string& path, std::string_view bytes,
                         const Privacy& privacy = Privacy{0666, -1});

}  // namespace acctstmt
