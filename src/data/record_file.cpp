/*
 * Reads fixed-length records by number, one at a time, into a single buffer that callers view
 * through buffer(). open has to come first, since measuring and reading raise a failure while no
 * file is open. Each successful read_record then replaces the whole buffer. Conditions reported by
 * the file port become numbered runtime failures through two tables, one for opening and one for
 * access, which RecordStream uses as well.
 */
#include "data/record_file.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/failure.hpp"

namespace acctstmt {

namespace {

bool refused(FileCondition c) {
    return c == FileCondition::access_refused || c == FileCondition::sharing_violation;
}

}  // namespace

// Conditions without a case of their own, such as access_refused once every access mode has been
// refused, end as path_file_access_error.
void raise_open_failure(FileCondition c, std::string_view step) {
    switch (c) {
    case FileCondition::path_missing: raise_failure(ErrorNumber::path_not_found, step);
    case FileCondition::sharing_violation:
    case FileCondition::write_protected: raise_failure(ErrorNumber::permission_denied, step);
    case FileCondition::no_room: raise_failure(ErrorNumber::too_many_files, step);
    case FileCondition::not_ready: raise_failure(ErrorNumber::disk_not_ready, step);
    case FileCondition::media_unknown: raise_failure(ErrorNumber::disk_media_error, step);
    case FileCondition::write_fault: raise_failure(ErrorNumber::device_fault, step);
    case FileCondition::device_failure: raise_failure(ErrorNumber::device_io_error, step);
    default: raise_failure(ErrorNumber::path_file_access_error, step);
    }
}

// Unlike the open table, this one turns bad_position into bad_record_number and counts write_fault
// as device_io_error.
void raise_access_failure(FileCondition c, std::string_view step) {
    switch (c) {
    case FileCondition::bad_position: raise_failure(ErrorNumber::bad_record_number, step);
    case FileCondition::sharing_violation:
    case FileCondition::write_protected: raise_failure(ErrorNumber::permission_denied, step);
    case FileCondition::not_ready: raise_failure(ErrorNumber::disk_not_ready, step);
    case FileCondition::media_unknown: raise_failure(ErrorNumber::disk_media_error, step);
    case FileCondition::write_fault:
    case FileCondition::device_failure: raise_failure(ErrorNumber::device_io_error, step);
    default: raise_failure(ErrorNumber::path_file_access_error, step);
    }
}

Number record_count_of(std::uint32_t length, int record_length) {
    // The long double quotient of a 32-bit length by a 15-bit divisor is never near enough a
    // single-precision halfway point for its own rounding to matter: the one rounding that
    // counts is the store.
    return static_cast<Number>(static_cast<long double>(length) /
                               static_cast<long double>(record_length));
}

RecordFile::~RecordFile() { close(); }

void RecordFile::open(std::string_view name, int record_length) {
    // Checked before close, so a bad length leaves a file that is already open untouched.
    if (record_length < 1 || record_length > std::numeric_limits<std::int16_t>::max())
        throw std::invalid_argument("record length must be a positive 16-bit number");
    // If a later step raises, the object stays closed, while name_ and buffer_ keep their former
    // contents.
    close();

    const std::string resolved = files_.resolve_name(name);
    FileHandle handle = -1;
    FileCondition c = files_.open(resolved, FileAccess::read_write, handle);
    if (c == FileCondition::missing) {
        const FileCondition made = files_.create_empty(resolved);
        if (made != FileCondition::ok) raise_open_failure(made, "record_file.create");
        c = files_.open(resolved, FileAccess::read_write, handle);
    }
    // Read-only is tried only when both earlier modes were refused; an attempt that fails in
    // another way ends the sequence and is raised below.
    if (refused(c)) c = files_.open(resolved, FileAccess::write_only, handle);
    if (refused(c)) c = files_.open(resolved, FileAccess::read_only, handle);
    if (c != FileCondition::ok) raise_open_failure(c, "record_file.open");

    name_ = resolved;
    handle_ = handle;
    open_ = true;
    record_length_ = record_length;
    buffer_.assign(static_cast<std::size_t>(record_length), 0);
}

std::uint32_t RecordFile::file_length() {
    if (!open_) raise_failure(ErrorNumber::path_file_access_error, "record_file.size");
    std::uint64_t length = 0;
    const FileCondition c = files_.size(handle_, length);
    // A size query names no record, so bad_position is handled before the access table would make
    // it bad_record_number.
    if (c == FileCondition::bad_position)
        raise_failure(ErrorNumber::path_file_access_error, "record_file.size");
    if (c != FileCondition::ok) raise_access_failure(c, "record_file.size");
    // A length that needs more than 32 bits cannot be taken as a record file: refuse it
    // rather than work on a wrapped-around length.
    if (length > std::numeric_limits<std::uint32_t>::max())
        raise_failure(ErrorNumber::path_file_access_error, "record_file.size");
    return static_cast<std::uint32_t>(length);
}

Number RecordFile::record_count() { return record_count_of(file_length(), record_length_); }

void RecordFile::read_record(std::int32_t n) {
    if (n < 1) raise_failure(ErrorNumber::bad_record_number, "record_file.read_number");
    if (!open_) raise_failure(ErrorNumber::path_file_access_error, "record_file.read");
    // Widened to 64 bits before multiplying, as the product can pass 32 bits; record 3 of 133
    // bytes starts at 266.
    const std::uint64_t offset =
        static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(record_length_);
    std::size_t got = 0;
    const FileCondition c = files_.read_at(handle_, offset, buffer_, got);
    if (c != FileCondition::ok) raise_access_failure(c, "record_file.read");
    got = std::min(got, buffer_.size());
    // A short read must not leave the previous record's bytes behind: with 70 of 133 bytes read,
    // bytes 70 to 132 become 0.
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), 0);
}

void RecordFile::read_record(Number n) {
    // Rounded to nearest, ties to even (the default rounding mode).
    const float whole = std::nearbyint(n);
    // The negated test also catches NaN, and 2^31 is excluded because it does not fit the integer.
    // 2.5 becomes 2; 0.4 becomes 0, which the integer overload refuses.
    if (!(whole >= -2147483648.0f && whole < 2147483648.0f))
        raise_failure(ErrorNumber::overflow, "record_file.record_number");
    read_record(static_cast<std::int32_t>(whole));
}

void RecordFile::close() {
    if (!open_) return;
    files_.close(handle_);
    handle_ = -1;
    open_ = false;
}

bool prefix_match(std::string_view field, std::string_view typed) {
    // A typed text of three characters is compared with the field's first three, letter case
    // included; an empty one matches any field.
    return field.substr(0, std::min(typed.size(), field.size())) == typed;
}

}  // namespace acctstmt
