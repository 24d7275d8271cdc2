#include "datatool/change.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "data/text_value.hpp"
#include "data/transaction_file.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// Past this many, the records that change are counted, not each shown.
constexpr std::size_t shown_at_most = 200;

std::string_view record_at(std::string_view bytes, std::size_t length, std::size_t n) {
    const std::size_t at = n * length;
    return at < bytes.size() ? bytes.substr(at, length) : std::string_view();
}

// A column's bytes in a record, none past a short record's end.
std::string_view column_bytes(const RecordColumn& c, std::string_view record) {
    if (c.place.offset >= record.size()) return {};
    return record.substr(c.place.offset, c.place.width);
}

std::string shown(const RecordColumn& c, std::string_view record) {
    return "\"" + lossless_field(column_bytes(c, record)) + "\"";
}

// The columns in which two records differ; every one for a record that is new.
std::vector<const RecordColumn*> changed_columns(const DataFileColumns& file,
                                                 std::optional<std::string_view> old_record,
                                                 std::string_view new_record) {
    std::vector<const RecordColumn*> changed;
    for (const RecordColumn& c : file.columns)
        if (!old_record || column_bytes(c, *old_record) != column_bytes(c, new_record))
            changed.push_back(&c);
    return changed;
}

// What would stop a statement in the amounts a record adds or changes, as check says it:
// "gross "1E39": Overflow". A record's amounts as they were are never refused.
std::vector<std::string> amount_failures(const DataFileColumns& file, std::string_view record,
                                         const std::vector<const RecordColumn*>& changed) {
    std::vector<std::string> found;
    if (&file != &transaction_columns()) return found;
    const bool any = std::any_of(changed.begin(), changed.end(),
                                 [](const RecordColumn* c) { return c->amount; });
    if (!any) return found;
    const auto whole = whole_transaction(record);
    for (const StoredRecord::Failed& f : stored_record(TransactionFields(whole)).failures) {
        const bool its = f.part == "net" ||
                         std::any_of(changed.begin(), changed.end(),
                                     [&f](const RecordColumn* c) { return c->name == f.part; });
        if (its) found.push_back(f.text);
    }
    return found;
}

// The amounts a record adds or changes that read otherwise than they are written: "gross
// "1,234.50" reads as 1, not as written".
std::vector<std::string> misread_amounts(std::string_view record,
                                         const std::vector<const RecordColumn*>& changed) {
    std::vector<std::string> found;
    for (const RecordColumn* c : changed) {
        if (!c->amount) continue;
        const std::string_view text = column_bytes(*c, record);
        try {
            if (reads_as_written(text)) continue;
            found.push_back(c->name + ' ' + quoted_amount(text) + " reads as " +
                            shortest_decimal(store_number(text_value(text))) + ", not as written");
        } catch (const RuntimeFailure&) {
            // Said as a statement's stop.
        }
    }
    return found;
}

struct Counts {
    std::size_t changed = 0;
    std::size_t added = 0;
    std::size_t removed = 0;
    std::size_t shown = 0;
};

// Says one record's change, while there is room to show it.
void show(Counts& counts, std::ostream& out, const std::string& line) {
    if (counts.shown++ < shown_at_most) out << line << '\n';
}

// The old record new record `n` is, if any.
std::optional<std::string_view> origin_of(const ChangeRequest& c, std::size_t n) {
    if (n >= c.origins.size() || !c.origins[n]) return std::nullopt;
    return record_at(c.old_bytes, c.file.record_length, *c.origins[n]);
}

// One record's changes, field by field.
std::string changed_fields(const ChangeRequest& c, std::string_view before,
                           std::string_view after) {
    std::string line;
    for (const RecordColumn* col : changed_columns(c.file, before, after))
        line +=
            " " + col->name + ": " + shown(*col, before) + " \u2192 " + shown(*col, after) + ";";
    if (before.size() != after.size())
        line += " length: " + std::to_string(before.size()) + " \u2192 " +
                std::to_string(after.size()) + ";";
    if (!line.empty()) line.pop_back();
    return line;
}

