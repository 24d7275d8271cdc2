// list: every record, as a terminal table, CSV or JSON lines.

#include <ostream>
#include <string>
#include <vector>

#include "data/customer_file.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_texts.hpp"
#include "output/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// What a column holds.
enum class Kind {
    field,   // a record's field: as stored for CSV and JSON, nothing hidden in the table
    number,  // a whole number; a JSON number, null when empty
    amount,  // a stored amount; a JSON number, null when there is none
    yes_no,  // a JSON boolean
    note,    // a JSON string, null when empty
};

struct Column {
    const char* name;
    Kind kind;
    bool exported = true;  // false: the table's alone
};

// A column of the terminal table, which fits 80 columns: which one, how wide.
struct TableColumn {
    std::size_t column;
    std::size_t width;
};

// One value of a row; which member counts depends on the column's kind.
struct Cell {
    std::string_view field;
    std::string text;
    std::optional<Number> amount;
};

// The fraction digits an amount column of the table holds; more push the row on.
constexpr std::size_t table_fraction = 2;

// Text cut to `width` characters, the last one a mark when anything was cut.
std::string cut(const std::string& utf8, std::size_t width) {
    if (utf8_length(utf8) <= width) return utf8;
    std::string out;
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && ++n == width) break;
        out += utf8[i];
    }
    return out + "\u2026";
}

// An amount aligned on its point in a column of `width`.
std::string aligned(Number value, std::size_t width) {
    const std::string text = plain_decimal(value);
    const std::size_t point = std::min(text.find('.'), text.size());
    const std::size_t whole_width = width - table_fraction - 1;
    std::string out(point < whole_width ? whole_width - point : 0, ' ');
    out += text;
    const std::size_t fraction = text.size() - point;  // the point and its digits
    if (fraction < table_fraction + 1) out.append(table_fraction + 1 - fraction, ' ');
    return out;
}

class RowWriter {
public:
    RowWriter(std::ostream& out, Format format, std::vector<Column> columns,
              std::vector<TableColumn> table)
        : out_(out), format_(format), columns_(std::move(columns)), table_(std::move(table)) {}

    void header() {
        std::string line;
        if (format_ == Format::csv) {
            for (const Column& c : columns_) {
                if (!c.exported) continue;
                if (!line.empty()) line += ',';
                line += c.name;
            }
        } else if (format_ == Format::table) {
            for (const TableColumn& t : table_) {
                const Column& c = columns_[t.column];
                if (!line.empty()) line += "  ";
                line += padded(c.name, t.width, c.kind == Kind::number || c.kind == Kind::amount);
            }
        } else {
            return;
        }
        end_line(line);
    }

    void row(const std::vector<Cell>& cells) {
        std::string line;
        if (format_ == Format::table) {
            for (const TableColumn& t : table_) {
                if (!line.empty()) line += "  ";
                line += table_cell(columns_[t.column], cells[t.column], t.width);
            }
        } else {
            for (std::size_t k = 0; k < columns_.size(); ++k) {
                const Column& c = columns_[k];
                if (!c.exported) continue;
                if (format_ == Format::csv) {
                    if (!line.empty()) line += ',';
                    line += csv_field(plain(c, cells[k]));
                } else {
                    line += line.empty() ? "{" : ",";
                    line += json_string(c.name) + ':' + json(c, cells[k]);
                }
            }
            if (format_ == Format::json) line += '}';
        }
        end_line(line);
    }

private:
    // The value as CSV has it: exact, UTF-8.
    static std::string plain(const Column& c, const Cell& v) {
        switch (c.kind) {
        case Kind::field: return field_for_people(v.field);
        case Kind::amount: return v.amount ? shortest_decimal(*v.amount) : std::string();
        default: return v.text;
        }
    }

    static std::string json(const Column& c, const Cell& v) {
        switch (c.kind) {
        case Kind::field: return json_string(field_for_people(v.field));
        case Kind::number: return v.text.empty() ? "null" : v.text;
        case Kind::amount: return v.amount ? shortest_decimal(*v.amount) : "null";
        case Kind::yes_no: return v.text == "yes" ? "true" : "false";
        case Kind::note: return v.text.empty() ? "null" : json_string(v.text);
        }
        return "null";
    }

