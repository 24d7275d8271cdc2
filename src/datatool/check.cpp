// check: every record as the programs read it, and every statement as they make it.

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>

#include "data/customer_file.hpp"
#include "data/text_value.hpp"
#include "datatool/commands.hpp"
#include "datatool/name_table.hpp"
#include "datatool/reach.hpp"
#include "datatool/record_texts.hpp"
#include "datatool/typed_statements.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

class Findings {
public:
    explicit Findings(std::ostream& out) : out_(out) {}
    void error(const char* file, std::uint32_t record, const std::string& message) {
        out_ << file << ':' << record << ": " << message << '\n';
        ++errors_;
    }
    void file_error(const char* file, const std::string& message) {
        out_ << file << ": " << message << '\n';
        ++errors_;
    }
    void warning(const char* file, std::uint32_t record, const std::string& message) {
        out_ << file << ':' << record << ": warning: " << message << '\n';
        ++warnings_;
    }
    void file_warning(const char* file, const std::string& message) {
        out_ << file << ": warning: " << message << '\n';
        ++warnings_;
    }
    std::uint64_t errors() const { return errors_; }
    std::uint64_t warnings() const { return warnings_; }
    // Output that cannot be written stops the check at once.
    bool broken() const { return !out_; }

private:
    std::ostream& out_;
    std::uint64_t errors_ = 0;
    std::uint64_t warnings_ = 0;
};

// Thrown when the findings can no longer be written.
struct OutputBroken {};

