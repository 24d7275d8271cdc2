/*
 * Turns rows of cells into the lines of a padded table, a CSV file or JSON objects, and hands them
 * to a stream. The row method sends each cell through the formatter of its column's kind, end_line
 * finishes the line and adds it to the pending bytes, and flush writes those out. Cells are found
 * by the column's index, so a row needs its cells in the columns' order even where a column is not
 * exported.
 */
#include "rows/row_writer.hpp"

#include <algorithm>

#include "rows/export_text.hpp"

namespace acctstmt {

namespace {

// The fraction digits an amount column of the table holds; more push the row on.
constexpr std::size_t table_fraction = 2;

// Text cut to `width` characters, the last one a mark when anything was cut.
std::string cut(const std::string& utf8, std::size_t width) {
    if (utf8_length(utf8) <= width) return utf8;
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Only a byte that starts a UTF-8 character counts, as continuation bytes have 10 as their
        // top bits. The loop stops at the start of character number `width`, so no character is
        // split and the mark has room: "abcdef" at width 4 gives "abc" and the mark.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++n == width) break;
        out += utf8[i];
    }
    return out + "\u2026";
}

// An amount aligned on its point in a column of `width`.
std::string aligned(Number value, std::size_t width) {
    const std::string text = plain_decimal(value);
    // Without a point, find gives npos, which min turns into the text's length: a whole number
    // counts as all digits before the point.
    const std::size_t point = std::min(text.find('.'), text.size());
    // Unsigned arithmetic: the width must be at least 3. At width 10 there are 7 places before the
    // point, so "12.5" gets 5 spaces in front and 1 behind.
    const std::size_t whole_width = width - table_fraction - 1;
    std::string out(point < whole_width ? whole_width - point : 0, ' ');
    out += text;
    const std::size_t fraction = text.size() - point;  // the point and its digits
    if (fraction < table_fraction + 1) out.append(table_fraction + 1 - fraction, ' ');
    return out;
}

// The value as CSV has it, exact, UTF-8, appended to the line.
void append_plain(std::string& line, const Column& c, const RowCell& v) {
    switch (c.kind) {
    case ColumnKind::field: append_csv_of_field(line, v.field, false); return;
    case ColumnKind::bytes: append_csv_of_field(line, v.field, true); return;
    case ColumnKind::amount:
        // A missing amount leaves the CSV cell empty, not zero.
        if (v.amount) append_shortest_decimal(line, *v.amount);
        return;
    default: append_csv_field(line, v.text); return;
    }
}

std::string json(const Column& c, const RowCell& v) {
    switch (c.kind) {
    case ColumnKind::field: return json_string(field_for_people(v.field));
    case ColumnKind::bytes: return json_string(lossless_field(v.field));
    // The text goes out without quotes, so whoever fills the cell must supply a valid JSON number.
    case ColumnKind::number: return v.text.empty() ? "null" : v.text;
    case ColumnKind::amount: return v.amount ? shortest_decimal(*v.amount) : "null";
    case ColumnKind::yes_no: return v.text == "yes" ? "true" : "false";
    case ColumnKind::note: return v.text.empty() ? "null" : json_string(v.text);
    case ColumnKind::text: return json_string(v.text);
    }
    return "null";
}

std::string table_cell(const Column& c, const RowCell& v, std::size_t w) {
    switch (c.kind) {
    // A missing amount still fills its width, or the columns after it would shift left.
    case ColumnKind::amount: return v.amount ? aligned(*v.amount, w) : std::string(w, ' ');
    case ColumnKind::number: return padded(v.text, w, true);
    case ColumnKind::field:
    case ColumnKind::bytes:
    case ColumnKind::yes_no:
    case ColumnKind::note:
    case ColumnKind::text: {
        // Text from outside (an address, a reply) shows no control character raw either.
        const bool field = c.kind == ColumnKind::field || c.kind == ColumnKind::bytes;
        // Made visible first and cut afterwards, so that the width is measured on what is really
        // shown.
        const std::string text = cut(field ? visible_field(v.field) : visible_utf8(v.text), w);
        return padded(text, w);
    }
    }
    return {};
}

}  // namespace

RowWriter::RowWriter(std::ostream& out, RowFormat format, std::vector<Column> columns,
                     std::vector<TableColumn> table, std::string_view csv_line_end)
    : out_(out),
      format_(format),
      columns_(std::move(columns)),
      table_(std::move(table)),
      csv_line_end_(csv_line_end) {
    while (first_exported_ < columns_.size() && !columns_[first_exported_].exported)
        ++first_exported_;
}

void RowWriter::header() {
    std::string line;
    if (format_ == RowFormat::csv) {
        for (const Column& c : columns_) {
            if (!c.exported) continue;
            if (!line.empty()) line += ',';
            line += c.name;
        }
    } else if (format_ == RowFormat::table) {
        for (const TableColumn& t : table_) {
            const Column& c = columns_[t.column];
            if (!line.empty()) line += "  ";
            line += padded(t.heading != nullptr ? t.heading : c.name, t.width,
                           c.kind == ColumnKind::number || c.kind == ColumnKind::amount);
        }
    } else {
        // Returns before end_line, which would otherwise put an empty line ahead of the first
        // object.
        return;
    }
    end_line(line);
}

void RowWriter::row(const std::vector<RowCell>& cells) {
    std::string& line = line_;
    line.clear();
    if (format_ == RowFormat::table) {
        for (const TableColumn& t : table_) {
            if (!line.empty()) line += "  ";
            line += table_cell(columns_[t.column], cells[t.column], t.width);
        }
    } else {
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            const Column& c = columns_[k];
            if (!c.exported) continue;
            if (format_ == RowFormat::csv) {
                // Decided by the column's index, not by an empty line as in the header: a first
                // cell may be empty, and a row of an empty cell and "x" must become ",x".
                if (k != first_exported_) line += ',';
                append_plain(line, c, cells[k]);
            } else {
                line += line.empty() ? "{" : ",";
                line += json_string(c.name) + ':' + json(c, cells[k]);
            }
        }
        if (format_ == RowFormat::json) line += '}';
    }
    end_line(line);
}

void RowWriter::end_line(std::string& line) {
    // Padding after the last cell is dropped. For a line of spaces alone, npos + 1 wraps to 0 and
    // the whole line is erased. CSV and JSON lines are left as they are, since spaces there may be
    // data.
    if (format_ == RowFormat::table) line.erase(line.find_last_not_of(' ') + 1);
    line += format_ == RowFormat::csv ? csv_line_end_ : "\n";
    pending_ += line;
    // With write_size_ at 0 this holds for each line, so rows go out at once; after hold_rows they
    // gather up to 65536 bytes. The test comes after a whole line is added, so a write never ends
    // inside a row.
    if (pending_.size() >= write_size_) flush();
}

void RowWriter::flush() {
    if (pending_.empty()) return;
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
}

// The stream is held by reference and written to here, so it must outlive the writer.
RowWriter::~RowWriter() { flush(); }

}  // namespace acctstmt
