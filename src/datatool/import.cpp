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
    Importer(const DataFileColumns& file, const std::string& source, std::string_view old_bytes,
             std::ostream& err)
        : file_(file),
          source_(source),
          old_(old_bytes),
          old_count_(static_cast<std::uint32_t>(record_count(old_bytes, file.record_length))),
          err_(err),
          slot_(old_count_, unchanged),
          named_line_(old_count_, 0) {}

    Outcome row(std::size_t line, const std::vector<std::string>& columns, const RowCells& cells) {
        learn(columns);
        ++rows_;
        const Result<std::optional<std::uint32_t>> target = named(line, cells);
        if (!target) return target.failure();
        std::string record = target.value() ? std::string(old_record(*target.value()))
                                            : std::string(file_.record_length, ' ');
        const std::string_view old = target.value() ? old_record(*target.value()) : "";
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
        if (!target.value()) {
            added_.push_back(Change{std::move(record), at_line_of});
            return {};
        }
        // A row that leaves its record as it was costs nothing more than its mark.
        const std::uint32_t at = *target.value();
        named_line_[at] = at_line_of;
        if (record == old) return {};
        slot_[at] = static_cast<std::uint32_t>(changed_.size());
        changed_.push_back(Change{std::move(record), at_line_of});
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
                into += (into.empty() ? "" : ", ") + names_[k];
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

    // The file as it is to be, record by record.
    struct NewFile {
        std::string bytes;
        std::vector<std::uint32_t> lines;
        std::vector<std::optional<std::uint32_t>> origins;
    };

    // The file as it is to be; why not when a short record would not be the last.
    Result<NewFile> new_file(bool remove) {
        std::string bytes;
        std::vector<std::uint32_t> lines;
        std::vector<std::optional<std::uint32_t>> origins;
        const std::size_t most = old_count_ + added_.size();
        bytes.reserve(most * file_.record_length);
        lines.reserve(most);
        origins.reserve(most);
        const auto put = [&](std::string_view record, std::uint32_t line,
                             std::optional<std::uint32_t> origin) -> Outcome {
            if (!bytes.empty() && bytes.size() % file_.record_length != 0)
                return at_line(line, "only the last record can be short");
            bytes += record;
            lines.push_back(line);
            origins.push_back(origin);
            return {};
        };
        for (std::uint32_t o = 0; o < old_count_; ++o) {
            Outcome done;
            if (slot_[o] != unchanged)
                done = put(changed_[slot_[o]].bytes, changed_[slot_[o]].line, o);
            else if (!remove || named_line_[o] != 0)
                done = put(old_record(o), named_line_[o], o);
            if (!done) return done.failure();
        }
        for (const Change& a : added_)
            if (Outcome done = put(a.bytes, a.line, std::nullopt); !done) return done.failure();
        return NewFile{std::move(bytes), std::move(lines), std::move(origins)};
    }

private:
    struct Change {
        std::string bytes;
        std::uint32_t line;
    };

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

    std::string_view old_record(std::uint32_t n) const {
        return old_.substr(std::size_t{n} * file_.record_length, file_.record_length);
    }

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
            if (!n) return at_line(line, n.why());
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
            if (!n) return at_line(line, n.why() + " (the bytes of a short last record)");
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
    std::string_view old_;
    std::uint32_t old_count_;
    std::ostream& err_;
    std::vector<Meaning> meanings_;  // of each column the file names
    std::vector<std::string> names_;
    static constexpr std::uint32_t unchanged = UINT32_MAX;
    std::vector<std::uint32_t> slot_;        // each old record's change in changed_, or unchanged
    std::vector<std::uint32_t> named_line_;  // the line of the row naming each old record, or 0
    std::vector<Change> changed_;            // the records a row changes
    std::vector<Change> added_;
    std::size_t rows_ = 0;
    bool refused_ = false;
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
    Result<Importer::NewFile> made = importer.new_file(options.remove);
    if (!made) {
        err << said_in(path, made.failure()) << '\n' << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    ChangeRequest change{file,
                         std::move(old_bytes),
                         std::move(made.value().bytes),
                         path,
                         std::move(made.value().lines),
                         std::move(made.value().origins),
                         options.write,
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
    std::vector<std::optional<std::uint32_t>> origins = same_places(count, count);
    ChangeRequest change{file,          std::move(old_bytes), std::move(new_bytes),
                         file_name,     std::move(lines),     std::move(origins),
                         options.write, options.backup};
    return apply_change(data, change, out, err);
}

}  // namespace acctstmt::datatool