// What would change, record by record; the counts. Every record removed is named, the
// others while there is room.
Counts show_changes(const ChangeRequest& c, std::ostream& out) {
    const std::size_t length = c.file.record_length;
    const std::size_t old_n = record_count(c.old_bytes, length);
    const std::size_t new_n = record_count(c.new_bytes, length);
    const std::string name = c.file.file_name;
    const auto where = [&name](std::size_t n) { return name + ":" + std::to_string(n + 1) + ":"; };
    Counts counts;
    std::vector<bool> kept(old_n, false);
    std::size_t renumbered = 0;
    for (std::size_t n = 0; n < new_n; ++n) {
        const std::string_view after = record_at(c.new_bytes, length, n);
        const std::optional<std::string_view> before = origin_of(c, n);
        if (!before) {
            ++counts.added;
            show(counts, out,
                 where(n) + " added " + shown(c.file.columns[0], after) + " " +
                     shown(c.file.columns[1], after));
            continue;
        }
        const std::uint32_t from = *c.origins[n];
        kept[from] = true;
        if (from != n) ++renumbered;
        if (*before == after) continue;
        ++counts.changed;
        const std::string was = from != n ? " (was " + std::to_string(from + 1) + ")" : "";
        show(counts, out, where(n) + was + changed_fields(c, *before, after));
    }
    if (counts.shown > shown_at_most)
        out << "... and " << counted(counts.shown - shown_at_most, "more record") << '\n';
    for (std::size_t o = 0; o < old_n; ++o) {
        if (kept[o]) continue;
        ++counts.removed;
        const std::string_view before = record_at(c.old_bytes, length, o);
        out << where(o) << " removed " << shown(c.file.columns[0], before) << " "
            << shown(c.file.columns[1], before) << '\n';
    }
    if (renumbered > 0) out << counted(renumbered, "record") << " after those removed move up\n";
    return counts;
}

// Refuses what the change adds or changes that a statement would stop at, or that would read
// otherwise than it is written; false when it did.
bool amounts_fine(const ChangeRequest& c, std::ostream& err) {
    const std::size_t length = c.file.record_length;
    bool fine = true;
    for (std::size_t n = 0; n < record_count(c.new_bytes, length); ++n) {
        const std::string_view after = record_at(c.new_bytes, length, n);
        const std::optional<std::string_view> before = origin_of(c, n);
        if (before && *before == after) continue;
        const std::vector<const RecordColumn*> changed = changed_columns(c.file, before, after);
        for (const std::string& why : amount_failures(c.file, after, changed)) {
            err << c.source << ':' << c.lines[n] << ": " << why
                << " (a statement would stop here)\n";
            fine = false;
        }
        for (const std::string& why : misread_amounts(after, changed)) {
            err << c.source << ':' << c.lines[n] << ": " << why << '\n';
            fine = false;
        }
    }
    return fine;
}

// Where the statements of these names (by the records' name fields) stop in `master`, as the
// month-end run makes them: "LEE ANN: total purchases: Overflow, at master.DAT:7".
std::unordered_map<std::string, std::string> stopped_statements(
    std::string_view master, const std::unordered_set<std::string>& keys) {
    struct Running {
        TypedNames names;
        TransactionAmounts amounts;
        Totals totals;
        bool stopped = false;
    };
    std::unordered_map<std::string, Running> running;
    std::unordered_map<std::string, std::string> stops;
    const std::size_t length = transaction_layout.record_length;
    for (std::size_t n = 0; n < record_count(master, length); ++n) {
        const auto whole = whole_transaction(record_at(master, length, n));
        const TransactionFields t(whole);
        const std::string key(t.name_key());
        if (keys.count(key) == 0) continue;
        const auto [it, fresh] = running.try_emplace(key);
        Running& r = it->second;
        if (fresh) r.names = {std::string(t.last_name()), std::string(t.first_name())};
        if (r.stopped) continue;
        try {
            (void)tally_transaction(t, r.names, r.amounts, r.totals);
        } catch (const RuntimeFailure& f) {
            r.stopped = true;
            stops[key] = names_of(t.last_name(), t.first_name()) + ": " + failure_text(f, t) +
                         ", at " + transaction_file_name + ":" + std::to_string(n + 1);
        }
    }
    return stops;
}