bool has_lower_case(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// NUL bytes as blanks: what a name field would be with blank padding.
std::string blank_padded(std::string_view key) {
    std::string out(key);
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

// names.dat: which record the lookup finds for each pair of names, and the customers whose
// names pad with NUL bytes, by their names with blanks instead.
struct Customers {
    explicit Customers(std::size_t records) : firsts(records) {}
    FirstCustomers firsts;
    struct Padded {
        std::uint32_t record;
        std::string names;  // as names_of shows them
    };
    std::unordered_map<std::string, Padded> nul_padded;
};

void trailing_piece(const RecordStream& file, const char* name, Findings& findings) {
    if (file.trailing_bytes() != 0)
        findings.file_error(
            name, "trailing " + std::to_string(file.trailing_bytes()) + " bytes are not a record");
}

void check_customers(RecordStream& names, Customers& customers, Findings& findings) {
    Reach reach;
    for (auto r = names.next(); !r.empty(); r = names.next()) {
        if (findings.broken()) throw OutputBroken{};
        const std::uint32_t n = names.number();
        const CustomerFields f(r);
        const std::string who = names_of(f.last_name(), f.first_name());
        const std::uint32_t first = customers.firsts.add(f, n);
        if (first != n) {
            findings.warning(customer_file_name, n,
                             who + " repeats " + customer_file_name + ':' + std::to_string(first) +
                                 "; the lookup never finds it");
        } else {
            const NameKey key = name_key(f);
            const std::string_view text = key_text(key);
            if (text.find('\0') != std::string_view::npos)
                customers.nul_padded.emplace(blank_padded(text), Customers::Padded{n, who});
            if (const auto why = reach.add(f, n))
                findings.warning(customer_file_name, n,
                                 who + ": acctstmt never reaches it: " + *why);
        }
        for (const auto& [what, field] :
             {std::pair{"last name", f.last_name()}, std::pair{"first name", f.first_name()}}) {
            if (has_lower_case(field))
                findings.warning(customer_file_name, n,
                                 std::string(what) + ' ' + quoted(field) +
                                     " has lower-case letters; typed names must match exactly");
            if (!field.empty() && field[0] == ' ' && !visible_field(field).empty())
                findings.warning(customer_file_name, n,
                                 std::string(what) + ' ' + quoted(field) + " begins with a blank");
        }
    }
    if (reach.pending()) {
        names.rewind();
        for (auto r = names.next(); !r.empty(); r = names.next())
            reach.see(CustomerFields(r), names.number());
    }
    for (const Reach::Shadowed& s : reach.shadowed())
        findings.warning(customer_file_name, s.record,
                         "acctstmt never reaches it: typed as far as they can be, " + s.typed +
                             " find " + customer_file_name + ':' + std::to_string(s.by) + " first");
    trailing_piece(names, customer_file_name, findings);
}

// One pair of names' statement under way, as the month-end run makes it.
struct Statement {
    TypedNames names;           // the customer's fields in full
    bool has_customer = false;  // a customer record has exactly these names
    TransactionAmounts amounts;
    Totals totals;
    std::uint32_t stopped_at = 0;  // the record it stopped at; 0 while it runs
};

// The statement's own evaluation of the record; where it stops is named once, with what it
// stopped at (none while it runs on).
std::optional<std::string_view> evaluate(Statement& s, std::uint32_t n, TransactionFields t,
                                         Findings& findings) {
    if (s.stopped_at != 0) return std::nullopt;
    try {
        (void)tally_transaction(t, s.names, s.amounts, s.totals);
    } catch (const RuntimeFailure& f) {
        s.stopped_at = n;
        findings.error(transaction_file_name, n,
                       names_of(t.last_name(), t.first_name()) + ": " + failure_text(f, t) +
                           " (the statement stops here)");
        return part_name(f.part());
    }
    return std::nullopt;
}

// The record on its own: a field that fails where the statement did not get to, and every
// field that reads otherwise than it is written.
void check_fields(const Statement& s, std::uint32_t n, TransactionFields t,
                  std::optional<std::string_view> stopped_part, Findings& findings) {
    if (s.stopped_at != 0) {
        for (const StoredRecord::Failed& failed : stored_record(t).failures)
            if (failed.part != stopped_part.value_or(""))
                findings.error(transaction_file_name, n,
                               names_of(t.last_name(), t.first_name()) + ": " + failed.text);
    }
    for (const AmountField& a : amount_fields) {
        const std::string_view text = (t.*a.text)();
        try {
            if (reads_as_written(text)) continue;
            findings.warning(transaction_file_name, n,
                             std::string(a.name) + ' ' + quoted_amount(text) + " reads as " +
                                 shortest_decimal(store_number(text_value(text))));
        } catch (const RuntimeFailure&) {
            // Said as an error above.
        }
    }
}

// Names that no customer has: perhaps one's but for NUL padding, either way round.
void check_owner(std::span<const std::uint8_t> record, std::uint32_t n, const Customers& customers,
                 Findings& findings) {
    const TransactionFields t(record);
    std::array<std::uint8_t, transaction_layout.record_length> with_blanks{};
    std::copy(record.begin(), record.end(), with_blanks.begin());
    const std::string padded = blank_padded(t.name_key());
    std::copy(padded.begin(), padded.end(), with_blanks.begin());
    const TransactionFields blanked(with_blanks);
    Customers::Padded near{customers.firsts.first(padded),
                           names_of(blanked.last_name(), blanked.first_name())};
    if (near.record == 0) {
        const auto p = customers.nul_padded.find(padded);
        if (p != customers.nul_padded.end()) near = p->second;
    }
    const std::string who = names_of(t.last_name(), t.first_name());
    findings.warning(transaction_file_name, n,
                     near.record == 0
                         ? who + " matches no customer exactly"
                         : who + " matches " + near.names + " (" + customer_file_name + ':' +
                               std::to_string(near.record) + ") but for NUL padding");
}

// master.DAT's pairs of names, each marked as held and reached: check makes every statement.
struct Pairs {
    NameTable table;
    PerName<std::uint8_t> marks;
    // The number of a record's pair.
    std::uint32_t add(std::string_view names) {
        const std::uint32_t p = table.add(key_of(names)).first;
        marks.cover(p);
        marks[p] = TypedStatements::held | TypedStatements::reached;
        return p;
    }
};

void check_transactions(RecordStream& master, Customers& customers, Pairs& pairs,
                        Findings& findings) {
    std::unordered_map<NameKey, Statement, NameKeyHash> statements;
    for (auto r = master.next(); !r.empty(); r = master.next()) {
        if (findings.broken()) throw OutputBroken{};
        const std::uint32_t n = master.number();
        const TransactionFields t(r);
        const auto [it, fresh] = statements.try_emplace(key_of(t.name_key()));
        Statement& s = it->second;
        if (fresh) {
            s.names = {std::string(t.last_name()), std::string(t.first_name())};
            s.has_customer = customers.firsts.has(t.name_key());
            pairs.add(t.name_key());
        }
        const std::optional<std::string_view> stopped_part = evaluate(s, n, t, findings);
        check_fields(s, n, t, stopped_part, findings);
        if (!s.has_customer) check_owner(r, n, customers, findings);
    }
    trailing_piece(master, transaction_file_name, findings);
    if (master.records() == 0)
        findings.file_warning(transaction_file_name,
                              "no transactions: every statement is empty (emptied by mistake?)");
}

// The statements that customers' typed names make where they collect others' transactions.
void check_typed_statements(RecordStream& names, RecordStream& master, const Pairs& pairs,
                            Findings& findings) {
    TypedStatements typed(pairs.table, pairs.marks);
    names.rewind();
    for (auto r = names.next(); !r.empty(); r = names.next())
        typed.add_customer(names.number(), CustomerFields(r));
    if (!typed.any()) return;
    master.rewind();
    for (auto r = master.next(); !r.empty(); r = master.next()) {
        const TransactionFields t(r);
        if (const auto pair = pairs.table.find(key_of(t.name_key())))
            typed.feed(master.number(), *pair, t);
    }
    for (const TypedStatements::Stop& stop : typed.stops())
        findings.error(customer_file_name, stop.customer,
                       stop.names + ": typed as " + stop.typed_shown +
                           ", the statement also holds the transactions of " + stop.others +
                           " and stops at " + transaction_file_name + ":" +
                           std::to_string(stop.at) + ": " + stop.why);
}

}  // namespace

ToolStatus run_check(FilePort& files, std::ostream& out, std::ostream& err) {
    RecordStream names(files, customer_layout.record_length);
    RecordStream master(files, transaction_layout.record_length);
    if (!open_data_file(names, customer_file_name, err) ||
        !open_data_file(master, transaction_file_name, err))
        return ToolStatus::unusable;
    Findings findings(out);
    try {
        Customers customers(names.records());
        Pairs pairs;
        check_customers(names, customers, findings);
        check_transactions(master, customers, pairs, findings);
        check_typed_statements(names, master, pairs, findings);
        names.verify_unchanged();
        master.verify_unchanged();
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n';
        return ToolStatus::unusable;
    } catch (const OutputBroken&) {
        return ToolStatus::unusable;
    }
    out << program << ": " << counted(names.records(), "customer") << ", "
        << counted(master.records(), "transaction") << ": " << counted(findings.errors(), "error")
        << ", " << counted(findings.warnings(), "warning") << '\n';
    return findings.errors() > 0 ? ToolStatus::findings : ToolStatus::ok;
}

}  // namespace acctstmt::datatool
