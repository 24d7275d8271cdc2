#include "datatool/typed_statements.hpp"

#include <algorithm>

#include "data/record_file.hpp"
#include "datatool/reach.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

namespace {

// The others a statement collects, for people: three named, the rest counted.
constexpr std::size_t others_named = 3;
// Pairs reached are few when they are at most one in this many of those held or reached.
constexpr std::size_t few_reached = 64;

}  // namespace

TypedStatements::TypedStatements(const NameTable& pairs, const PerName<std::uint8_t>& marks)
    : pairs_(pairs), marks_(marks) {
    for (std::uint32_t p = 0; p < pairs_.size(); ++p) {
        if (marks_[p] != 0) order_.push_back(p);
        if ((marks_[p] & reached) != 0) reached_.push_back(p);
    }
    // A change of a few records reaches a few pairs: a customer is asked about those first.
    if (reached_.size() * few_reached > order_.size()) reached_.clear();
    std::sort(order_.begin(), order_.end(), [this](std::uint32_t a, std::uint32_t b) {
        const NameKey& x = pairs_.key(a);
        const NameKey& y = pairs_.key(b);
        const int last = last_of(x).compare(last_of(y));
        return last != 0 ? last < 0 : first_of(x) < first_of(y);
    });
}

std::vector<std::uint32_t> TypedStatements::collected(const TypedNames& typed) const {
    const auto last = [this](std::uint32_t p) { return last_of(pairs_.key(p)); };
    const auto first = [this](std::uint32_t p) { return first_of(pairs_.key(p)); };
    std::vector<std::uint32_t> out;
    // Each last name the typed one begins, and within it only the first names the typed one
    // begins: a search each, not a walk over all of a last name's pairs.
    auto it = std::lower_bound(
        order_.begin(), order_.end(), std::string_view(typed.last_name),
        [&last](std::uint32_t p, std::string_view typed_last) { return last(p) < typed_last; });
    while (it != order_.end() && prefix_match(last(*it), typed.last_name)) {
        const std::string_view this_last = last(*it);
        const auto run_end = std::partition_point(
            it, order_.end(), [&](std::uint32_t p) { return last(p) == this_last; });
        for (auto f = std::lower_bound(it, run_end, std::string_view(typed.first_name),
                                       [&first](std::uint32_t p, std::string_view typed_first) {
                                           return first(p) < typed_first;
                                       });
             f != run_end && prefix_match(first(*f), typed.first_name); ++f)
            out.push_back(*f);
        it = run_end;
    }
    return out;
}

std::optional<TypedStatements::Candidate> TypedStatements::consider(std::uint32_t record,
                                                                    CustomerFields customer) const {
    TypedNames typed{std::string(typed_name(customer.last_name())),
                     std::string(typed_name(customer.first_name()))};
    // Names the console does not take cannot be typed.
    if (typed.last_name.size() < shortest_typed_name ||
        typed.first_name.size() < shortest_typed_name)
        return std::nullopt;
    if (!reached_.empty() && std::none_of(reached_.begin(), reached_.end(), [&](std::uint32_t p) {
            return names_match(last_of(pairs_.key(p)), first_of(pairs_.key(p)), typed);
        }))
        return std::nullopt;
    std::vector<std::uint32_t> pairs = collected(typed);
    // A pair the change touches that this file does not hold may still be the one reached.
    const bool reaches = std::any_of(
        pairs.begin(), pairs.end(), [this](std::uint32_t p) { return (marks_[p] & reached) != 0; });
    std::erase_if(pairs, [this](std::uint32_t p) { return (marks_[p] & held) == 0; });
    // One pair of names' transactions alone make that pair's own statement.
    if (pairs.size() < 2 || !reaches) return std::nullopt;
    return Candidate{record, std::move(typed),
                     names_of(customer.last_name(), customer.first_name()), name_key(customer),
                     std::move(pairs)};
}

void TypedStatements::add(Candidate c) {
    if (!typed_before_.insert(c.typed.last_name + '\0' + c.typed.first_name).second) return;
    Statement s{c.record, std::move(c.names), std::move(c.typed), {}, {}, {}};
    std::size_t named = 0;
    for (const std::uint32_t p : c.pairs) {
        by_pair_[p].push_back(static_cast<std::uint32_t>(statements_.size()));
        const NameKey& key = pairs_.key(p);
        if (key == c.own) continue;
        if (named++ < others_named)
            s.others += (s.others.empty() ? "" : ", ") + names_of(last_of(key), first_of(key));
    }
    if (named > others_named)
        s.others += " and " + std::to_string(named - others_named) + " other customers";
    statements_.push_back(std::move(s));
}

void TypedStatements::feed(std::uint32_t record, std::uint32_t pair, const StoredAmounts& amounts,
                           TransactionFields t) {
    const auto it = by_pair_.find(pair);
    if (it == by_pair_.end()) return;
    for (const std::uint32_t k : it->second) {
        Statement& s = statements_[k];
        if (const auto stop = s.sums.take(amounts, record)) s.why = failure_text(*stop, t);
    }
}

std::vector<TypedStatements::Stop> TypedStatements::stops() const {
    std::vector<Stop> all;
    for (const Statement& s : statements_) {
        if (s.sums.stopped_at == 0) continue;
        all.push_back({s.customer, s.typed.last_name + '\0' + s.typed.first_name, s.names,
                       visible_text(s.typed.last_name) + " / " + visible_text(s.typed.first_name),
                       s.others, s.sums.stopped_at, s.why});
    }
    return all;
}

}  // namespace acctstmt::datatool