// Refuses a change that makes a customer's statement stop that did not before: each
// customer whose transactions it adds or changes gets its whole statement made after it.
bool statements_fine(const ChangeRequest& c, std::ostream& err) {
    if (&c.file != &transaction_columns()) return true;
    const std::size_t length = c.file.record_length;
    std::unordered_set<std::string> keys;
    for (std::size_t n = 0; n < record_count(c.new_bytes, length); ++n) {
        const std::string_view after = record_at(c.new_bytes, length, n);
        const std::optional<std::string_view> before = origin_of(c, n);
        if (before && *before == after) continue;
        keys.emplace(TransactionFields(whole_transaction(after)).name_key());
        if (before) keys.emplace(TransactionFields(whole_transaction(*before)).name_key());
    }
    if (keys.empty()) return true;
    const auto was = stopped_statements(c.old_bytes, keys);
    bool fine = true;
    for (const auto& [key, why] : stopped_statements(c.new_bytes, keys)) {
        if (was.count(key) != 0) continue;
        err << c.source << ": " << why << " (the statement would stop there)\n";
        fine = false;
    }
    return fine;
}

// The files checked after a write: check's closing line, or why they could not be (the other
// file is missing, say, while an import starts a shop from nothing).
void check_after(FilePort& files, std::ostream& out) {
    std::ostringstream report;
    std::ostringstream trouble;
    run_check(files, report, trouble);
    std::string text = report.str();
    if (text.empty()) {
        std::string why = trouble.str();
        if (why.rfind(std::string(program) + ": ", 0) == 0)
            why.erase(0, std::string(program).size() + 2);
        out << "not checked: " << why;
        return;
    }
    if (text.back() == '\n') text.pop_back();
    const std::size_t last = text.rfind('\n');
    out << "checked: " << (last == std::string::npos ? text : text.substr(last + 1)) << '\n';
}

}  // namespace

ToolStatus apply_change(DataFiles data, const ChangeRequest& change, std::ostream& out,
                        std::ostream& err) {
    if (!amounts_fine(change, err) || !statements_fine(change, err)) {
        err << program << ": nothing written\n";
        return ToolStatus::findings;
    }
    const Counts counts = show_changes(change, out);
    const std::string name = change.file.file_name;
    out << program << ": " << name << ": " << counted(counts.changed, "record") << " changed, "
        << counts.added << " added, " << counts.removed << " removed\n";
    if (counts.changed + counts.added + counts.removed == 0) {
        out << program << ": nothing to write\n";
        return ToolStatus::ok;
    }
    if (!change.write) {
        out << program << ": nothing written; give --write to write it\n";
        return ToolStatus::ok;
    }
    const Result<std::string> kept = data.writer.replace(name, change.new_bytes, change.backup);
    if (!kept) {
        err << program << ": " << kept.why() << "; the file is as it was\n";
        return ToolStatus::unusable;
    }
    out << program << ": " << data.files.shown_path(name) << " written"
        << (kept.value().empty() ? std::string("; no backup kept")
                                 : "; the old one is kept as " + kept.value())
        << '\n';
    check_after(data.files, out);
    return ToolStatus::ok;
}

std::vector<std::optional<std::uint32_t>> same_places(std::size_t old_count,
                                                      std::size_t new_count) {
    std::vector<std::optional<std::uint32_t>> origins(new_count);
    for (std::size_t n = 0; n < std::min(old_count, new_count); ++n)
        origins[n] = static_cast<std::uint32_t>(n);
    return origins;
}

bool read_for_change(DataFiles data, const DataFileColumns& file, bool lock, std::string& bytes,
                     std::ostream& err) {
    if (lock) {
        if (const Outcome locked = data.writer.lock(file.file_name); !locked) {
            err << program << ": " << locked.why() << '\n';
            return false;
        }
    }
    bytes.clear();
    if (data.files.kind(file.file_name) == FileKind::missing) return true;
    return read_whole_file(data.files, file.file_name, static_cast<int>(file.record_length), bytes,
                           err);
}

std::size_t record_count(std::string_view bytes, std::size_t length) {
    return (bytes.size() + length - 1) / length;
}

}  // namespace acctstmt::datatool
