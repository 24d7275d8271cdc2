// check: every record as the programs read it, and every statement as they make it. The
// records are read and looked at in pieces on every core; what each says, and the statements,
// are taken in file order on one thread. A shop's pairs of names are held once each, in one
// table for both files.

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ordered_work.hpp"
#include "data/customer_file.hpp"
#include "data/record_pieces.hpp"
#include "data/text_value.hpp"
#include "datatool/commands.hpp"
#include "datatool/name_table.hpp"
#include "datatool/pair_statement.hpp"
#include "datatool/reach.hpp"
#include "datatool/record_texts.hpp"
#include "datatool/typed_statements.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// The records a piece holds, what the threads look at apart: fewer on many cores, so that the
// pieces in hand (two a thread) stay within about 32,768 records, a few megabytes.
std::uint32_t piece_records() {
    return std::clamp<std::uint32_t>(16384 / worker_count(), 128, 1024);
}

// Writes each finding as it comes and keeps two tallies, since an error makes run_check return
// findings while warnings alone leave it ok. The file_ forms are for what concerns the file as a
// whole and has no record number.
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

// Whether a field has a lower-case letter, which typed names never match.
bool has_lower_case(std::string_view field) {
    return std::any_of(field.begin(), field.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// NUL bytes as blanks: what a name field would be with blank padding.
std::string blank_padded(std::string_view key) {
    // The length stays the same, which check_owner needs when it lays the result back over the
    // names in a record.
    std::string out(key);
    std::replace(out.begin(), out.end(), '\0', ' ');
    return out;
}

// The shop's pairs of names from both files, each held once: the first customer record that
// has it, and the statement its transactions make (as the month-end run makes it for a
// customer of exactly those names).
struct Names {
    NameTable table;
    PerName<std::uint32_t> customer;  // its first names.dat record; 0: no customer has it
    PerName<PairStatement> statement;
    PerName<std::uint8_t> marks;  // held by transactions, so reached by check's typed statements
    // The customers whose names pad with NUL bytes, by their names with blanks instead.
    struct Padded {
        std::uint32_t record;
        std::string names;  // as names_of shows them
    };
    std::unordered_map<std::string, Padded> nul_padded;

    // The pair's number, held from now on.
    std::uint32_t add(const NameKey& key, std::size_t hash) {
        const auto [p, fresh] = table.add(key, hash);
        if (fresh) {
            customer.cover(p);
            statement.cover(p);
            marks.cover(p);
        }
        return p;
    }
};

// A piece of a file as the threads hand it over: its records, and what each found in each.
template <typename Each>
struct Piece {
    std::uint32_t first;
    std::string bytes;
    std::vector<Each> records;
    std::span<const std::uint8_t> record(std::size_t k, std::size_t length) const {
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + k * length, length};
    }
};

// A piece of records copied for its turn, with room for what each is found to say.
template <typename Each>
Piece<Each> piece_of(std::uint32_t first, std::span<const std::uint8_t> records,
                     std::size_t length) {
    return {first, std::string(reinterpret_cast<const char*>(records.data()), records.size()),
            std::vector<Each>(records.size() / length)};
}

// Bytes past the last whole record, an error.
void trailing_piece(const RecordStream& file, const char* name, Findings& findings) {
    if (file.trailing_bytes() != 0)
        findings.file_error(
            name, "trailing " + std::to_string(file.trailing_bytes()) + " bytes are not a record");
}

// A customer record as a thread finds it: its names' hash, and what its fields say.
struct CustomerSeen {
    std::size_t hash = 0;
    std::vector<std::string> said;
};

// What a customer's name fields say on their own: lower-case letters, a leading blank.
std::vector<std::string> field_warnings(CustomerFields f) {
    std::vector<std::string> said;
    for (const auto& [what, field] :
         {std::pair{"last name", f.last_name()}, std::pair{"first name", f.first_name()}}) {
        if (has_lower_case(field))
            said.push_back(std::string(what) + ' ' + quoted(field) +
                           " has lower-case letters; typed names must match exactly");
        if (!field.empty() && field[0] == ' ' && !visible_field(field).empty())
            said.push_back(std::string(what) + ' ' + quoted(field) + " begins with a blank");
    }
    return said;
}

// names.dat: which record the lookup finds for each pair of names, and what each record says.
void check_customers(RecordStream& file, Names& names, Findings& findings) {
    const auto length = static_cast<std::size_t>(file.record_length());
    Reach reach;
    work_on_pieces<Piece<CustomerSeen>>(
        file, piece_records(),
        [length](std::uint32_t first, std::span<const std::uint8_t> records) {
            auto piece = piece_of<CustomerSeen>(first, records, length);
            for (std::size_t k = 0; k < piece.records.size(); ++k) {
                const CustomerFields f(piece.record(k, length));
                piece.records[k] = {NameTable::hash(name_key(f)), field_warnings(f)};
            }
            return piece;
        },
        [&](Piece<CustomerSeen>& piece) {
            if (findings.broken()) throw OutputBroken{};
            for (std::size_t k = 0; k < piece.records.size(); ++k) {
                const auto n = static_cast<std::uint32_t>(piece.first + k);
                const CustomerFields f(piece.record(k, length));
                const NameKey key = name_key(f);
                const std::uint32_t p = names.add(key, piece.records[k].hash);
                if (names.customer[p] != 0) {
                    findings.warning(customer_file_name, n,
                                     names_of(f.last_name(), f.first_name()) + " repeats " +
                                         customer_file_name + ':' +
                                         std::to_string(names.customer[p]) +
                                         "; the lookup never finds it");
                } else {
                    names.customer[p] = n;
                    const std::string_view text = key_text(key);
                    if (text.find('\0') != std::string_view::npos)
                        names.nul_padded.emplace(
                            blank_padded(text),
                            Names::Padded{n, names_of(f.last_name(), f.first_name())});
                    if (const auto why = reach.add(f, n))
                        findings.warning(customer_file_name, n,
                                         names_of(f.last_name(), f.first_name()) +
                                             ": acctstmt never reaches it: " + *why);
                }
                for (const std::string& said : piece.records[k].said)
                    findings.warning(customer_file_name, n, said);
            }
            return true;
        });
    if (reach.pending()) {
        file.rewind();
        for (auto r = file.next(); !r.empty(); r = file.next())
            reach.see(CustomerFields(r), file.number());
    }
    for (const Reach::Shadowed& s : reach.shadowed())
        findings.warning(customer_file_name, s.record,
                         "acctstmt never reaches it: typed as far as they can be, " + s.typed +
                             " find " + customer_file_name + ':' + std::to_string(s.by) + " first");
    trailing_piece(file, customer_file_name, findings);
}

// A transaction record as a thread finds it: its names' hash, its amounts as a statement stores
// them, and the amounts that read otherwise than they are written.
struct TransactionSeen {
    std::size_t hash = 0;
    StoredAmounts amounts;
    std::vector<std::string> misread;
};

// The amount fields that read otherwise than they are written, as check says them.
std::vector<std::string> misread_amounts(TransactionFields t) {
    std::vector<std::string> said;
    for (const AmountField& a : amount_fields) {
        const std::string_view text = (t.*a.text)();
        try {
            if (reads_as_written(text)) continue;
            said.push_back(std::string(a.name) + ' ' + quoted_amount(text) + " reads as " +
                           shortest_decimal(store_number(text_value(text))));
        } catch (const RuntimeFailure&) {
            // Said as an error where the statement gets to it.
        }
    }
    return said;
}

// Names that no customer has: perhaps one's but for NUL padding, either way round.
void check_owner(std::span<const std::uint8_t> record, std::uint32_t n, const Names& names,
                 Findings& findings) {
    const TransactionFields t(record);
    std::array<std::uint8_t, transaction_layout.record_length> with_blanks{};
    std::copy(record.begin(), record.end(), with_blanks.begin());
    const std::string padded = blank_padded(t.name_key());
    std::copy(padded.begin(), padded.end(), with_blanks.begin());
    const TransactionFields blanked(with_blanks);
    const std::optional<std::uint32_t> same = names.table.find(key_of(padded));
    Names::Padded near{same ? names.customer[*same] : 0,
                       names_of(blanked.last_name(), blanked.first_name())};
    if (near.record == 0) {
        const auto p = names.nul_padded.find(padded);
        if (p != names.nul_padded.end()) near = p->second;
    }
    const std::string who = names_of(t.last_name(), t.first_name());
    findings.warning(transaction_file_name, n,
                     near.record == 0
                         ? who + " matches no customer exactly"
                         : who + " matches " + near.names + " (" + customer_file_name + ':' +
                               std::to_string(near.record) + ") but for NUL padding");
}

// One transaction in file order: its statement's evaluation (where it stops is named once, with
// what it stopped at), a field that fails where the statement did not get to, every field that
// reads otherwise than it is written, and names no customer has.
void check_transaction(std::span<const std::uint8_t> record, std::uint32_t n,
                       const TransactionSeen& seen, Names& names, Findings& findings) {
    const TransactionFields t(record);
    const std::uint32_t p = names.add(key_of(t.name_key()), seen.hash);
    names.marks[p] = TypedStatements::held | TypedStatements::reached;
    PairStatement& statement = names.statement[p];
    std::optional<std::string_view> stopped_part;
    if (const auto stop = statement.take(seen.amounts, n)) {
        findings.error(transaction_file_name, n,
                       names_of(t.last_name(), t.first_name()) + ": " + failure_text(*stop, t) +
                           " (the statement stops here)");
        stopped_part = part_name(stop->part());
    }
    if (statement.stopped_at != 0) {
        for (const StoredRecord::Failed& failed : stored_record(t).failures)
            if (failed.part != stopped_part.value_or(""))
                findings.error(transaction_file_name, n,
                               names_of(t.last_name(), t.first_name()) + ": " + failed.text);
    }
    for (const std::string& said : seen.misread) findings.warning(transaction_file_name, n, said);
    if (names.customer[p] == 0) check_owner(record, n, names, findings);
}

// master.DAT: every pair of names' statement, and what each record says.
void check_transactions(RecordStream& master, Names& names, Findings& findings) {
    const auto length = static_cast<std::size_t>(master.record_length());
    work_on_pieces<Piece<TransactionSeen>>(
        master, piece_records(),
        [length](std::uint32_t first, std::span<const std::uint8_t> records) {
            auto piece = piece_of<TransactionSeen>(first, records, length);
            for (std::size_t k = 0; k < piece.records.size(); ++k) {
                const TransactionFields t(piece.record(k, length));
                piece.records[k] = {NameTable::hash(key_of(t.name_key())), stored_amounts(t),
                                    misread_amounts(t)};
            }
            return piece;
        },
        [&](Piece<TransactionSeen>& piece) {
            if (findings.broken()) throw OutputBroken{};
            for (std::size_t k = 0; k < piece.records.size(); ++k)
                check_transaction(piece.record(k, length),
                                  static_cast<std::uint32_t>(piece.first + k), piece.records[k],
                                  names, findings);
            return true;
        });
    trailing_piece(master, transaction_file_name, findings);
    if (master.records() == 0)
        findings.file_warning(transaction_file_name,
                              "no transactions: every statement is empty (emptied by mistake?)");
}

// A transaction a typed statement collects, as a thread finds it.
struct Collected {
    std::uint32_t at;  // in its piece
    std::uint32_t pair;
    StoredAmounts amounts;
};

// The statements that customers' typed names make where they collect others' transactions.
void check_typed_statements(RecordStream& file, RecordStream& master, const Names& names,
                            Findings& findings) {
    TypedStatements typed(names.table, names.marks);
    const auto customer_length = static_cast<std::size_t>(file.record_length());
    using Candidates = std::vector<TypedStatements::Candidate>;
    work_on_pieces<Candidates>(
        file, piece_records(),
        [&](std::uint32_t first, std::span<const std::uint8_t> records) {
            Candidates found;
            for (std::size_t k = 0; k * customer_length < records.size(); ++k) {
                const CustomerFields f(records.subspan(k * customer_length, customer_length));
                if (auto c = typed.consider(static_cast<std::uint32_t>(first + k), f))
                    found.push_back(std::move(*c));
            }
            return found;
        },
        [&typed](Candidates& found) {
            for (TypedStatements::Candidate& c : found) typed.add(std::move(c));
            return true;
        });
    if (!typed.any()) return;
    const auto length = static_cast<std::size_t>(master.record_length());
    using Fed = Piece<Collected>;
    work_on_pieces<Fed>(
        master, piece_records(),
        [&](std::uint32_t first, std::span<const std::uint8_t> records) {
            Fed piece = piece_of<Collected>(first, records, length);
            piece.records.clear();
            for (std::uint32_t k = 0; std::size_t{k} * length < records.size(); ++k) {
                const TransactionFields t(piece.record(k, length));
                const std::optional<std::uint32_t> pair = names.table.find(key_of(t.name_key()));
                if (pair && typed.collects(*pair))
                    piece.records.push_back({k, *pair, stored_amounts(t)});
            }
            return piece;
        },
        [&](Fed& piece) {
            for (const Collected& c : piece.records)
                typed.feed(piece.first + c.at, c.pair, c.amounts,
                           TransactionFields(piece.record(c.at, length)));
            return true;
        });
    for (const TypedStatements::Stop& stop : typed.stops())
        findings.error(customer_file_name, stop.customer,
                       stop.names + ": typed as " + stop.typed_shown +
                           ", the statement also holds the transactions of " + stop.others +
                           " and stops at " + transaction_file_name + ":" +
                           std::to_string(stop.at) + ": " + stop.why);
}

}  // namespace

ToolStatus run_check(FilePort& files, std::ostream& out, std::ostream& err) {
    RecordStream customers(files, customer_layout.record_length);
    RecordStream master(files, transaction_layout.record_length);
    if (!open_data_file(customers, customer_file_name, err) ||
        !open_data_file(master, transaction_file_name, err))
        return ToolStatus::unusable;
    Findings findings(out);
    try {
        Names names;
        check_customers(customers, names, findings);
        check_transactions(master, names, findings);
        check_typed_statements(customers, master, names, findings);
        customers.verify_unchanged();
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
    out << program << ": " << counted(customers.records(), "customer") << ", "
        << counted(master.records(), "transaction") << ": " << counted(findings.errors(), "error")
        << ", " << counted(findings.warnings(), "warning") << '\n';
    return findings.errors() > 0 ? ToolStatus::findings : ToolStatus::ok;
}

}  // namespace acctstmt::datatool
