#include "datatool/reached_statements.hpp"

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "datatool/name_table.hpp"
#include "datatool/pair_statement.hpp"
#include "datatool/record_columns.hpp"
#include "datatool/record_texts.hpp"
#include "datatool/typed_statements.hpp"

namespace acctstmt::datatool {

namespace {

// A version of a data file: each record handed over in order with its number (from 1).
using Each = std::function<void(std::uint32_t number, std::string_view record)>;
using Walk = std::function<void(const Each&)>;

// The file as it is, and as the change makes it.
Walk walk_before(ChangeRequest& c) {
    return [&c](const Each& each) {
        for (std::uint32_t o = 0; o < c.old.count(); ++o) each(o + 1, c.old.record(o));
    };
}
Walk walk_after(ChangeRequest& c) {
    return [&c](const Each& each) {
        for_each_record(c, [&each](const NewRecord& r) {
            each(r.place + 1, r.after);
            return true;
        });
    };
}
// The other data file as it is (missing: no records).
Walk walk_file(RecordStream& file) {
    return [&file](const Each& each) {
        if (!file.is_open()) return;
        file.rewind();
        const auto length = static_cast<std::size_t>(file.record_length());
        for (auto r = file.next(); !r.empty(); r = file.next())
            each(file.number(), {reinterpret_cast<const char*>(r.data()), length});
    };
}

// A customer record's bytes as the programs read them: a short one zero-filled.
std::array<std::uint8_t, customer_layout.record_length> whole_customer(std::string_view record) {
    std::array<std::uint8_t, customer_layout.record_length> whole{};
    std::copy(record.begin(), record.end(), whole.begin());
    return whole;
}

// The statements a version of the files makes that stop, by what names each (a pair of names,
// or typed names), with what is said of it.
using Stops = std::map<std::string, std::string>;

// master.DAT's pairs of names, marked as held by the version at hand and reached by the change.
struct Pairs {
    NameTable table;
    PerName<std::uint8_t> marks;
    // The number of a record's pair, marked so too. The names are the record's first bytes; a
    // short record's missing ones are zeros.
    std::uint32_t add(std::string_view record, std::uint8_t mark) {
        const std::uint32_t p = table.add(key_of(record)).first;
        marks.cover(p);
        marks[p] |= mark;
        return p;
    }
    // Before the next version is walked: no pair held.
    void let_go_of_held() {
        for (std::uint32_t p = 0; p < table.size(); ++p) marks[p] &= ~TypedStatements::held;
    }
};

// The typed statements of the customers that reach the pairs marked, over `master`.
void typed_stops(const Pairs& pairs, const Walk& customers, const Walk& master, Stops& stops) {
    TypedStatements typed(pairs.table, pairs.marks);
    customers([&typed](std::uint32_t n, std::string_view record) {
        const auto whole = whole_customer(record);
        typed.add_customer(n, CustomerFields(whole));
    });
    if (!typed.any()) return;
    master([&](std::uint32_t n, std::string_view record) {
        if (const auto pair = pairs.table.find(key_of(record)))
            typed.feed(n, *pair, TransactionFields(whole_transaction(record)));
    });
    for (const TypedStatements::Stop& s : typed.stops())
        stops.emplace("typed " + s.typed, s.names + " (" + customer_file_name + ":" +
                                              std::to_string(s.customer) + ") typed as " +
                                              s.typed_shown + ", with the transactions of " +
                                              s.others + ": " + s.why + ", at " +
                                              transaction_file_name + ":" + std::to_string(s.at));
}

// A version of master.DAT: each reached pair's own statement, and the typed statements.
Stops master_stops(Pairs& pairs, const Walk& customers, const Walk& master) {
    Stops stops;
    pairs.let_go_of_held();
    PerName<PairStatement> statements;
    master([&](std::uint32_t n, std::string_view record) {
        const std::uint32_t p = pairs.add(record, TypedStatements::held);
        if ((pairs.marks[p] & TypedStatements::reached) == 0) return;
        statements.cover(p);
        const auto whole = whole_transaction(record);
        const TransactionFields t(whole);
        if (const auto stop = statements[p].take(stored_amounts(t), n))
            stops.emplace("pair " + std::string(key_text(pairs.table.key(p))),
                          names_of(t.last_name(), t.first_name()) + ": " + failure_text(*stop, t) +
                              ", at " + transaction_file_name + ":" + std::to_string(n));
    });
    typed_stops(pairs, customers, master, stops);
    return stops;
}

// Says each stop of `will` that `was` has not: a refusal, or with --as-written a warning.
bool no_new_stops(const Stops& was, const Stops& will, const ChangeRequest& c, std::ostream& err) {
    bool fine = true;
    for (const auto& [what, said] : will) {
        if (was.count(what) != 0) continue;
        if (c.as_written)
            err << c.source << ": warning: " << said
                << " (the statement stops there), kept as written\n";
        else
            err << c.source << ": " << said << " (the statement would stop there)\n";
        fine = c.as_written;
    }
    return fine;
}

// Opens the other data file; a missing one has no records. False with the message written
// when it cannot be read.
bool open_other(FilePort& files, RecordStream& file, const char* name, std::ostream& err) {
    if (files.kind(name) == FileKind::missing) return true;
    return open_data_file(file, name, err);
}

}  // namespace

bool statements_fine(ChangeRequest& c, FilePort& files, std::ostream& err) {
    const bool transactions = &c.file == &transaction_columns();
    RecordStream other(
        files, transactions ? customer_layout.record_length : transaction_layout.record_length);
    if (!open_other(files, other, transactions ? customer_file_name : transaction_file_name, err))
        return false;
    Pairs pairs;
    if (!transactions) {
        // The transactions stay as they are: every pair is held and may be reached.
        walk_file(other)([&pairs](std::uint32_t, std::string_view record) {
            pairs.add(record, TypedStatements::held | TypedStatements::reached);
        });
        Stops was;
        Stops will;
        typed_stops(pairs, walk_before(c), walk_file(other), was);
        typed_stops(pairs, walk_after(c), walk_file(other), will);
        return no_new_stops(was, will, c, err);
    }
    // The pairs whose transactions the change adds, changes or removes.
    for_each_given(c, [&pairs](const NewRecord& r) {
        if (r.origin && r.before == r.after) return true;
        pairs.add(r.after, TypedStatements::reached);
        if (r.origin) pairs.add(r.before, TypedStatements::reached);
        return true;
    });
    for (const std::uint32_t o : c.removed) pairs.add(c.old.record(o), TypedStatements::reached);
    if (pairs.table.size() == 0) return true;
    const Stops was = master_stops(pairs, walk_file(other), walk_before(c));
    const Stops will = master_stops(pairs, walk_file(other), walk_after(c));
    return no_new_stops(was, will, c, err);
}

}  // namespace acctstmt::datatool
