#pragma once
// Rows of records or results for people and for other programs, one way for both tools: a
// terminal table that fits 80 columns, CSV, or JSON lines.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/number.hpp"

namespace acctstmt {

enum class RowFormat { table, csv, json };

// What a column holds.
enum class ColumnKind {
    field,   // a record's field: as stored for CSV and JSON, nothing hidden in the table
    bytes,   // a record's field, every byte to come back: lossless for CSV and JSON
    number,  // a whole number, or a text the table aligns right; a JSON number, null when empty
    amount,  // a stored amount; a JSON number, null when there is none
    yes_no,  // a JSON boolean
    note,    // a text; a JSON string, null when empty
    text,    // a text; a JSON string, also when empty
};

struct Column {
    const char* name;
    ColumnKind kind;
    bool exported = true;  // false: the table's alone
};

// A column of the terminal table: which one, how wide, and its heading when that is not its
// name.
struct TableColumn {
    std::size_t column;
    std::size_t width;
    const char* heading = nullptr;
};

// One value of a row; which member counts depends on the column's kind.
struct RowCell {
    std::string_view field;
    std::string text;
    std::optional<Number> amount;
};

class RowWriter {
public:
    // `csv_line_end`: what ends a CSV line (the table and JSON lines end in LF).
    RowWriter(std::ostream& out, RowFormat format, std::vector<Column> columns,
              std::vector<TableColumn> table, std::string_view csv_line_end = "\n");

    // The column names (CSV) or headings (table); nothing for JSON lines.
    void header();
    // One row: a cell for every column, in the columns' order.
    void row(const std::vector<RowCell>& cells);
    // Rows are written in large pieces from now on (a listing of millions of rows), not each
    // at once; flush() before the stream's state is asked.
    void hold_rows() { write_size_ = 1 << 16; }
    // What is still held is written; the destructor does it too.
    void flush();
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

private:
    void end_line(std::string& line);

    std::ostream& out_;
    RowFormat format_;
    std::vector<Column> columns_;
    std::vector<TableColumn> table_;
    std::string csv_line_end_;
    std::size_t write_size_ = 0;      // rows held up to this many bytes
    std::size_t first_exported_ = 0;  // the first column CSV and JSON write
    std::string line_;                // the row under way
    std::string pending_;             // rows made, not yet written
};

}  // namespace acctstmt
