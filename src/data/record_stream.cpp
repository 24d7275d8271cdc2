/*
 * Reads fixed-length records through a read-only handle, in order, by number or as plain bytes,
 * and notices when the file changes meanwhile. Both ways of opening end in take(), which fixes the
 * stamp, length and record count that later reads are judged against, so one of them must succeed
 * first. next() walks a large block, read_ahead() keeps a smaller one of its own, and the const
 * reads fill the caller's buffer without touching either. Bytes that were there at opening but no
 * longer arrive end in DataChanged or a false result, while a refused read raises.
 */
#include "data/record_stream.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "base/failure.hpp"
#include "data/record_file.hpp"

namespace acctstmt {

namespace {

// About a megabyte a read: large enough that the system calls vanish against the copying.
constexpr std::size_t block_bytes = 1 << 20;

}  // namespace

// said_ is built from file_ and, through since(), from record_, so both must be declared ahead of
// it in the class.
DataChanged::DataChanged(std::string file, std::uint32_t record)
    : file_(std::move(file)),
      record_(record),
      said_(file_ + " changed while it was read: " + since("it was opened")) {}

// Record 0 stands for the file as a whole, as verify_unchanged throws it; real record numbers
// start at 1.
std::string DataChanged::since(std::string_view began) const {
    if (record_ == 0)
        return "its length or times are no longer what they were when " + std::string(began);
    return "record " + std::to_string(record_) + " no longer holds all the bytes it held when " +
           std::string(began);
}

RecordStream::RecordStream(FilePort& files, int record_length)
    : files_(files), length_of_record_(record_length) {}

RecordStream::~RecordStream() {
    if (handle_ >= 0) files_.close(handle_);
}

FileCondition RecordStream::open_read_only(std::string_view name, FileHandle& handle) {
    name_ = files_.resolve_name(name);
    return files_.open(name_, FileAccess::read_only, handle);
}

// Only a missing file comes back as a value; any other refusal, a missing path included, raises.
FileCondition RecordStream::open(std::string_view name) {
    FileHandle handle = -1;
    const FileCondition c = open_read_only(name, handle);
    if (c == FileCondition::missing) return c;
    if (c != FileCondition::ok) raise_open_failure(c, "record_stream.open");
    take(handle);
    return FileCondition::ok;
}

// The handle is stored before anything can raise, so the destructor closes it even when sizing
// fails.
void RecordStream::take(FileHandle handle) {
    handle_ = handle;
    const FileCondition sized = files_.stamp(handle_, opened_);
    if (sized != FileCondition::ok) raise_access_failure(sized, "record_stream.size");
    // As the record files do: a length beyond 32 bits is no record file.
    if (opened_.length > std::numeric_limits<std::uint32_t>::max())
        raise_failure(ErrorNumber::path_file_access_error, "record_stream.size");
    length_ = static_cast<std::uint32_t>(opened_.length);
    count_ = record_count_of(length_, length_of_record_);
    // With 132-byte records, 1000 bytes give 7.58 and so 7 records. From 2^23 on, single precision
    // holds no fractions: 1107296519 bytes are 8388609 records and 131 bytes, the count rounds to
    // 8388610, and the last record is one byte short.
    records_ = count_ < 1 ? 0 : static_cast<std::uint32_t>(std::floor(static_cast<double>(count_)));
    const std::size_t per_block =
        std::max<std::size_t>(1, block_bytes / static_cast<std::size_t>(length_of_record_));
    block_.resize(per_block * static_cast<std::size_t>(length_of_record_));
    rewind();
}

namespace {

// What the system would say of a refused open (texts kept whole in the program, not built up
// piece by piece).
std::string_view reason(FileCondition c) {
    switch (c) {
    case FileCondition::missing:
    case FileCondition::path_missing: return "No such file or directory";
    case FileCondition::access_refused: return "Permission denied";
    case FileCondition::sharing_violation: return "locked by another program";
    case FileCondition::no_handle: return "Too many open files";
    case FileCondition::not_ready: return "No medium found";
    case FileCondition::device_failure: return "Input/output error";
    default: return "cannot be opened";
    }
}

}  // namespace

Outcome RecordStream::open_or_why(std::string_view name) {
    const std::string shown = files_.shown_path(name);
    // A FIFO would wait for a writer, a device would be read for ever: only files are data.
    switch (files_.kind(name)) {
    case FileKind::directory: return failed(shown + ": Is a directory");
    case FileKind::other: return failed(shown + ": not a regular file");
    // A missing file goes on to the open, whose condition supplies the text.
    case FileKind::missing:
    case FileKind::regular: break;
    }
    FileHandle handle = -1;
    const FileCondition c = open_read_only(name, handle);
    if (c != FileCondition::ok) return failed(shown + ": " + std::string(reason(c)));
    try {
        take(handle);
    } catch (const RuntimeFailure& f) {
        return failed(shown + ": " + std::string(failure_message(f.number())));
    }
    return {};
}

bool RecordStream::open_or_say(std::string_view name, std::string_view program, std::ostream& err) {
    const Outcome opened = open_or_why(name);
    if (!opened) err << program << ": " << opened.why() << '\n';
    return opened.ok();
}

// An empty block ending at record 1 makes the following next() fill it from the start of the file.
void RecordStream::rewind() {
    block_first_ = 1;
    block_records_ = 0;
    number_ = 0;
}

void RecordStream::fill_block() {
    const auto per_block = static_cast<std::uint32_t>(block_.size() / length_of_record_);
    block_first_ = number_ + 1;
    block_records_ = std::min(per_block, records_ - number_);
    const std::size_t want = static_cast<std::size_t>(block_records_) * length_of_record_;
    // Only the last record can be short: the count rounded up past a trailing piece.
    const std::uint64_t offset = offset_of(block_first_);
    expect_there(offset, read_zero_filled(offset, {block_.data(), want}), want);
}

// The span looks into block_, so it holds only until a later call refills the block; an empty span
// marks the end.
std::span<const std::uint8_t> RecordStream::next() {
    if (number_ >= records_) return {};
    // With 132-byte records a block holds 7943: after record 7943, 7944 >= 1 + 7943 and the block
    // is refilled from 7944.
    if (number_ + 1 >= block_first_ + block_records_) fill_block();
    ++number_;
    const std::size_t at = static_cast<std::size_t>(number_ - block_first_) * length_of_record_;
    return {block_.data() + at, static_cast<std::size_t>(length_of_record_)};
}

// Record numbers start at 1, so record 3 of 132 bytes stands at 264; an n of 0 would wrap round.
std::uint64_t RecordStream::offset_of(std::uint32_t n) const {
    return static_cast<std::uint64_t>(n - 1) * static_cast<std::uint64_t>(length_of_record_);
}

// The zero fill keeps an earlier record's bytes out of a reused buffer; the returned count still
// tells how many bytes were real.
std::size_t RecordStream::read_zero_filled(std::uint64_t offset,
                                           std::span<std::uint8_t> into) const {
    std::size_t got = 0;
    const FileCondition c = files_.read_at(handle_, offset, into, got);
    if (c != FileCondition::ok) raise_access_failure(c, "record_stream.read");
    got = std::min(got, into.size());
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), 0);
    return got;
}

