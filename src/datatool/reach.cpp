/*
 * Finds the customers whose names, typed as far as keys allow, bring up an earlier record instead.
 * add() takes each customer on a first walk and files those whose names are cut short; see() then
 * takes the records again from the first, cutting each to the filed lengths. The first record to
 * match settles everyone waiting under that text, and shadowed() hands the results out by
 * customer.
 */
#include "datatool/reach.hpp"

#include <algorithm>
#include <tuple>

#include "console/key_decoder.hpp"
#include "data/typed_names.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

std::string_view typeable(std::string_view field) {
    const auto end = std::find_if(field.begin(), field.end(), [](char c) {
        return !typed_as_character(static_cast<std::uint8_t>(c));
    });
    return field.substr(0, static_cast<std::size_t>(end - field.begin()));
}

std::string_view typed_name(std::string_view field) {
    return without_trailing_blanks(typeable(field));
}

std::optional<std::string> Reach::add(CustomerFields c, std::uint32_t n) {
    const std::string_view last = typeable(c.last_name());
    const std::string_view first = typeable(c.first_name());
    for (const auto& [what, field, typed] :
         {std::tuple{"last", c.last_name(), last}, std::tuple{"first", c.first_name(), first}}) {
        if (typed.size() >= shortest_typed_name) continue;
        const std::string stop = '"' + visible_text(field.substr(typed.size(), 1)) + '"';
        if (typed.empty())
            return std::string("its ") + what + " name begins with " + stop +
                   ", which no key types";
        return std::string("its ") + what + " name can be typed only as \"" + visible_text(typed) +
               "\" (up to " + stop + "), and a name takes 2 characters";
    }
    // Typed in full, only a record with the same names comes first: a repeat, said elsewhere.
    if (last.size() == c.last_name().size() && first.size() == c.first_name().size())
        return std::nullopt;
    // The group fixes both lengths, so the joined text can be split only one way: ABC and JOHN are
    // filed under {3, 4} as ABCJOHN.
    groups_[{last.size(), first.size()}][std::string(last) + std::string(first)].push_back(n);
    return std::nullopt;
}

void Reach::see(CustomerFields record, std::uint32_t n) {
    const std::string_view last = record.last_name();
    const std::string_view first = record.first_name();
    for (auto group = groups_.begin(); group != groups_.end();) {
        auto& [lengths, customers] = *group;
        // For {3, 4}, a record ABCD / JOHNNY is also cut to ABCJOHN and so matches the customers
        // filed there.
        const auto it = customers.find(std::string(last.substr(0, lengths.first)) +
                                       std::string(first.substr(0, lengths.second)));
        if (it != customers.end()) {
            // The first record that begins so: every customer after it is never reached.
            for (const std::uint32_t k : it->second)
                if (k > n)
                    found_.push_back({k, n,
                                      '"' + visible_text(last.substr(0, lengths.first)) + "\" \"" +
                                          visible_text(first.substr(0, lengths.second)) + '"'});
            // Erased at the first match, which is at the latest the customer's own record, so no
            // customer is reported twice or claimed by a later record.
            customers.erase(it);
        }
        group = customers.empty() ? groups_.erase(group) : std::next(group);
    }
}

std::vector<Reach::Shadowed> Reach::shadowed() const {
    std::vector<Shadowed> out = found_;
    // found_ is in the order of the records that got in first, not of the customers.
    std::sort(out.begin(), out.end(),
              [](const Shadowed& a, const Shadowed& b) { return a.record < b.record; });
    return out;
}

}  // namespace acctstmt::datatool
