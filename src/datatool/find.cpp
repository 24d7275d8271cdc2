// find: the statement the console makes for typed names, without printing it.

#include <ostream>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "console/key_decoder.hpp"
#include "data/customer_file.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_texts.hpp"
#include "output/number_format.hpp"
#include "output/statement_layout.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// The bytes a name prompt holds after these UTF-8 characters are typed, as the console
// decodes them; or why it cannot hold them.
struct Typed {
    std::string bytes;
    std::string refusal;
};

// `refusal` decides: it is empty when the name can be used. For a name refused by its value or
// length, `bytes` is filled in all the same, so callers must look at `refusal` first.
Typed typed_at_console(std::string_view utf8) {
    Typed typed;
    std::string refused;
    const std::optional<std::string> bytes = typed_text(utf8, &refused);
    if (!bytes) {
        typed.refusal = "\"" + refused + "\" cannot be typed at acctstmt's prompt";
        return typed;
    }
    typed.bytes = *bytes;
    // Tested before the length, because "X" is a single byte and would otherwise be refused as too
    // short, with the wrong reason.
    if (typed.bytes == "X")
        typed.refusal = "\"X\" at a name prompt returns to the menu instead of looking up";
    else if (typed.bytes.size() < shortest_typed_name)
        typed.refusal = "acctstmt asks again for a name shorter than 2 characters";
    else if (typed.bytes.size() > longest_line_entry)
        typed.refusal = "a name prompt takes at most 255 characters";
    return typed;
}

// Only A to Z change; bytes outside ASCII stay as they are, whatever the locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The typed names differ from the field only in letter case or blanks around them.
bool same_but_case_or_blanks(std::string_view field, const std::string& typed) {
    // The typed name need only begin the field: " smith" fits "Smithson". A field shorter than the
    // typed name does not fit, and a typed name of nothing but blanks fits no field, where an
    // empty prefix would otherwise fit them all.
    const std::string f = lower(trimmed(field, " "));
    const std::string t = lower(trimmed(typed, " "));
    return !t.empty() && f.compare(0, t.size(), t) == 0;
}

// The customers these names find, the first being the statement's; false when none.
bool find_customers(RecordStream& names, const TypedNames& typed, bool any_first,
                    std::ostream& out) {
    int found = 0;
    // Near misses are kept until the whole file is read, since they are shown only when no record
    // matches exactly.
    std::vector<std::string> near;
    for (auto r = names.next(); !r.empty(); r = names.next()) {
        const CustomerFields f(r);
        const std::string where =
            std::string(customer_file_name) + ':' + std::to_string(names.number()) + ": ";
        // The first match in file order is the one marked as the addressee; later matches are
        // listed without the mark.
        if (names_match(f.last_name(), f.first_name(), typed)) {
            out << where << names_of(f.last_name(), f.first_name())
                << (found == 0 ? " (the statement is addressed to this customer)" : "") << '\n';
            ++found;
        } else if (same_but_case_or_blanks(f.last_name(), typed.last_name) &&
                   (any_first || same_but_case_or_blanks(f.first_name(), typed.first_name))) {
            near.push_back(where + names_of(f.last_name(), f.first_name()));
        }
    }
    if (found == 0) {
        out << "no customer record begins with these names exactly";
        out << (near.empty() ? "\n" : "; differing in letter case or blanks only:\n");
        for (const std::string& line : near) out << line << '\n';
    }
    return found > 0;
}

// The statement pass over master.DAT for these names; false when it stops.
bool statement(RecordStream& master, const TypedNames& typed, std::ostream& out) {
    // The totals are printed at the last whole record: without one, there are none.
    if (master.records() == 0) {
        // With no record to stop at, this counts as a statement made, so the result of `run_find`
        // then rests on whether a customer was found.
        out << transaction_file_name
            << ": no whole record: acctstmt shows nothing and prints no heading, address or "
               "totals, only the form feed that ends a statement\n";
        return true;
    }
    // Both live across the whole loop and are handed to each `tally_transaction` call, so the
    // records must be taken in file order, one after another.
    TransactionAmounts amounts;
    Totals totals;
    int listed = 0;
    int settled = 0;
    for (auto r = master.next(); !r.empty(); r = master.next()) {
        const TransactionFields t(r);
        try {
            // Only a failure in tallying is caught here, and it makes the statement stop at this
            // record. One raised by `master.next()` lies outside the try and reaches `run_find`,
            // which reports the file as unusable instead.
            const TransactionVerdict verdict = tally_transaction(t, typed, amounts, totals);
            // A matching record counts as either listed or settled, so the two add up to those
            // picked: 3 listed and 2 settled give 5.
            if (verdict.matches) ++(verdict.listed ? listed : settled);
        } catch (const RuntimeFailure& f) {
            out << transaction_file_name << ':' << master.number() << ": "
                << names_of(t.last_name(), t.first_name()) << ": " << failure_text(f, t)
                << " (the statement stops here)\n"
                << transaction_file_name << ": " << counted(listed, "line")
                << " listed before it stops\n";
            return false;
        }
    }
    out << transaction_file_name << ": " << counted(listed + settled, "transaction")
        << " picked: " << listed << " listed, " << settled << " settled\n";
    for (const LabelledAmount& line : totals_lines(totals))
        out << line.label << format_masked(line.amount, amount_mask) << '\n';
    out << balance_label << format_masked(totals.balance_due, amount_mask) << '\n';
    return true;
}

}  // namespace

// The typed names are decoded first, then both files are opened, so a refused name or a file that
// cannot be opened ends the run before anything is written on `out`. Findings go to `out`, and
// what makes the run unusable goes to `err`.
ToolStatus run_find(FilePort& files, const std::string& last_name,
                    const std::optional<std::string>& first_name, std::ostream& out,
                    std::ostream& err) {
    TypedNames typed;
    // Each entry pairs a label with the name given and the place for its decoded bytes. A null
    // pointer stands for a first name not given: it is skipped, and `typed.first_name` stays
    // empty.
    for (const auto& [what, name, into] :
         {std::tuple{"last name", &last_name, &typed.last_name},
          std::tuple{"first name", first_name ? &*first_name : nullptr, &typed.first_name}}) {
        if (name == nullptr) continue;
        Typed t = typed_at_console(*name);
        if (!t.refusal.empty()) {
            err << program << ": " << what << " \"" << *name << "\": " << t.refusal << '\n';
            return ToolStatus::unusable;
        }
        *into = std::move(t.bytes);
    }
    RecordStream names(files, customer_layout.record_length);
    RecordStream master(files, transaction_layout.record_length);
    if (!open_data_file(names, customer_file_name, err) ||
        !open_data_file(master, transaction_file_name, err))
        return ToolStatus::unusable;
    if (!first_name) out << "note: any first name (acctstmt needs one typed)\n";
    try {
        // Two separate results, not one joined condition, so that the statement is worked out even
        // when no customer matches: transactions are picked by the typed names, not by a customer
        // record.
        const bool found = find_customers(names, typed, !first_name, out);
        const bool made = statement(master, typed, out);
        // Checked once both passes have read their files; a change found here makes the run
        // unusable, whatever findings are already on `out`.
        names.verify_unchanged();
        master.verify_unchanged();
        return found && made ? ToolStatus::ok : ToolStatus::findings;
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n';
        return ToolStatus::unusable;
    }
}

}  // namespace acctstmt::datatool