// Measured against the length at opening, so a short last record passes: of 1000 bytes, 76 remain
// at offset 924, and a 132-byte read there needs only those 76.
bool RecordStream::still_there(std::uint64_t offset, std::size_t got, std::size_t size) const {
    const std::uint64_t there = offset < length_ ? length_ - offset : 0;
    return got >= std::min<std::uint64_t>(there, size);
}

void RecordStream::expect_there(std::uint64_t offset, std::size_t got, std::size_t size) const {
    if (still_there(offset, got, size)) return;
    const auto length = static_cast<std::uint64_t>(length_of_record_);
    // The first byte that failed to arrive names the record: offset 264 with 200 bytes got is byte
    // 464, and 464 / 132 + 1 is record 4.
    throw DataChanged(name_, static_cast<std::uint32_t>((offset + got) / length + 1));
}

// Catches what the byte counts cannot show, such as a file rewritten at the same length with new
// times.
void RecordStream::verify_unchanged() const {
    if (handle_ < 0) return;
    FileStamp now;
    const FileCondition c = files_.stamp(handle_, now);
    if (c != FileCondition::ok) raise_access_failure(c, "record_stream.size");
    if (now != opened_) throw DataChanged(name_, 0);
}

// Unlike read_records, a shrunken file gives false here and not DataChanged; a refused read still
// raises.
bool RecordStream::read(std::uint32_t n, std::span<std::uint8_t> into) const {
    const std::uint64_t offset = offset_of(n);
    return still_there(offset, read_zero_filled(offset, into), into.size());
}

