#pragma once
// A record file read from the first record to the last in large blocks, for the programs
// that are not bound to one positioned read per record. It is opened read-only and never
// created: those programs leave the data files exactly as they are.

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/number.hpp"
#include "base/result.hpp"
#include "platform/files.hpp"

namespace acctstmt {

// A data file found changed since it was opened: a read came back with fewer bytes than the
// file held there then, or its length or times are no longer what they were.
class DataChanged : public std::exception {
public:
    DataChanged(std::string file, std::uint32_t record);
    const std::string& file() const { return file_; }
    // The first record no longer there whole; 0 when the file's length or times changed.
    std::uint32_t record() const { return record_; }
    // What changed and since when, after "FILE changed while ...: " ("the run began").
    std::string since(std::string_view began) const;
    // "names.dat changed while it was read: ..."
    const char* what() const noexcept override { return said_.c_str(); }

private:
    std::string file_;
    std::uint32_t record_;
    std::string said_;
};

class RecordStream {
public:
    RecordStream(FilePort& files, int record_length);
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;
    ~RecordStream();

    // Opens the file (found as the record files find it, letter case aside) for reading.
    // `missing` when there is none; any other failure raises as a record file's open does.
    FileCondition open(std::string_view name);
    // The same, for a program that stops when it cannot read the file: when it cannot, the
    // path and why ("data/NAMES.DAT: Permission denied"). Only a regular file opens.
    Outcome open_or_why(std::string_view name);
    // The same, the message written to `err` as "PROGRAM: why": false when it cannot be read.
    bool open_or_say(std::string_view name, std::string_view program, std::ostream& err);
    bool is_open() const { return handle_ >= 0; }
    const std::string& name() const { return name_; }

    std::uint32_t length() const { return length_; }
    // The bytes of one record.
    int record_length() const { return length_of_record_; }
    // The record count, as the console program takes it.
    Number count() const { return count_; }
    // The records the programs read: 1 up to the count, the last zero-filled when the count
    // rounded up past a trailing piece.
    std::uint32_t records() const { return records_; }
    // Bytes past the last whole record that no program reads as a record (the count may
    // still reach into them).
    std::uint32_t trailing_bytes() const {
        return length_ % static_cast<std::uint32_t>(length_of_record_);
    }

    // Back to record 1.
    void rewind();
    // The next record, or an empty span after the last; number() is its record number. A
    // read failure raises as a record file's read does.
    std::span<const std::uint8_t> next();
    std::uint32_t number() const { return number_; }

    // Record n (1-based) on its own, zero-filled past the end of the file; false when the
    // file holds fewer of its bytes than it did when it was opened (cut short since).
    bool read(std::uint32_t n, std::span<std::uint8_t> into) const;

    // The same, for records asked in rising order: from a block of the records after it, read
    // with it (what changes in the file after the block was read is not seen).
    bool read_ahead(std::uint32_t n, std::span<std::uint8_t> into);

    // Records from `first` on, as many as `into` holds whole and the file has, as next() gives
    // them (the last zero-filled past a trailing piece): how many. For several threads at once.
    // Fewer bytes than the file held there when it was opened throw DataChanged, as next() does.
    std::uint32_t read_records(std::uint32_t first, std::span<std::uint8_t> into) const;

    // Every byte of the file, a trailing piece included. A read failure raises as next() does;
    // a file cut short since it was opened throws DataChanged.
    std::string whole();
    // The file's bytes from `offset` into `into`, as many as it held when it was opened: how
    // many. A read failure raises as next() does, fewer bytes throw DataChanged.
    std::size_t read_bytes(std::uint64_t offset, std::span<std::uint8_t> into);

    // Throws DataChanged when the file's length or times are no longer those it had when it
    // was opened (rewritten in place, even with the same bytes); after the last read, a walk
    // that read every byte whole knows it read one file. A failing query raises as next() does.
    void verify_unchanged() const;

private:
    // Resolves the name as the record files do and opens it for reading.
    FileCondition open_read_only(std::string_view name, FileHandle& handle);
    // Takes the open handle: its length, the count, the block.
    void take(FileHandle handle);
    void fill_block();
    // Where record `n` begins.
    std::uint64_t offset_of(std::uint32_t n) const;
    // `into` from `offset`, zero-filled past what the file holds: how many bytes it held. A read
    // failure raises as a record file's read does.
    std::size_t read_zero_filled(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // The bytes from `offset` into `into`, read until the end of the file: how many.
    std::size_t read_up_to(std::uint64_t offset, std::span<std::uint8_t> into);
    // Whether `got` bytes of `size` at `offset` are all the file held there when it was opened.
    bool still_there(std::uint64_t offset, std::size_t got, std::size_t size) const;
    // Throws DataChanged at the first record of what `got` bytes of `size` at `offset` lack,
    // unless they are all the file held there.
    void expect_there(std::uint64_t offset, std::size_t got, std::size_t size) const;

    FilePort& files_;
    int length_of_record_;
    std::string name_;
    FileHandle handle_ = -1;
    std::uint32_t length_ = 0;
    FileStamp opened_;  // the file's length and times when it was opened
    Number count_ = 0;
    std::uint32_t records_ = 0;
    std::vector<std::uint8_t> block_;  // whole records from block_first_ on
    std::uint32_t block_first_ = 1;    // record number of the block's first record
    std::uint32_t block_records_ = 0;  // records in the block
    std::uint32_t number_ = 0;         // the record next() returned last
    std::vector<std::uint8_t> ahead_;  // read_ahead's block: the file's bytes from ahead_first_
    std::uint32_t ahead_first_ = 0;    // its first record; 0: none read
};

}  // namespace acctstmt
