/*
 * Turns data file records into what people read: listing rows, quoted names and amounts, and the
 * reasons an amount fails. FileRecords serves records by number from one block that it refills;
 * open() comes first, as it sets the size and count that record() clips its reads to.
 * write_pieces() makes a listing's text piece by piece, and stored_record() stores a transaction's
 * amounts and net, wording each failure through failure_text().
 */
#include "datatool/record_texts.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "base/ordered_work.hpp"
#include "data/text_value.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

std::string reading_failed(const RuntimeFailure& failure) {
    return std::string(program) +
           ": reading the data files: " + std::string(failure_message(failure.number()));
}

std::string reading_failed(const DataChanged& changed) {
    return std::string(program) + ": " + changed.what();
}

namespace {

// What a run of records in file order is read in, and a record here and there.
constexpr std::size_t run_block = std::size_t{1} << 20;
constexpr std::size_t lone_block = 1;  // a record

}  // namespace

FileRecords::FileRecords(FilePort& files, const char* name, std::size_t record_length)
    : files_(files),
      name_(name),
      length_(record_length),
      stream_(files, static_cast<int>(record_length)) {}

bool FileRecords::open(bool missing_is_empty, std::ostream& err) {
    if (missing_is_empty && files_.kind(name_) == FileKind::missing) return true;
    if (!open_data_file(stream_, name_, err)) return false;
    size_ = stream_.length();
    // Rounded up so that a last record cut short still counts: 250 bytes at a length of 100 make 3
    // records.
    count_ = static_cast<std::uint32_t>((size_ + length_ - 1) / length_);
    return true;
}

// The view points into block_, so it holds only until a call that reads another block. n must be
// below count_: count_ - n is unsigned and would wrap.
std::string_view FileRecords::record(std::uint32_t n) {
    const std::size_t length = length_;
    if (n < first_ || n >= first_ + in_block_) {
        // Only the record right after the block counts as reading on. At a length of 128, a jump
        // to record 5 reads that record alone, and asking for record 6 next reads up to 8192
        // records at once.
        const bool on = in_block_ > 0 && n == first_ + in_block_;
        const std::size_t wanted = std::max<std::size_t>(1, (on ? run_block : lone_block) / length);
        first_ = n;
        in_block_ = static_cast<std::uint32_t>(std::min<std::size_t>(wanted, count_ - n));
        const std::uint64_t from = std::uint64_t{n} * length;
        // Clipped to the file's size, so a short last record ends the block early and the substr
        // below returns just the bytes there are.
        block_.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::uint64_t{in_block_} * length, size_ - from)));
        (void)stream_.read_bytes(from,
                                 {reinterpret_cast<std::uint8_t*>(block_.data()), block_.size()});
    }
    const std::size_t at = std::size_t{n - first_} * length;
    if (at >= block_.size()) return {};
    return std::string_view(block_).substr(at, length);
}

bool write_pieces(const RowsOf& listing, const std::function<std::optional<RecordPiece>()>& next,
                  const PieceRows& rows, std::ostream& out) {
    // The header goes out once, here; the writers made for the pieces add rows only.
    RowWriter(out, listing.format, listing.columns, listing.table).header();
    // Each piece gets a stream and a writer of its own, so its rows are laid out without touching
    // out, which only the callback below writes to.
    const std::function<std::string(RecordPiece&)> text_of = [&](RecordPiece& piece) {
        std::ostringstream text;
        RowWriter writer(text, listing.format, listing.columns, listing.table);
        writer.hold_rows();
        rows(piece, writer);
        writer.flush();
        return std::move(text).str();
    };
    const unsigned threads = worker_count();
    ordered_work<RecordPiece, std::string>(
        next, text_of,
        [&out](std::string& text) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return static_cast<bool>(out);
        },
        threads, std::size_t{2} * threads);
    return static_cast<bool>(out);
}

std::string quoted(std::string_view field) { return '"' + visible_field(field) + '"'; }

std::string quoted_amount(std::string_view field) {
    // Leading blanks are dropped before quoting; a field of blanks alone is quoted as an empty
    // text.
    const std::size_t begin = field.find_first_not_of(' ');
    return quoted(begin == std::string_view::npos ? std::string_view() : field.substr(begin));
}

std::string names_of(std::string_view last, std::string_view first) {
    return visible_field(last) + ' ' + visible_field(first);
}

std::string failure_text(const RuntimeFailure& failure, TransactionFields record) {
    const std::string_view part = part_name(failure.part());
    std::string text(part);
    // Only a part that is one of the amounts has a field to quote; for another, the text is just
    // its name and the message.
    for (const AmountField& a : amount_fields) {
        if (part != a.name) continue;
        text += ' ' + quoted_amount((record.*a.text)());
    }
    return text + ": " + std::string(failure_message(failure.number()));
}

StoredRecord stored_record(TransactionFields record) {
    StoredRecord s;
    const auto failed = [&](const RuntimeFailure& f) {
        s.failures.push_back({part_name(f.part()), f.number(), failure_text(f, record)});
    };
    // Each amount is tried even after one has failed, so a single call collects the failures of
    // them all.
    for (std::size_t k = 0; k < amount_fields.size(); ++k) {
        const AmountField& a = amount_fields[k];
        try {
            s.fields[k] = store_number(text_value((record.*a.text)()), a.step);
        } catch (RuntimeFailure& f) {
            // The step must be named before failed() runs, because the part's name and the quoted
            // field are both looked up from f.
            f.name_part(a.step);
            failed(f);
        }
    }
    // The net needs every amount: past this line each has a value, which the dereferences below
    // rely on.
    if (!s.failures.empty()) return s;
    try {
        // The amounts are passed by position, so a reordered table must fail to compile instead of
        // mixing up gross, tax and delivery.
        static_assert(amount_fields[0].step == std::string_view("transaction.gross") &&
                      amount_fields[1].step == std::string_view("transaction.tax") &&
                      amount_fields[2].step == std::string_view("transaction.delivery"));
        s.net = net_amount(*s.fields[0], *s.fields[1], *s.fields[2]);
    } catch (const RuntimeFailure& f) {
        failed(f);
    }
    return s;
}

// Bytes missing from a record cut short stay zero. The record must not be longer than the layout,
// since the copy has no bound of its own.
std::array<std::uint8_t, transaction_layout.record_length> whole_transaction(
    std::string_view record) {
    std::array<std::uint8_t, transaction_layout.record_length> whole{};
    std::copy(record.begin(), record.end(), whole.begin());
    return whole;
}

}  // namespace acctstmt::datatool
