// export: every byte of every record as named columns, in a form that import reads back
// exactly.

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "datatool/commands.hpp"
#include "datatool/record_columns.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::datatool {

namespace {

// The export's columns for a file: the record number, every byte of the record, the length of
// a short one.
std::vector<Column> export_columns(const DataFileColumns& file) {
    // The order here must match the cells filled in `run_export`: the record number first, then
    // the fields in file order, the length last.
    std::vector<Column> columns{{record_column, ColumnKind::number}};
    for (const RecordColumn& c : file.columns)
        columns.push_back({c.name.c_str(), ColumnKind::bytes});
    columns.push_back({length_column, ColumnKind::number});
    return columns;
}

}  // namespace

ToolStatus run_export(FilePort& files, Command what, Format format, std::ostream& out,
                      std::ostream& err) {
    const DataFileColumns& file =
        what == Command::export_customers ? customer_columns() : transaction_columns();
    FileRecords records(files, file.file_name, file.record_length);
    if (!records.open(false, err)) return ToolStatus::unusable;
    std::uint32_t given = 0;
    // Each piece joins up to `piece_records` records into one string and carries the number of its
    // first, counted from 1. Once `given` reaches the count, an empty optional ends the export.
    const auto next = [&]() -> std::optional<RecordPiece> {
        if (given == records.count()) return std::nullopt;
        RecordPiece piece{given + 1, {}};
        for (std::size_t k = 0; k < piece_records && given < records.count(); ++k)
            piece.bytes += records.record(given++);
        return piece;
    };
    const auto rows = [&file](const RecordPiece& piece, RowWriter& w) {
        std::vector<RowCell> cells(file.columns.size() + 2);
        const std::string_view all(piece.bytes);
        std::uint32_t number = piece.first;
        // Cutting by the record length finds the records again, since only the file's last can be
        // short; for that one substr returns what is left.
        for (std::size_t at = 0; at < all.size(); at += file.record_length) {
            const std::string_view record = all.substr(at, file.record_length);
            cells[0].text = std::to_string(number++);
            for (std::size_t k = 0; k < file.columns.size(); ++k) {
                // A short record can end before a field or inside it. With 10 bytes held, a field
                // at 8 of width 4 gives 2 bytes, and one at 12 gives an empty cell.
                const FieldPlace p = file.columns[k].place;
                cells[k + 1].field =
                    p.offset < record.size() ? record.substr(p.offset, p.width) : "";
            }
            cells.back().text =
                record.size() < file.record_length ? std::to_string(record.size()) : std::string();
            w.row(cells);
        }
    };
    try {
        if (!write_pieces({format, export_columns(file), {}}, next, rows, out))
            return ToolStatus::unusable;
        // Checked after the last record is read, so a file changed during the run fails it even
        // though its rows are already on `out`.
        records.verify_unchanged();
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n';
        return ToolStatus::unusable;
    }
    // Flushed before the state is tested, so that a write failing only now still changes the
    // status.
    out.flush();
    return out ? ToolStatus::ok : ToolStatus::unusable;
}

}  // namespace acctstmt::datatool
