#pragma once
// Fixed-length record files without header, read by 1-based record number.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number.hpp"
#include "platform/files.hpp"

namespace acctstmt {

class RecordFile {
public:
    explicit RecordFile(FilePort& files) : files_(files) {}
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // open_record_file: read-write, else write-only, else read-only; a missing file is
    // created empty first. The buffer starts as `record_length` zero bytes.
    void open(std::string_view name, int record_length);

    std::uint32_t file_length();
    // file_length / L, rounded once to single precision; not truncated.
    Number record_count();
    // One positioning and one read of L bytes; zero fill past the end.
    void read_record(std::int32_t n);
    // The counter a caller holds as a Number, rounded to nearest, ties to even.
    void read_record(Number n);
    // Closing a file that is not open does nothing.
    void close();

    bool is_open() const { return open_; }
    // The name the file was found or created under (after the letter-case lookup).
    const std::string& name() const { return name_; }
    int record_length() const { return record_length_; }
    std::span<const std::uint8_t> buffer() const { return buffer_; }

private:
    FilePort& files_;
    std::string name_;
    FileHandle handle_ = -1;
    bool open_ = false;
    int record_length_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// The record count of a file of `length` bytes: the length over the record length, rounded once
// to single precision and not cut to a whole number.
Number record_count_of(std::uint32_t length, int record_length);

// What an open or a create of a record file ends with, when it does not succeed.
[[noreturn]] void raise_open_failure(FileCondition c, std::string_view step);
// What a size query or a read ends with, when it does not succeed.
[[noreturn]] void raise_access_failure(FileCondition c, std::string_view step);

// The field starts with the typed text (a typed text longer than the field never matches).
bool prefix_match(std::string_view field, std::string_view typed);

}  // namespace acctstmt
