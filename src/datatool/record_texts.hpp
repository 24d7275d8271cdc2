#pragma once
// What the data tool's commands share: the data files opened for reading, and records as
// people read them.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "base/number.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::datatool {

inline constexpr const char* program = "acctstmt-data";

// Opens a data file for reading; false with the message written when it cannot be read.
inline bool open_data_file(RecordStream& file, const char* name, std::ostream& err) {
    return file.open_or_say(name, program, err);
}

// The message of a read failure that stops a command.
std::string reading_failed(const RuntimeFailure& failure);
// The message of a data file that changed while a command read it, which stops it.
std::string reading_failed(const DataChanged& changed);

// A data file's records as they are, every byte, read as they are asked for: a run of records
// in file order is read in large blocks, one here and there alone.
class FileRecords {
public:
    FileRecords(FilePort& files, const char* name, std::size_t record_length);

    // Opens the file (`missing_is_empty`: a missing one has no records). False with the message
    // written when it cannot be read.
    bool open(bool missing_is_empty, std::ostream& err);
    const char* name() const { return name_; }
    // The records, a short last one counted.
    std::uint32_t count() const { return count_; }
    // Record n (from 0), a short last one short; valid until the next call. A read failure
    // raises as the record stream's does, and a file cut short since it was opened throws
    // DataChanged.
    std::string_view record(std::uint32_t n);
    // After the last record read: throws DataChanged when the file's length or times changed
    // since it was opened.
    void verify_unchanged() const { stream_.verify_unchanged(); }

private:
    FilePort& files_;
    const char* name_;
    std::size_t length_;
    RecordStream stream_;
    std::uint64_t size_ = 0;
    std::uint32_t count_ = 0;
    std::string block_;           // records from first_ on
    std::uint32_t first_ = 0;     // the block's first record
    std::uint32_t in_block_ = 0;  // the records in it
};

// Records of a data file taken together, so that their rows can be made on another thread:
// whole records from record `first` (counted from 1) on, the last one maybe short.
struct RecordPiece {
    std::uint32_t first = 1;
    std::string bytes;
};
// The records a piece holds at most.
inline constexpr std::size_t piece_records = 2048;

// What a listing's rows are: their format, columns and table.
struct RowsOf {
    RowFormat format;
    std::vector<Column> columns;
    std::vector<TableColumn> table;
};
// A piece's rows, written through a writer of the listing's own.
using PieceRows = std::function<void(const RecordPiece&, RowWriter&)>;

// Writes on `out` the header, then the rows `rows` writes of each piece `next` gives (none:
// no more), made on every core, written in the pieces' order. False when `out` failed.
bool write_pieces(const RowsOf& listing, const std::function<std::optional<RecordPiece>()>& next,
                  const PieceRows& rows, std::ostream& out);

// A field in quotes, as stored but for its trailing blanks, nothing hidden.
std::string quoted(std::string_view field);

// An amount field in quotes, without the blanks that align it.
std::string quoted_amount(std::string_view field);

// The names as a person reads them, last name first, nothing hidden.
std::string names_of(std::string_view last, std::string_view first);

// The amount fields, in the listing's order.
struct AmountField {
    const char* name;  // the listing's column, and what part_name calls it
    const char* step;  // the step that stores it
    std::string_view (TransactionFields::*text)() const;
};
inline constexpr std::array<AmountField, 5> amount_fields{{
    {"gross", "transaction.gross", &TransactionFields::gross_amount},
    {"tax", "transaction.tax", &TransactionFields::tax},
    {"delivery", "transaction.delivery", &TransactionFields::delivery_charge},
    {"payment", "transaction.payment", &TransactionFields::payment},
    {"quantity", "transaction.quantity", &TransactionFields::quantity},
}};

// A failure of a statement, for people: what it stopped at ("gross "1E39"", "total
// purchases") and why ("Overflow").
std::string failure_text(const RuntimeFailure& failure, TransactionFields record);

// A transaction's amounts, each field stored on its own, and the net amount as a statement
// stores it.
struct StoredRecord {
    std::array<std::optional<Number>, amount_fields.size()> fields;  // none: it fails
    std::optional<Number> net;  // none: it fails, or a field does
    struct Failed {
        std::string_view part;  // as part_name says
        ErrorNumber number;
        std::string text;  // failure_text
    };
    std::vector<Failed> failures;  // the fields in the listing's order, then the net
};
StoredRecord stored_record(TransactionFields record);

// A transaction record's bytes as the statements read them: a short one zero-filled.
std::array<std::uint8_t, transaction_layout.record_length> whole_transaction(
    std::string_view record);

}  // namespace acctstmt::datatool