// Changes nothing in the stream, which the concurrent calls from work_on_pieces rely on. Bytes of
// `into` beyond the returned records are left as they were.
std::uint32_t RecordStream::read_records(std::uint32_t first, std::span<std::uint8_t> into) const {
    if (first == 0 || first > records_) return 0;
    const auto length = static_cast<std::size_t>(length_of_record_);
    const auto count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(into.size() / length, std::uint64_t{records_} - first + 1));
    // Only the last record can be short: the count rounded up past a trailing piece.
    const std::uint64_t offset = offset_of(first);
    expect_there(offset, read_zero_filled(offset, into.first(count * length)), count * length);
    return count;
}

// Suited to rising record numbers: an n before the block discards it and reads anew. `into` must
// be one record long, since its size sets the block's stride.
bool RecordStream::read_ahead(std::uint32_t n, std::span<std::uint8_t> into) {
    constexpr std::size_t ahead_bytes = std::size_t{64} << 10;
    const std::uint64_t offset = offset_of(n);
    const auto start = [&] { return offset_of(ahead_first_); };
    // A record the block does not hold whole is read with the block after it.
    if (ahead_first_ == 0 || n < ahead_first_ || offset + into.size() > start() + ahead_.size()) {
        const std::size_t want = std::max<std::size_t>(ahead_bytes / into.size(), 1) * into.size();
        ahead_.resize(want);
        // Cut to the bytes that arrived, so that the test above sees a short block as not holding
        // the record.
        ahead_.resize(read_up_to(offset, ahead_));
        ahead_first_ = n;
    }
    const std::uint64_t at = offset - start();
    const std::size_t got =
        at < ahead_.size() ? std::min<std::size_t>(ahead_.size() - at, into.size()) : 0;
    if (got > 0) std::copy_n(ahead_.begin() + static_cast<std::ptrdiff_t>(at), got, into.begin());
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(got), into.end(), 0);
    return still_there(offset, got, into.size());
}

std::string RecordStream::whole() {
    std::string bytes(length_, '\0');
    read_bytes(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()});
    return bytes;
}

// Asks only for bytes the file had at opening, so later growth goes unseen; the rest of `into` is
// not zeroed.
std::size_t RecordStream::read_bytes(std::uint64_t offset, std::span<std::uint8_t> into) {
    const std::uint64_t there = offset < length_ ? length_ - offset : 0;
    const std::span<std::uint8_t> held = into.first(std::min<std::uint64_t>(there, into.size()));
    const std::size_t got = read_up_to(offset, held);
    expect_there(offset, got, held.size());
    return got;
}

std::size_t RecordStream::read_up_to(std::uint64_t offset, std::span<std::uint8_t> into) {
    std::size_t at = 0;
    while (at < into.size()) {
        const std::size_t want = std::min(block_bytes, into.size() - at);
        std::size_t got = 0;
        const FileCondition c = files_.read_at(handle_, offset + at, into.subspan(at, want), got);
        if (c != FileCondition::ok) raise_access_failure(c, "record_stream.read");
        // A read may return less than asked, so the loop goes on until one brings nothing.
        if (got == 0) break;
        at += got;
    }
    return at;
}

}  // namespace acctstmt
