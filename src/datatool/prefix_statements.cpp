#include "datatool/prefix_statements.hpp"

#include <unordered_set>

#include "data/record_file.hpp"
#include "datatool/reach.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// The others a statement collects, for people: three named, the rest counted.
constexpr std::size_t others_named = 3;

}  // namespace

void PrefixStatements::add_customer(std::uint32_t record, std::string_view last,
                                    std::string_view first) {
    TypedNames typed{std::string(typed_name(last)), std::string(typed_name(first))};
    // Names the console does not take cannot be typed.
    if (typed.last_name.size() < shortest_typed_name ||
        typed.first_name.size() < shortest_typed_name)
        return;
    customers_.push_back({record, std::move(typed), std::string(last), std::string(first)});
}

void PrefixStatements::add_names(std::string_view last, std::string_view first) {
    names_.try_emplace({std::string(last), std::string(first)});
}

bool PrefixStatements::any_wider() {
    // Customers typed alike make one statement, named by the first of them.
    std::unordered_set<std::string> typed_before;
    for (const Customer& c : customers_) {
        std::vector<decltype(names_)::iterator> collected;
        // Each last name the typed one begins, and within it only the first names the typed
        // one begins: one run of the map each (a shop of many customers of one last name
        // would otherwise have every customer walk all of them).
        for (auto it = names_.lower_bound({c.typed.last_name, std::string()});
             it != names_.end() && prefix_match(it->first.first, c.typed.last_name);) {
            const std::string last = it->first.first;
            for (it = names_.lower_bound({last, c.typed.first_name});
                 it != names_.end() && it->first.first == last &&
                 prefix_match(it->first.second, c.typed.first_name);
                 ++it)
                collected.push_back(it);
            // The next last name: the least text after this one is it with a NUL added.
            it = names_.lower_bound({last + '\0', std::string()});
        }
        // One pair of names' transactions alone make that pair's own statement.
        if (collected.size() < 2) continue;
        if (!typed_before.insert(c.typed.last_name + '\0' + c.typed.first_name).second) continue;
        Wide w{c.record, names_of(c.last, c.first), c.typed, {}, {}, {}, 0, {}};
        std::size_t named = 0;
        for (const auto& it : collected) {
            it->second.push_back(wide_.size());
            if (it->first.first == c.last && it->first.second == c.first) continue;
            if (named++ < others_named)
                w.others +=
                    (w.others.empty() ? "" : ", ") + names_of(it->first.first, it->first.second);
        }
        if (named > others_named)
            w.others += " and " + std::to_string(named - others_named) + " other customers";
        wide_.push_back(std::move(w));
    }
    if (wide_.empty()) return false;
    std::size_t involved = 0;
    for (const auto& [names, statements] : names_) involved += statements.empty() ? 0 : 1;
    keys_.reserve(involved);  // never moved again: by_key_ points into them
    for (const auto& [names, statements] : names_) {
        if (statements.empty()) continue;
        keys_.push_back(names.second + names.first);
        by_key_.emplace(keys_.back(), statements);
    }
    return true;
}

void PrefixStatements::feed(std::uint32_t record, TransactionFields t) {
    const auto it = by_key_.find(t.name_key());
    if (it == by_key_.end()) return;
    for (const std::size_t k : it->second) {
        Wide& w = wide_[k];
        if (w.stopped_at != 0) continue;
        try {
            (void)tally_transaction(t, w.typed, w.amounts, w.totals);
        } catch (const RuntimeFailure& f) {
            w.stopped_at = record;
            w.why = failure_text(f, t);
        }
    }
}

std::vector<PrefixStatements::Stop> PrefixStatements::stops() const {
    std::vector<Stop> all;
    for (const Wide& w : wide_) {
        if (w.stopped_at == 0) continue;
        all.push_back({w.customer, w.names + ": typed as " + visible_text(w.typed.last_name) +
                                       " / " + visible_text(w.typed.first_name) +
                                       ", the statement also holds the transactions of " +
                                       w.others + " and stops at " + transaction_file_name + ":" +
                                       std::to_string(w.stopped_at) + ": " + w.why});
    }
    return all;
}

}  // namespace acctstmt::datatool
