/*
 * Checks, lists and searches two data files, one of customers and one of transactions, and writes
 * the results as text to the caller's stream. Each command first opens both files through
 * DataFiles and ends with status_unusable if either cannot be read. It then walks the records
 * forward in one pass, customers before transactions where it reads both, because a check needs
 * the whole set of customer names before it can judge a transaction. Amounts go through stored(),
 * which turns a failed conversion into a value, so one bad amount does not end the walk, while a
 * failure in reading a file does.
 */
#include "datatool/commands.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/text_value.hpp"
#include "data/transaction_file.hpp"
#include "datatool/amount_look.hpp"
#include "output/export_text.hpp"

namespace acctstmt::datatool {

namespace {

constexpr const char* program = "acctstmt-data";

// Opens a data file for reading; false with the message written when it cannot be read.
bool open_data_file(RecordStream& file, const char* name, std::ostream& err) {
    // An empty string means the file opened, so the text is both the sign of failure and the
    // reason to print.
    const std::string why = file.open_or_why(name);
    if (!why.empty()) err << program << ": " << why << '\n';
    return why.empty();
}

// Both files open, or the message written.
struct DataFiles {
    // Each stream takes the record length of its own layout, which decides where one record ends
    // and the next begins.
    explicit DataFiles(FilePort& files)
        : names(files, customer_layout.record_length),
          master(files, transaction_layout.record_length) {}
    bool open(std::ostream& err) {
        // The && stops at the first failure, so when both files are unreadable only the customer
        // file is reported.
        return open_data_file(names, customer_file_name, err) &&
               open_data_file(master, transaction_file_name, err);
    }
    RecordStream names;
    RecordStream master;
};

// Removes blanks at both ends but no other white space. For "  12 " begin is 2 and end is 3, so
// two characters are kept: "12".
std::string trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(' ');
    // Empty or all-blank text has no first character to keep. Without this return, substr would be
    // given npos as its start and throw.
    if (begin == std::string_view::npos) return {};
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(text.substr(begin, end - begin + 1));
}

// A field in quotes, as stored but for its trailing blanks.
std::string quoted(std::string_view field) { return '"' + field_for_people(field) + '"'; }

// An amount field in quotes, without the blanks that align it.
std::string quoted_amount(std::string_view field) {
    return '"' + field_for_people(trimmed(field)) + '"';
}

// The names a person reads them: last name, then first name.
std::string names_of(std::string_view last, std::string_view first) {
    return field_for_people(last) + ' ' + field_for_people(first);
}

// The five amount fields, in the order the statement stores them.
struct AmountField {
    const char* name;
    // A pointer to a member function, so that one loop can read each amount in turn from a record
    // t with (t.*a.text)().
    std::string_view (TransactionFields::*text)() const;
};
// The order is also the column order in run_list, which puts entry k into column 3 + k: gross into
// 3, quantity into 7. A change here needs the same change in that column list and in the indexes
// after it.
constexpr std::array<AmountField, 5> amount_fields{{
    {"gross", &TransactionFields::gross_amount},
    {"tax", &TransactionFields::tax},
    {"delivery", &TransactionFields::delivery_charge},
    {"payment", &TransactionFields::payment},
    {"quantity", &TransactionFields::quantity},
}};

// An amount as the program stores it, or the failure that stops a statement.
struct StoredAmount {
    // Means something only while `failure` is empty. A zero by itself is no sign of failure, since
    // an amount may really be 0.
    Number value = 0;
    std::optional<ErrorNumber> failure;
};

// Only a RuntimeFailure becomes a value here, reduced to its number, which callers turn back into
// words with failure_message. Other exceptions pass through to the caller.
StoredAmount stored(std::string_view text) {
    try {
        return {store_number(text_value(text)), std::nullopt};
    } catch (const RuntimeFailure& f) {
        return {0, f.number()};
    }
}

// Looks for a to z only. Bytes outside that range, such as those of accented letters, do not count
// as lower case.
bool has_lower_case(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Writes each finding at once and keeps two tallies for the summary. Errors and warnings are
// counted apart because only errors change the status that run_check returns.
class Findings {
public:
    explicit Findings(std::ostream& out) : out_(out) {}
    void error(const char* file, std::uint32_t record, const std::string& message) {
        out_ << file << ':' << record << ": " << message << '\n';
        ++errors_;
    }
    // For a finding that belongs to no single record, so no record number is printed. It counts as
    // an error like the others.
    void file_error(const char* file, const std::string& message) {
        out_ << file << ": " << message << '\n';
        ++errors_;
    }
    void warning(const char* file, std::uint32_t record, const std::string& message) {
        out_ << file << ':' << record << ": warning: " << message << '\n';
        ++warnings_;
    }
    int errors() const { return errors_; }
    int warnings() const { return warnings_; }

private:
    std::ostream& out_;
    int errors_ = 0;
    int warnings_ = 0;
};

// Every count but 1 takes the plural: 0 gives "0 errors", 1 gives "1 error".
std::string plural(int n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

}  // namespace

// Findings appear in the order they are met and the summary comes last. Warnings alone still give
// status_ok. If reading fails midway, the findings already written stay on `out`, but no summary
// follows them.
int run_check(FilePort& files, std::ostream& out, std::ostream& err) {
    DataFiles data(files);
    if (!data.open(err)) return status_unusable;
    Findings findings(out);
    try {
        // Customers: the lookup finds the first of a pair of names; typed names must match
        // letter for letter.
        FirstCustomers customers(data.names.records());
        // An empty record marks the end of the file. number() is asked for inside the loop because
        // it belongs to the record just read.
        for (auto r = data.names.next(); !r.empty(); r = data.names.next()) {
            const std::uint32_t n = data.names.number();
            const CustomerFields f(r);
            // add() returns the number of the record that first held these names, which is n
            // itself for a new pair. If records 3 and 7 hold the same names, record 7 gets 3 back
            // and is reported as repeating it.
            const std::uint32_t first = customers.add(f, n);
            if (first != n)
                findings.warning(customer_file_name, n,
                                 names_of(f.last_name(), f.first_name()) + " repeats " +
                                     customer_file_name + ':' + std::to_string(first) +
                                     "; the lookup never finds it");
            // Both name fields get the same two tests, and one field can earn both warnings.
            for (const auto& [what, field] :
                 {std::pair{"last name", f.last_name()}, std::pair{"first name", f.first_name()}}) {
                if (has_lower_case(field))
                    findings.warning(customer_file_name, n,
                                     std::string(what) + ' ' + quoted(field) +
                                         " has lower-case letters; typed names must match exactly");
                // The test for an empty field must come first, as field[0] needs a character. The
                // trimmed test leaves out a field that is all blanks, which begins with a blank
                // but holds no name.
                if (!field.empty() && field[0] == ' ' && !trimmed(field).empty())
                    findings.warning(
                        customer_file_name, n,
                        std::string(what) + ' ' + quoted(field) + " begins with a blank");
            }
        }
        // Asked after the loop, for bytes left over at the end of the file that are too few to
        // make a record. They count as an error and so change the status.
        if (data.names.trailing_bytes() != 0)
            findings.file_error(customer_file_name,
                                "trailing " + std::to_string(data.names.trailing_bytes()) +
                                    " bytes are not a record");

        // Transactions: an amount that stops a statement, one that reads otherwise than it
        // looks, names that no customer has.
        for (auto r = data.master.next(); !r.empty(); r = data.master.next()) {
            const std::uint32_t n = data.master.number();
            const TransactionFields t(r);
            // The loop goes on after a failed amount, so one record can give a finding for each of
            // its amounts.
            for (const AmountField& a : amount_fields) {
                const std::string_view text = (t.*a.text)();
                const StoredAmount value = stored(text);
                // The look of the text is compared only when it converts, so an amount gets either
                // an error or a warning, not both.
                if (value.failure) {
                    findings.error(transaction_file_name, n,
                                   std::string(a.name) + ' ' + quoted_amount(text) + ": " +
                                       std::string(failure_message(*value.failure)));
                } else if (!reads_as_it_looks(text)) {
                    findings.warning(transaction_file_name, n,
                                     std::string(a.name) + ' ' + quoted_amount(text) +
                                         " reads as " + shortest_decimal(value.value));
                }
            }
            // Relies on the customer pass being complete. Inside that pass, a transaction whose
            // customer comes later in the file would be reported wrongly.
            if (!customers.has(t.name_key()))
                findings.warning(
                    transaction_file_name, n,
                    names_of(t.last_name(), t.first_name()) + " matches no customer exactly");
        }
        if (data.master.trailing_bytes() != 0)
            findings.file_error(transaction_file_name,
                                "trailing " + std::to_string(data.master.trailing_bytes()) +
                                    " bytes are not a record");
    } catch (const RuntimeFailure& f) {
        // Failed amounts do not arrive here, since stored() has already caught them. What does
        // arrive ends the run, as the rest of the records cannot be judged.
        err << program << ": reading the data files: " << failure_message(f.number()) << '\n';
        return status_unusable;
    }
    out << program << ": "
        << plural(static_cast<int>(data.names.records()), "customer", "customers") << ", "
        << plural(static_cast<int>(data.master.records()), "transaction", "transactions") << ": "
        << plural(findings.errors(), "error", "errors") << ", "
        << plural(findings.warnings(), "warning", "warnings") << '\n';
    return findings.errors() > 0 ? status_findings : status_ok;
}

namespace {

// What a column holds, for JSON and for the table's alignment.
enum class Kind {
    text,
    number,  // right-aligned; a JSON number, null when empty
    yes_no,  // a JSON boolean
    note,    // a JSON string, null when empty
};

struct Column {
    // Serves as the heading in CSV and in the table, and as the key in JSON.
    const char* name;
    // A minimum, not a limit: a longer value is written whole and pushes the rest of its line to
    // the right.
    std::size_t width;  // in the table
    Kind kind;
};

// Renders the same list of values in any of the three formats, so callers fill in cells without
// knowing which is in use. Call header() once, before the first row.
class RowWriter {
public:
    RowWriter(std::ostream& out, Format format, std::vector<Column> columns)
        : out_(out), format_(format), columns_(std::move(columns)) {}

    void header() {
        // Each JSON object carries the column names as its keys, so a heading line would only be a
        // stray record.
        if (format_ == Format::json) return;
        std::vector<std::string> names;
        for (const Column& c : columns_) names.emplace_back(c.name);
        // Going through row() gives the headings the same quoting and alignment as the values, so
        // the heading of a number column also sits at the right.
        row(names);
    }

    // `values` as UTF-8; an empty value of a number column is "none".
    void row(const std::vector<std::string>& values) {
        std::string line;
        // `values` must have an entry for each column, in column order, because it is indexed by
        // the column's position.
        for (std::size_t k = 0; k < columns_.size(); ++k) {
            const Column& c = columns_[k];
            const std::string& v = values[k];
            switch (format_) {
            case Format::csv:
                if (k > 0) line += ',';
                line += csv_field(v);
                break;
            case Format::json:
                // The first column opens the object and the later ones add a comma. The closing
                // brace is added after the loop.
                line += k == 0 ? "{" : ",";
                line += json_string(c.name);
                line += ':';
                switch (c.kind) {
                case Kind::text: line += json_string(v); break;
                // Written without quotes, exactly as given, so the caller must pass text that is a
                // valid JSON number.
                case Kind::number: line += v.empty() ? "null" : v; break;
                // Only the exact text "yes" becomes true; anything else, an empty value included,
                // becomes false.
                case Kind::yes_no: line += v == "yes" ? "true" : "false"; break;
                case Kind::note: line += v.empty() ? "null" : json_string(v); break;
                }
                break;
            case Format::table: {
                if (k > 0) line += "  ";
                std::size_t chars = 0;
                // Counts characters rather than bytes by skipping UTF-8 continuation bytes, whose
                // top two bits are 10. The letter é is C3 A9: C3 counts 1 and A9 counts 0, so in a
                // column 3 wide it gets 2 blanks.
                for (char ch : v) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
                // Both numbers are unsigned, so without the comparison a value longer than its
                // column would wrap round to a huge count of blanks.
                const std::string fill(chars < c.width ? c.width - chars : 0, ' ');
                line += c.kind == Kind::number ? fill + v : v + fill;
                break;
            }
            }
        }
        if (format_ == Format::json) line += '}';
        // Drops the padding after the last filled column. In a line of blanks only, npos + 1 is 0
        // and the whole line is erased.
        if (format_ == Format::table) line.erase(line.find_last_not_of(' ') + 1);
        line += format_ == Format::csv ? "\r\n" : "\n";
        out_ << line;
    }

private:
    std::ostream& out_;
    Format format_;
    std::vector<Column> columns_;
};

}  // namespace

// Any command but list_customers lists transactions. Both files must open although only one is
// listed. An amount that fails to convert is shown in the "problem" column and leaves the status
// at status_ok.
int run_list(FilePort& files, Command what, Format format, std::ostream& out, std::ostream& err) {
    DataFiles data(files);
    if (!data.open(err)) return status_unusable;
    try {
        if (what == Command::list_customers) {
            RowWriter w(out, format,
                        {{"record", 7, Kind::number},
                         {"last_name", 18, Kind::text},
                         {"first_name", 18, Kind::text},
                         {"address_1", 30, Kind::text},
                         {"address_2", 30, Kind::text},
                         {"address_tail", 10, Kind::text}});
            w.header();
            // Reused for every record, so each of its cells must be set again on each pass.
            std::vector<std::string> v(6);
            for (auto r = data.names.next(); !r.empty(); r = data.names.next()) {
                const CustomerFields f(r);
                v[0] = std::to_string(data.names.number());
                v[1] = field_for_people(f.last_name());
                v[2] = field_for_people(f.first_name());
                v[3] = field_for_people(f.address_line_1());
                v[4] = field_for_people(f.address_line_2());
                v[5] = field_for_people(f.address_tail());
                w.row(v);
            }
        } else {
            // "problem" can have width 0 because it is the last column, with nothing after it to
            // align.
            RowWriter w(out, format,
                        {{"record", 7, Kind::number},
                         {"first_name", 18, Kind::text},
                         {"last_name", 18, Kind::text},
                         {"gross", 12, Kind::number},
                         {"tax", 12, Kind::number},
                         {"delivery", 12, Kind::number},
                         {"payment", 12, Kind::number},
                         {"quantity", 8, Kind::number},
                         {"description", 30, Kind::text},
                         {"reference", 10, Kind::text},
                         {"settled", 7, Kind::yes_no},
                         {"problem", 0, Kind::note}});
            w.header();
            std::vector<std::string> v(12);
            for (auto r = data.master.next(); !r.empty(); r = data.master.next()) {
                const TransactionFields t(r);
                v[0] = std::to_string(data.master.number());
                v[1] = field_for_people(t.first_name());
                v[2] = field_for_people(t.last_name());
                std::string problem;
                for (std::size_t k = 0; k < amount_fields.size(); ++k) {
                    const StoredAmount a = stored((t.*amount_fields[k].text)());
                    if (a.failure) {
                        // Several failures share one cell: a bad tax and a bad payment give "tax:
                        // ...; payment: ...", each with its own message.
                        if (!problem.empty()) problem += "; ";
                        problem += std::string(amount_fields[k].name) + ": " +
                                   std::string(failure_message(*a.failure));
                        // The cell still holds the amount of the record before. Left alone, it
                        // would be shown as this record's; empty, it becomes null in JSON.
                        v[3 + k].clear();
                    } else {
                        v[3 + k] = shortest_decimal(a.value);
                    }
                }
                v[8] = field_for_people(t.description());
                v[9] = field_for_people(t.reference());
                v[10] = t.settled() ? "yes" : "no";
                v[11] = problem;
                w.row(v);
            }
        }
    } catch (const RuntimeFailure& f) {
        err << program << ": reading the data files: " << failure_message(f.number()) << '\n';
        return status_unusable;
    }
    return status_ok;
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The typed names differ from the field only in letter case or blanks around them.
bool nearly(std::string_view field, const std::string& typed) {
    const std::string f = lower(trimmed(field));
    const std::string t = lower(trimmed(typed));
    // The typed name need only be the beginning of the field: "smi" is near "SMITH" because the
    // first 3 letters agree. An empty typed name is turned away first, as it would begin every
    // field.
    return !t.empty() && f.compare(0, t.size(), t) == 0;
}

}  // namespace

// The status depends on the customers alone: status_ok once one matches, even if no transaction is
// picked.
int run_find(FilePort& files, const std::string& last_name,
             const std::optional<std::string>& first_name, std::ostream& out, std::ostream& err) {
    DataFiles data(files);
    if (!data.open(err)) return status_unusable;
    // The console takes names of 2 characters at least, and "X" at a prompt leaves.
    for (const std::string* name : {&last_name, first_name ? &*first_name : nullptr}) {
        if (name == nullptr) continue;
        // These notes do not stop the command; the lookup below still runs with the name as given.
        if (*name == "X")
            out << "note: \"X\" at a name prompt returns to the menu instead of looking up\n";
        else if (name->size() < 2)
            out << "note: acctstmt asks again for a name shorter than 2 characters\n";
    }
    if (!first_name) out << "note: any first name (acctstmt needs one typed)\n";
    // A missing first name goes on as an empty one, which stands for any first name as the note
    // above says.
    const TypedNames names{last_name, first_name.value_or("")};
    int found = 0;
    // Held back until the pass is over, because an exact match may still come later in the file
    // and make these lines needless.
    std::vector<std::string> near;
    try {
        for (auto r = data.names.next(); !r.empty(); r = data.names.next()) {
            const CustomerFields f(r);
            const std::string where =
                std::string(customer_file_name) + ':' + std::to_string(data.names.number()) + ": ";
            if (names_match(f.last_name(), f.first_name(), names)) {
                out << where << names_of(f.last_name(), f.first_name())
                    << (found == 0 ? " (the statement is addressed to this customer)" : "") << '\n';
                ++found;
            } else if (nearly(f.last_name(), last_name) &&
                       (!first_name || nearly(f.first_name(), *first_name))) {
                // The first name is skipped in the condition when none was given, since nearly()
                // refuses an empty name and no record would get here.
                near.push_back(where + names_of(f.last_name(), f.first_name()));
            }
        }
        if (found == 0) {
            out << "no customer record begins with these names exactly";
            out << (near.empty() ? "\n" : "; differing in letter case or blanks only:\n");
            for (const std::string& line : near) out << line << '\n';
        }
        int matching = 0, listed = 0, settled = 0;
        for (auto r = data.master.next(); !r.empty(); r = data.master.next()) {
            const TransactionFields t(r);
            if (!names_match(t.last_name(), t.first_name(), names)) continue;
            ++matching;
            // The conditional yields the variable itself, so exactly one counter goes up and
            // listed + settled stays equal to matching.
            ++(t.settled() ? settled : listed);
        }
        out << transaction_file_name << ": " << plural(matching, "transaction", "transactions")
            << " picked: " << listed << " listed, " << settled << " settled\n";
    } catch (const RuntimeFailure& f) {
        err << program << ": reading the data files: " << failure_message(f.number()) << '\n';
        return status_unusable;
    }
    return found > 0 ? status_ok : status_findings;
}

}  // namespace acctstmt::datatool
