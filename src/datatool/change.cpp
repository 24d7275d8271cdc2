#include "datatool/change.hpp"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "data/customer_file.hpp"
#include "data/text_value.hpp"
#include "data/transaction_file.hpp"
#include "datatool/commands.hpp"
#include "datatool/reached_statements.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// Past this many, the records that change are counted, not each shown.
constexpr std::size_t shown_at_most = 200;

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

// One record's changes, field by field.
std::string changed_fields(const DataFileColumns& file, std::string_view before,
                           std::string_view after) {
    std::string line;
    for (const RecordColumn* col : changed_columns(file, before, after))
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
Counts show_changes(ChangeRequest& c, std::ostream& out) {
    const std::string name = c.file.file_name;
    const auto where = [&name](std::size_t n) { return name + ":" + std::to_string(n + 1) + ":"; };
    Counts counts;
    std::size_t renumbered = 0;
    for_each_record(c, [&](const NewRecord& r) {
        if (!r.origin) {
            ++counts.added;
            show(counts, out,
                 where(r.place) + " added " + shown(c.file.columns[0], r.after) + " " +
                     shown(c.file.columns[1], r.after));
            return true;
        }
        if (*r.origin != r.place) ++renumbered;
        if (r.before == r.after) return true;
        ++counts.changed;
        const std::string was =
            *r.origin != r.place ? " (was " + std::to_string(*r.origin + 1) + ")" : "";
        show(counts, out, where(r.place) + was + changed_fields(c.file, r.before, r.after));
        return true;
    });
    if (counts.shown > shown_at_most)
        out << "... and " << counted(counts.shown - shown_at_most, "more record") << '\n';
    for (const std::uint32_t o : c.removed) {
        ++counts.removed;
        const std::string_view before = c.old.record(o);
        out << where(o) << " removed " << shown(c.file.columns[0], before) << " "
            << shown(c.file.columns[1], before) << '\n';
    }
    if (renumbered > 0) out << counted(renumbered, "record") << " after those removed move up\n";
    return counts;
}

// Why a short record would not be the last of the file as it is to be: only the last can be.
Outcome short_only_last(ChangeRequest& c) {
    const std::size_t length = c.file.record_length;
    const std::uint32_t count = c.old.count();
    std::optional<std::uint32_t> last_kept;  // the last old record not removed
    for (std::uint32_t o = count; o > 0 && !last_kept; --o)
        if (!std::binary_search(c.removed.begin(), c.removed.end(), o - 1)) last_kept = o - 1;
    const auto refused = [](std::uint32_t line) {
        return at_line(line, "only the last record can be short");
    };
    const std::vector<GivenRecords::Given>& changed = c.given.changed();
    const std::vector<GivenRecords::Given>& added = c.given.added();
    for (const GivenRecords::Given& g : changed)
        if (g.length() < length && (!added.empty() || g.origin != last_kept))
            return refused(g.line);
    for (std::size_t k = 0; k + 1 < added.size(); ++k)
        if (added[k].length() < length) return refused(added[k].line);
    // The old file's short last record, kept as it was, with records added after it.
    const bool changed_last = !changed.empty() && changed.back().origin == last_kept;
    if (last_kept && !changed_last && !added.empty() && c.old.record(*last_kept).size() < length)
        return refused(added.front().line);
    return {};
}

// Refuses what the change adds or changes that a statement would stop at, or that would read
// otherwise than it is written; false when it did. With --as-written each is a warning.
bool amounts_fine(ChangeRequest& c, std::ostream& err) {
    bool fine = true;
    const auto object = [&](std::uint32_t line, const std::string& why) {
        err << c.source << ':' << line << ": " << (c.as_written ? "warning: " : "") << why
            << (c.as_written ? ", kept as written" : "") << '\n';
        fine = fine && c.as_written;
    };
    for_each_given(c, [&](const NewRecord& r) {
        if (r.origin && r.before == r.after) return true;
        const std::optional<std::string_view> before =
            r.origin ? std::optional<std::string_view>(r.before) : std::nullopt;
        const std::vector<const RecordColumn*> changed = changed_columns(c.file, before, r.after);
        for (const std::string& why : amount_failures(c.file, r.after, changed))
            object(r.line, why + (c.as_written ? " (a statement stops here)"
                                               : " (a statement would stop here)"));
        for (const std::string& why : misread_amounts(r.after, changed)) object(r.line, why);
        return true;
    });
    return fine;
}

// What check writes, of which only the last line is kept (its summary): a check of many
// findings is not held whole.
class LastLine : public std::streambuf {
public:
    // The last line written, or none when nothing was.
    std::optional<std::string> last() const {
        if (!written_) return std::nullopt;
        return line_.empty() ? ended_ : line_;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        take(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        for (std::streamsize k = 0; k < n; ++k) take(text[k]);
        return n;
    }

private:
    void take(char c) {
        written_ = true;
        if (c != '\n') {
            line_ += c;
            return;
        }
        ended_.swap(line_);
        line_.clear();
    }
    bool written_ = false;
    std::string line_;   // under way
    std::string ended_;  // the last one ended
};

// The files checked after a write: check's closing line, or why they could not be (the other
// file is missing, say, while an import starts a shop from nothing).
void check_after(FilePort& files, std::ostream& out) {
    LastLine last;
    std::ostream report(&last);
    std::ostringstream trouble;
    run_check(files, report, trouble);
    const std::optional<std::string> summary = last.last();
    if (!summary) {
        std::string why = trouble.str();
        if (why.rfind(std::string(program) + ": ", 0) == 0)
            why.erase(0, std::string(program).size() + 2);
        out << "not checked: " << why;
        return;
    }
    out << "checked: " << *summary << '\n';
}

}  // namespace

ToolStatus apply_change(DataFiles data, ChangeRequest& change, std::ostream& out,
                        std::ostream& err) {
    const std::string name = change.file.file_name;
    Counts counts;
    try {
        if (const Outcome placed = short_only_last(change); !placed) {
            err << said_in(change.source, placed.failure()) << '\n'
                << program << ": nothing written\n";
            return ToolStatus::findings;
        }
        if (!amounts_fine(change, err) || !statements_fine(change, data.files, err)) {
            err << program << ": nothing written\n";
            return ToolStatus::findings;
        }
        counts = show_changes(change, out);
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n' << program << ": nothing written\n";
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n' << program << ": nothing written\n";
        return ToolStatus::unusable;
    }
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
    const FileContent content = [&change](const BytesWriter& write) -> Outcome {
        Outcome done;
        try {
            for_each_record(change, [&](const NewRecord& r) {
                done = write(r.after);
                return done.ok();
            });
        } catch (const RuntimeFailure& f) {
            return failed(reading_failed(f));
        } catch (const DataChanged& c) {
            return failed(reading_failed(c));
        }
        return done;
    };
    const Result<std::string> kept = data.writer.replace(name, content, change.backup);
    if (!kept) {
        err << program << ": " << kept.why() << "; the file is as it was\n";
        return ToolStatus::unusable;
    }
    out << program << ": " << data.files.shown_path(name) << " written"
        << (kept.value().empty() ? std::string("; no backup kept")
                                 : "; the old one is kept as " + kept.value())
        << '\n';
    change.given.let_go();
    check_after(data.files, out);
    return ToolStatus::ok;
}

bool open_for_change(DataFiles data, bool lock, FileRecords& old, std::ostream& err) {
    if (lock) {
        if (const Outcome locked = data.writer.lock(old.name()); !locked) {
            err << program << ": " << locked.why() << '\n';
            return false;
        }
    }
    return old.open(true, err);
}

void for_each_record(ChangeRequest& change, const NewRecordHandler& each) {
    const std::vector<GivenRecords::Given>& given = change.given.changed();
    auto changed = given.begin();
    auto removed = change.removed.begin();
    std::uint32_t place = 0;
    for (std::uint32_t o = 0; o < change.old.count(); ++o) {
        if (removed != change.removed.end() && *removed == o) {
            ++removed;
            continue;
        }
        const std::string_view before = change.old.record(o);
        NewRecord r{place++, o, before, before, 0};
        if (changed != given.end() && changed->origin == o) {
            r.after = change.given.bytes(*changed);
            r.line = changed->line;
            ++changed;
        }
        if (!each(r)) return;
    }
    for (const GivenRecords::Given& a : change.given.added())
        if (!each(NewRecord{place++, std::nullopt, {}, change.given.bytes(a), a.line})) return;
}

void for_each_given(ChangeRequest& change, const NewRecordHandler& each) {
    for (const GivenRecords::Given& g : change.given.changed())
        if (!each(
                NewRecord{0, g.origin, change.old.record(g.origin), change.given.bytes(g), g.line}))
            return;
    for (const GivenRecords::Given& a : change.given.added())
        if (!each(NewRecord{0, std::nullopt, {}, change.given.bytes(a), a.line})) return;
}

}  // namespace acctstmt::datatool
