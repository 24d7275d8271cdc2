#pragma once
// The rows of a file as an export writes them: CSV with a header row, or JSON lines of
// objects. The rows are handed over one at a time, each with the line it starts on, so that a
// file of a million rows is never held as cells.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace acctstmt {

// A row's cells, one for each column named so far (a JSON object may name more than the
// ones before it): none where the row does not have the column; JSON null is the empty text.
using RowCells = std::vector<std::optional<std::string>>;
using RowHandler = std::function<Outcome(std::size_t line, const std::vector<std::string>& columns,
                                         const RowCells& cells)>;

// Told the columns whenever some are named for the first time: a CSV file's header (its line
// 1), or a JSON object that names keys no line before named (`first_new` on). A failure it
// answers stops the reading there.
using ColumnsHandler = std::function<Outcome(
    std::size_t line, const std::vector<std::string>& columns, std::size_t first_new)>;

// Where the text comes from, a piece at a time: how many bytes it put into `into`, 0 at its
// end; why not when it cannot be read.
using TextPieces = std::function<Result<std::size_t>(std::span<char> into)>;

// Reads the text, JSON lines when its first character is "{", else CSV; stops at the first
// malformed row ("LINE: why") or the first failure the handler answers. Only the rows not yet
// handed over are held, however long the text.
Outcome read_rows(const TextPieces& pieces, const RowHandler& on_row);
// The same, the columns told to `on_columns` as they are named.
Outcome read_rows(const TextPieces& pieces, const RowHandler& on_row,
                  const ColumnsHandler& on_columns);
// The same, for a text already in memory.
Outcome read_rows(std::string_view text, const RowHandler& on_row);
// A text in memory handed over a piece at a time; it must outlive what is returned.
TextPieces pieces_of(std::string_view text);

}  // namespace acctstmt
