#pragma once
// The rows of a file as an export writes them: CSV with a header row, or JSON lines of
// objects. The rows are handed over one at a time, each with the line it starts on, so that a
// file of a million rows is never held as cells.

#include <functional>
#include <optional>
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

// Reads `text`, JSON lines when its first character is "{", else CSV; stops at the first
// malformed row ("LINE: why") or the first failure the handler answers.
Outcome read_rows(std::string_view text, const RowHandler& on_row);

}  // namespace acctstmt
