// import and set: the records as an export or one value gives them, checked and shown before
// anything is written.

#include <algorithm>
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
    enum Kind { unknown, listing, record, length, field } kind = unknown;
    const RecordColumn* column = nullptr;
};

// The columns a listing has besides the record's own fields: read past, never written.
bool listing_column(const DataFileColumns& file, std::string_view name) {
    static constexpr std::string_view transactions[] = {"settled", "problem", "net", "customer"};
    if (&file != &transaction_columns()) return false;
    return std::find(std::begin(transactions), std::end(transactions), name) !=
           std::end(transactions);
}

// A field's text as the export or the listing shows it, compared without making it when the
// field is plain ASCII (most are).
bool shows_field(std::string_view bytes, const std::string& cell) {
    const std::string_view trimmed = without_trailing_blanks(bytes);
    if (std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
        return cell == trimmed;
    return cell == lossless_field(bytes) || cell == field_for_people(bytes);
}

// Whether a cell shows what the field already holds, as the listing or the export shows it:
// then the field keeps its bytes, so that a listing imported unedited changes nothing.
// `stored` is the old record's amounts as the listing reads them, made once a row.
bool shows_as_it_is(const DataFileColumns& file, const RecordColumn& c, std::string_view old,
                    const std::string& cell, std::optional<StoredRecord>& stored) {
    const std::string_view bytes =
        c.place.offset < old.size() ? old.substr(c.place.offset, c.place.width) : "";
    if (shows_field(bytes, cell)) return true;
    if (!c.amount || &file != &transaction_columns()) return false;
    if (!stored) {
        const auto whole = whole_transaction(old);
        stored = stored_record(TransactionFields(whole));
    }
    std::size_t k = 0;
    for (const RecordColumn& other : file.columns) {
        if (&other == &c) break;
        if (other.amount) ++k;
    }
    const std::optional<Number>& value = stored->fields[k];
    return value ? cell == shortest_decimal(*value) : cell.empty();
}

// The change the rows give: each row with a record number changes that record, each other
// row adds one at the end. A column a row does not have keeps the record's bytes (blanks
// for a new one); records no row names are kept, or removed when asked.
class Importer {
public:
    Importer(const DataFileColumns& file, const std::string& source, FileRecords& old,
             GivenRecords& given, std::ostream& err)
        : file_(file),
          source_(source),
          old_(old),
          old_count_(old.count()),
          given_(given),
          err_(err),
          named_line_(old_count_, 0) {}

    Outcome row(std::size_t line, const std::vector<std::string>& columns, const RowCells& cells) {
        learn(columns);
        ++rows_;
        // A spreadsheet's row of only commas would be a blank record added.
        if (!cells.empty() &&
            std::all_of(cells.begin(), cells.end(),
                        [](const std::optional<std::string>& c) { return !c || c->empty(); }))
            return at_line(line, "every cell is empty (a row of only commas?)");
        const Result<std::optional<std::uint32_t>> target = named(line, cells);
        if (!target) return target.failure();
        const std::string_view old = target.value() ? old_record(*target.value()) : "";
        std::string record =
            target.value() ? std::string(old) : std::string(file_.record_length, ' ');
        record.resize(file_.record_length, ' ');
        std::optional<StoredRecord> stored;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (!cells[k] || meanings_[k].kind != Meaning::field) continue;
            const RecordColumn& c = *meanings_[k].column;
            if (target.value() && shows_as_it_is(file_, c, old, *cells[k], stored)) continue;
            const Outcome put = field_from_export(
                *cells[k], std::span<char>(record).subspan(c.place.offset, c.place.width));
            if (!put) refuse(line, c.name + ": " + put.why());
        }
        // A record short as it was stays so, unless the row says otherwise.
        if (target.value()) record.resize(std::max(old.size(), columns_end(cells)));
        if (Outcome cut = shorten(line, cells, record); !cut) return cut;
        const auto at_line_of = static_cast<std::uint32_t>(line);
        if (!target.value()) return given_.give(std::nullopt, record, at_line_of);
        // A row that leaves its record as it was costs nothing more than its mark.
        const std::uint32_t at = *target.value();
        named_line_[at] = at_line_of;
        if (record == old) return {};
        return given_.give(at, record, at_line_of);
    }

    // Columns named for the first time: one without a name, or a name given twice, is refused
    // (which of two cells was meant cannot be known).
    Outcome columns_named(std::size_t line, const std::vector<std::string>& columns,
                          std::size_t first_new) const {
        // A blank first line names nothing: there are no rows to import either.
        if (columns.size() == 1 && columns[0].empty()) return {};
        for (std::size_t k = first_new; k < columns.size(); ++k) {
            if (columns[k].empty())
                return at_line(line, "column " + std::to_string(k + 1) + " has no name");
            const auto earlier = std::find(columns.begin(), columns.begin() + k, columns[k]);
            if (earlier != columns.begin() + k)
                return at_line(line, "\"" + visible_utf8(columns[k]) + "\" names columns " +
                                         std::to_string(earlier - columns.begin() + 1) + " and " +
                                         std::to_string(k + 1));
        }
        return {};
    }

    // Whether the file's columns are the data file's: another file's, or no known one, is
    // refused (said); a listing's own columns are read past.
    bool columns_fine(const std::string& path) const {
        std::string listing, unknown;
        bool any = false;
        for (std::size_t k = 0; k < meanings_.size(); ++k) {
            std::string& into = meanings_[k].kind == Meaning::listing ? listing : unknown;
            if (meanings_[k].kind == Meaning::listing || meanings_[k].kind == Meaning::unknown)
                into += (into.empty() ? "" : ", ") + visible_utf8(names_[k]);
            any = any || meanings_[k].kind == Meaning::field;
        }
        if (!listing.empty())
            err_ << program << ": " << path << ": the listing's, not " << file_.file_name
                 << "'s, ignored: " << listing << '\n';
        if (!unknown.empty()) {
            err_ << program << ": " << path << ": not columns of " << file_.file_name << ": "
                 << unknown << " (the export of another file?)\n";
            return false;
        }
        if (!any)
            err_ << program << ": " << path << ": no column of " << file_.file_name << " ("
                 << file_.names() << ")\n";
        return any;
    }

    bool refused() const { return refused_; }
    std::size_t rows() const { return rows_; }

    // The records no row names, when they are to be removed.
    std::vector<std::uint32_t> unnamed() const {
        std::vector<std::uint32_t> out;
        for (std::uint32_t o = 0; o < old_count_; ++o)
            if (named_line_[o] == 0) out.push_back(o);
        return out;
    }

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
            else if (listing_column(file_, columns[k]))
                m.kind = Meaning::listing;
            meanings_.push_back(m);
            names_.push_back(columns[k]);
        }
    }

    std::string_view old_record(std::uint32_t n) const { return old_.record(n); }

    // The end of the last field a row gives.
    std::size_t columns_end(const RowCells& cells) const {
        std::size_t end = 0;
        for (std::size_t k = 0; k < cells.size(); ++k)
            if (cells[k] && meanings_[k].kind == Meaning::field)
                end = std::max(
                    end, meanings_[k].column->place.offset + meanings_[k].column->place.width);
        return end;
    }

    // The old record a row names (counted from 0), none for a row that adds one; why not when
    // what it names is no record number, or one named before.
    Result<std::optional<std::uint32_t>> named(std::size_t line, const RowCells& cells) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (meanings_[k].kind != Meaning::record || !cells[k] || cells[k]->empty()) continue;
            const Result<std::uint32_t> n = record_number("record", *cells[k]);
            // What is no number is shown as a terminal may show it.
            if (!n) return at_line(line, record_number("record", visible_utf8(*cells[k])).why());
            if (n.value() > old_count_) return std::optional<std::uint32_t>();
            const std::uint32_t at = n.value() - 1;
            if (named_line_[at] != 0)
                return at_line(line, "record " + std::to_string(n.value()) +
                                         " is given twice (line " +
                                         std::to_string(named_line_[at]) + " too)");
            return std::optional<std::uint32_t>(at);
        }
        return std::optional<std::uint32_t>();
    }

    // A row that gives a length is the short last record of the file.
    Outcome shorten(std::size_t line, const RowCells& cells, std::string& record) {
        for (std::size_t k = 0; k < cells.size(); ++k) {
            if (meanings_[k].kind != Meaning::length || !cells[k] || cells[k]->empty()) continue;
            const Result<std::uint64_t> n =
                whole_number("length", *cells[k], 1, file_.record_length - 1);
            if (!n)
                return at_line(line, whole_number("length", visible_utf8(*cells[k]), 1,
                                                  file_.record_length - 1)
                                             .why() +
                                         " (the bytes of a short last record)");
            record.resize(n.value());
        }
        return {};
    }

    void refuse(std::size_t line, const std::string& why) {
        err_ << said_in(source_, at_line(line, why)) << '\n';
        refused_ = true;
    }

    const DataFileColumns& file_;
    const std::string& source_;
    FileRecords& old_;
    std::uint32_t old_count_;
    GivenRecords& given_;  // the records rows change and add
    std::ostream& err_;
    std::vector<Meaning> meanings_;  // of each column the file names
    std::vector<std::string> names_;
    std::vector<std::uint32_t> named_line_;  // the line of the row naming each old record, or 0
    std::size_t rows_ = 0;
    bool refused_ = false;
};

