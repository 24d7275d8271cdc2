// import and set: the records as an export or one value gives them, checked and shown before
// anything is written.

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/whole_number.hpp"
#include "datatool/change.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_columns.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"
#include "rows/row_reader.hpp"

namespace acctstmt::datatool {

namespace {

// What a column of the file being read stands for.
struct Meaning {
    enum Kind { unknown, record, length, field } kind = unknown;
    const RecordColumn* column = nullptr;
};

// Builds the file as the rows give it: each row one record, in order. A column a row does not
// have keeps the bytes of the record the row names (blanks for a new one).
class Importer {
public:
    Importer(const DataFileColumns& file, const std::string& source, std::string_view old_bytes,
             std::ostream& err)
        : file_(file), source_(source), old_(old_bytes), err_(err) {}

    Outcome row(std::size_t line, const std::vector<std::string>& columns, const RowCells& cells) {
        learn(columns);
        if (short_seen_) return at_line(line, "only the last record can be short");
        Result<std::string> based = base(cells);
        if (!based) return at_line(line, based.why());
        std::string* record = &based.value();
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (!cells[k] || meanings_[k].kind != Meaning::field) continue;
            const RecordColumn& c = *meanings_[k].column;
            const Outcome put = field_from_export(
                *cells[k], std::span<char>(*record).subspan(c.place.offset, c.place.width));
            if (!put) refuse(line, c.name + ": " + put.why());
        }
        if (Outcome cut = shorten(line, cells, *record); !cut) return cut;
        new_bytes_ += *record;
        lines_.push_back(static_cast<std::uint32_t>(line));
        return {};
    }

    // Whether the file named any of the data file's columns; the others are said here.
    bool columns_fine(const std::string& path) const {
        std::string ignored;
        bool any = false;
        for (std::size_t k = 0; k < meanings_.size(); ++k) {
            if (meanings_[k].kind == Meaning::unknown)
                ignored += (ignored.empty() ? "" : ", ") + names_[k];
            else if (meanings_[k].kind == Meaning::field)
                any = true;
        }
        if (!ignored.empty())
            err_ << program << ": " << path << ": not columns of " << file_.file_name
                 << ", ignored: " << ignored << '\n';
        if (!any && !meanings_.empty())
            err_ << program << ": " << path << ": no column of " << file_.file_name << " ("
                 << file_.names() << ")\n";
        return any || meanings_.empty();
    }

    bool refused() const { return refused_; }
    std::string& new_bytes() { return new_bytes_; }
    std::vector<std::uint32_t>& lines() { return lines_; }

private:
    void learn(const std::vector<std::string>& columns) {
        for (std::size_t k = meanings_.size(); k < columns.size(); ++k) {
            Meaning m;
            if (columns[k] == record_column)
                m.kind = Meaning::record;
            else if (columns[k] == length_column)
                m.kind = Meaning::length;
            else if ((m.column = file_.find(columns[k])) != nullptr)
                m.kind = Meaning::field;
            meanings_.push_back(m);
            names_.push_back(columns[k]);
        }
    }

    // The record the row starts from: the one it names, else blanks; why not when what it
    // names is no record number.
    Result<std::string> base(const RowCells& cells) const {
        const std::size_t length = file_.record_length;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (meanings_[k].kind != Meaning::record || !cells[k] || cells[k]->empty()) continue;
            const Result<std::uint32_t> n = record_number("record", *cells[k]);
            if (!n) return n.failure();
            const std::size_t at = static_cast<std::size_t>(n.value() - 1) * length;
            if (at < old_.size()) {
                std::string old(old_.substr(at, length));
                old.resize(length, ' ');
                return old;
            }
        }
        return std::string(length, ' ');
    }

    // A row that gives a length is the short last record of the file.
    Outcome shorten(std::size_t line, const RowCells& cells, std::string& record) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (meanings_[k].kind != Meaning::length || !cells[k] || cells[k]->empty()) continue;
            const Result<std::uint64_t> n =
                whole_number("length", *cells[k], 1, file_.record_length - 1);
            if (!n) return at_line(line, n.why() + " (the bytes of a short last record)");
            record.resize(n.value());
            short_seen_ = true;
        }
        return {};
    }

    void refuse(std::size_t line, const std::string& why) {
        err_ << said_in(source_, at_line(line, why)) << '\n';
        refused_ = true;
    }

    const DataFileColumns& file_;
    const std::string& source_;
    std::string_view old_;
    std::ostream& err_;
    std::vector<Meaning> meanings_;  // of each column the file names
    std::vector<std::string> names_;
    std::string new_bytes_;
    std::vector<std::uint32_t> lines_;
    bool refused_ = false;
    bool short_seen_ = false;
};

const DataFileColumns& columns_named(const std::string& file_name) {
    return file_name == customer_columns().file_name ? customer_columns() : transaction_columns();
}

}  // namespace

ToolStatus run_import(DataFiles data, Command what, const std::string& path, std::string_view text,
                      ChangeOptions options, std::ostream& out, std::ostream& err) {
    const DataFileColumns& file =
        what == Command::import_customers ? customer_columns() : transaction_columns();
    std::string old_bytes;
    if (!read_for_change(data, file, options.write, old_bytes, err)) return ToolStatus::unusable;
    Importer importer(file, path, old_bytes, err);
    const Outcome read =
        read_rows(text, [&importer](std::size_t line, const auto& columns, const RowCells& cells) {
            return importer.row(line, columns, cells);
        });
    if (!read) {
        err << read.said_in(path) << '\n';
        err << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    if (!importer.columns_fine(path) || importer.refused()) {
        err << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    ChangeRequest change{
        file,          std::move(old_bytes),        std::move(importer.new_bytes()),
        path,          std::move(importer.lines()), options.write,
        options.backup};
    return apply_change(data, change, out, err);
}

ToolStatus run_set(DataFiles data, const std::string& file_name, std::uint32_t record,
                   const std::string& field, const std::string& value, ChangeOptions options,
                   std::ostream& out, std::ostream& err) {
    const DataFileColumns& file = columns_named(file_name);
    const RecordColumn* column = file.find(field);
    if (column == nullptr) {
        err << program << ": " << file_name << " has no field '" << field << "' (" << file.names()
            << ")\n";
        return ToolStatus::unusable;
    }
    std::string old_bytes;
    if (!read_for_change(data, file, options.write, old_bytes, err)) return ToolStatus::unusable;
    const std::size_t length = file.record_length;
    const std::size_t count = record_count(old_bytes, length);
    if (record > count) {
        err << program << ": " << file_name << " has " << counted(count, "record") << '\n';
        return ToolStatus::unusable;
    }
    const std::string where = file_name + ":" + std::to_string(record) + ": " + field;
    const std::size_t at = (record - 1) * length;
    if (column->place.offset + column->place.width > old_bytes.size() - at) {
        err << where << ": past the end of the short last record\n";
        return ToolStatus::findings;
    }
    std::string new_bytes = old_bytes;
    const Outcome put = field_from_export(
        value, std::span<char>(new_bytes).subspan(at + column->place.offset, column->place.width));
    if (!put) {
        err << where << ": " << put.why() << '\n' << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    std::vector<std::uint32_t> lines(count);
    for (std::size_t n = 0; n < count; ++n) lines[n] = static_cast<std::uint32_t>(n + 1);
    ChangeRequest change{file,          std::move(old_bytes), std::move(new_bytes),
                         file_name,     std::move(lines),     options.write,
                         options.backup};
    return apply_change(data, change, out, err);
}

}  // namespace acctstmt::datatool
