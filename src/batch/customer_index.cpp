#include "batch/customer_index.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "data/customer_file.hpp"

namespace acctstmt::batch {

std::uint64_t CustomerIndex::hash_of(std::string_view name_key) {
    return std::hash<std::string_view>()(name_key);
}

void CustomerIndex::build(RecordStream& names, std::uint32_t start_at) {
    // Every record's hash; the first of each hash is a customer unless another record of that
    // hash came first with other names, which only the second walk can tell.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> all;
    all.reserve(names.records());
    names.rewind();
    for (auto r = names.next(); !r.empty(); r = names.next()) {
        const NameKey key = name_key(CustomerFields(r));
        all.emplace_back(hash_of(key_text(key)), names.number());
    }
    std::sort(all.begin(), all.end());

    // The hashes of more than one record: the distinct names among them, each at its first record.
    struct Names {
        NameKey key;
        std::uint32_t first;
    };
    std::unordered_map<std::uint64_t, std::vector<Names>> shared;
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i].first == all[i + 1].first) shared.try_emplace(all[i].first);
    std::vector<std::uint32_t> firsts;
    if (!shared.empty()) {
        names.rewind();
        for (auto r = names.next(); !r.empty(); r = names.next()) {
            const NameKey key = name_key(CustomerFields(r));
            const auto it = shared.find(hash_of(key_text(key)));
            if (it == shared.end()) continue;
            auto& seen = it->second;
            const bool known =
                std::any_of(seen.begin(), seen.end(), [&](const Names& n) { return n.key == key; });
            if (!known)
                seen.push_back({key, names.number()});
            else if (names.number() >= start_at)
                ++repeated_;
        }
        for (const auto& [hash, seen] : shared)
            for (const Names& n : seen) firsts.push_back(n.first);
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool alone = (i == 0 || all[i - 1].first != all[i].first) &&
                           (i + 1 == all.size() || all[i + 1].first != all[i].first);
        if (alone) firsts.push_back(all[i].second);
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(all);

    std::sort(firsts.begin(), firsts.end());
    records_.clear();
    for (const std::uint32_t n : firsts)
        if (n >= start_at) records_.push_back(n);
    records_.shrink_to_fit();
    // Each customer's hash, from one more walk: cheaper in memory than keeping the pairs.
    std::size_t size = 16;
    while (size < records_.size() + records_.size() / 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    names.rewind();
    std::size_t next = 0;
    for (auto r = names.next(); !r.empty() && next < records_.size(); r = names.next()) {
        if (names.number() != records_[next]) continue;
        const NameKey key = name_key(CustomerFields(r));
        const std::uint64_t h = hash_of(key_text(key));
        std::size_t at = h & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = ((h >> 32) << 32) | (static_cast<std::uint64_t>(next) + 1);
        ++next;
    }
}

}  // namespace acctstmt::batch