const DataFileColumns& columns_named(const std::string& file_name) {
    return file_name == customer_columns().file_name ? customer_columns() : transaction_columns();
}

}  // namespace

ToolStatus run_import(DataFiles data, Command what, const std::string& path,
                      const TextPieces& input, ChangeOptions options, std::ostream& out,
                      std::ostream& err) {
    const DataFileColumns& file =
        what == Command::import_customers ? customer_columns() : transaction_columns();
    FileRecords old(data.files, file.file_name, file.record_length);
    if (!open_for_change(data, options.write, old, err)) return ToolStatus::unusable;
    ChangeRequest change{
        file, old,           path,           GivenRecords(data.make_scratch, data.held_at_most),
        {},   options.write, options.backup, options.as_written};
    change.given.expect_changed(old.count());
    Importer importer(file, path, old, change.given, err);
    bool unreadable = false;
    const TextPieces reading = [&input, &unreadable](std::span<char> into) {
        Result<std::size_t> got = input(into);
        unreadable = !got;
        return got;
    };
    Outcome read;
    try {
        read = read_rows(
            reading,
            [&importer](std::size_t line, const auto& columns, const RowCells& cells) {
                return importer.row(line, columns, cells);
            },
            [&importer](std::size_t line, const auto& columns, std::size_t first_new) {
                return importer.columns_named(line, columns, first_new);
            });
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n' << program << ": nothing written\n";
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n' << program << ": nothing written\n";
        return ToolStatus::unusable;
    }
    if (!read) {
        err << read.said_in(path) << '\n';
        err << program << ": nothing written\n";
        return unreadable ? ToolStatus::unusable : ToolStatus::findings;
    }
    // An empty file is what a failed export leaves: never a file to make empty.
    if (importer.rows() == 0) {
        err << program << ": " << path << ": no rows to import\n";
        err << program << ": nothing written\n";
        return ToolStatus::unusable;
    }
    if (!importer.columns_fine(path)) {
        err << program << ": nothing written\n";
        return ToolStatus::unusable;
    }
    if (importer.refused()) {
        err << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    if (Outcome sorted = change.given.in_file_order(); !sorted) {
        err << program << ": " << sorted.why() << '\n' << program << ": nothing written\n";
        return ToolStatus::unusable;
    }
    if (options.remove) change.removed = importer.unnamed();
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
    FileRecords old(data.files, file.file_name, file.record_length);
    if (!open_for_change(data, options.write, old, err)) return ToolStatus::unusable;
    if (record > old.count()) {
        err << program << ": " << file_name << " has " << counted(old.count(), "record") << '\n';
        return ToolStatus::unusable;
    }
    const std::string where = file_name + ":" + std::to_string(record) + ": " + field;
    std::string bytes;
    try {
        bytes = std::string(old.record(record - 1));
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n';
        return ToolStatus::unusable;
    }
    if (column->place.offset + column->place.width > bytes.size()) {
        err << where << ": past the end of the short last record\n";
        return ToolStatus::findings;
    }
    const Outcome put = field_from_export(
        value, std::span<char>(bytes).subspan(column->place.offset, column->place.width));
    if (!put) {
        err << where << ": " << put.why() << '\n' << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    ChangeRequest change{
        file, old,           file_name,      GivenRecords(data.make_scratch, data.held_at_most),
        {},   options.write, options.backup, options.as_written};
    if (Outcome given = change.given.give(record - 1, bytes, record); !given) {
        err << program << ": " << given.why() << '\n';
        return ToolStatus::unusable;
    }
    return apply_change(data, change, out, err);
}

}  // namespace acctstmt::datatool