    static std::string table_cell(const Column& c, const Cell& v, std::size_t w) {
        switch (c.kind) {
        case Kind::amount: return v.amount ? aligned(*v.amount, w) : std::string(w, ' ');
        case Kind::number: return padded(v.text, w, true);
        case Kind::field:
        case Kind::yes_no:
        case Kind::note: {
            const std::string text =
                cut(c.kind == Kind::field ? visible_field(v.field) : v.text, w);
            return padded(text, w);
        }
        }
        return {};
    }

    void end_line(std::string& line) {
        if (format_ == Format::table) line.erase(line.find_last_not_of(' ') + 1);
        line += '\n';
        out_ << line;
    }

    std::ostream& out_;
    Format format_;
    std::vector<Column> columns_;
    std::vector<TableColumn> table_;
};

ToolStatus list_customers(RecordStream& names, Format format, std::ostream& out) {
    RowWriter w(out, format,
                {{"record", Kind::number},
                 {"last_name", Kind::field},
                 {"first_name", Kind::field},
                 {"address_1", Kind::field},
                 {"address_2", Kind::field},
                 {"address_tail", Kind::field}},
                {{0, 6}, {1, 15}, {2, 12}, {3, 20}, {4, 15}});
    w.header();
    std::vector<Cell> v(6);
    for (auto r = names.next(); !r.empty() && out; r = names.next()) {
        const CustomerFields f(r);
        v[0].text = std::to_string(names.number());
        v[1].field = f.last_name();
        v[2].field = f.first_name();
        v[3].field = f.address_line_1();
        v[4].field = f.address_line_2();
        v[5].field = f.address_tail();
        w.row(v);
    }
    return out ? ToolStatus::ok : ToolStatus::unusable;
}

ToolStatus list_transactions(RecordStream& names, RecordStream& master, Format format,
                             std::ostream& out) {
    // Whose statement each record is on: the first customer with exactly its names.
    FirstCustomers customers(names.records());
    for (auto r = names.next(); !r.empty(); r = names.next())
        (void)customers.add(CustomerFields(r), names.number());

    RowWriter w(out, format,
                {{"record", Kind::number},
                 {"first_name", Kind::field},
                 {"last_name", Kind::field},
                 {"gross", Kind::amount},
                 {"tax", Kind::amount},
                 {"delivery", Kind::amount},
                 {"payment", Kind::amount},
                 {"quantity", Kind::amount},
                 {"description", Kind::field},
                 {"reference", Kind::field},
                 {"settled", Kind::yes_no},
                 {"problem", Kind::note},
                 {"net", Kind::amount},
                 {"customer", Kind::number},
                 // The table's: the description, or what fails in the record.
                 {"description", Kind::note, false}},
                {{0, 6}, {2, 10}, {1, 8}, {12, 9}, {6, 9}, {10, 7}, {14, 18}});
    w.header();
    std::vector<Cell> v(15);
    for (auto r = master.next(); !r.empty() && out; r = master.next()) {
        const TransactionFields t(r);
        const StoredRecord stored = stored_record(t);
        v[0].text = std::to_string(master.number());
        v[1].field = t.first_name();
        v[2].field = t.last_name();
        for (std::size_t k = 0; k < amount_fields.size(); ++k) v[3 + k].amount = stored.fields[k];
        v[8].field = t.description();
        v[9].field = t.reference();
        v[10].text = t.settled() ? "yes" : "no";
        v[11].text.clear();
        for (const StoredRecord::Failed& f : stored.failures) {
            if (!v[11].text.empty()) v[11].text += "; ";
            v[11].text += std::string(f.part) + ": " + std::string(failure_message(f.number));
        }
        v[12].amount = stored.net;
        const std::uint32_t customer = customers.first(t.name_key());
        v[13].text = customer == 0 ? std::string() : std::to_string(customer);
        v[14].text = v[11].text.empty() ? visible_field(t.description()) : "! " + v[11].text;
        w.row(v);
    }
    return out ? ToolStatus::ok : ToolStatus::unusable;
}

}  // namespace

ToolStatus run_list(FilePort& files, Command what, Format format, std::ostream& out,
                    std::ostream& err) {
    RecordStream names(files, customer_layout.record_length);
    RecordStream master(files, transaction_layout.record_length);
    if (!open_data_file(names, customer_file_name, err)) return ToolStatus::unusable;
    if (what == Command::list_transactions && !open_data_file(master, transaction_file_name, err))
        return ToolStatus::unusable;
    try {
        return what == Command::list_customers ? list_customers(names, format, out)
                                               : list_transactions(names, master, format, out);
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    }
}

}  // namespace acctstmt::datatool
