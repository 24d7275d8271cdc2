#include "batch/customer_index.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "data/customer_file.hpp"

namespace acctstmt::batch {

namespace {

using HashedRecords = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // hash, record

// Every record's hash, sorted by hash and record.
HashedRecords hash_every_record(RecordStream& names) {
    HashedRecords all;
    all.reserve(names.records());
    names.rewind();
    for (auto r = names.next(); !r.empty(); r = names.next())
        all.emplace_back(CustomerIndex::hash_of(key_text(name_key(CustomerFields(r)))),
                         names.number());
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

std::uint64_t CustomerIndex::hash_of(std::string_view name_key) {
    return std::hash<std::string_view>()(name_key);
}

std::vector<std::uint32_t> CustomerIndex::first_records(RecordStream& names,
                                                        std::uint32_t start_at) {
    // A hash of one record only is that customer's; the records of a shared hash (the same
    // names, or different names by chance) are told apart by a second walk.
    HashedRecords all = hash_every_record(names);
    std::vector<std::uint32_t> firsts;
    std::unordered_map<std::uint64_t, std::vector<std::pair<NameKey, std::uint32_t>>> shared;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool after_same = i > 0 && all[i - 1].first == all[i].first;
        const bool before_same = i + 1 < all.size() && all[i + 1].first == all[i].first;
        if (!after_same && !before_same)
            firsts.push_back(all[i].second);
        else
            shared.try_emplace(all[i].first);
    }
    HashedRecords().swap(all);
    if (shared.empty()) return firsts;
    // The hashes of more than one record: the different names among them, each at its first.
    names.rewind();
    for (auto r = names.next(); !r.empty(); r = names.next()) {
        const NameKey key = name_key(CustomerFields(r));
        const auto it = shared.find(hash_of(key_text(key)));
        if (it == shared.end()) continue;
        auto& seen = it->second;
        const bool known =
            std::any_of(seen.begin(), seen.end(), [&](const auto& n) { return n.first == key; });
        if (!known)
            seen.emplace_back(key, names.number());
        else if (names.number() >= start_at)
            ++repeated_;
    }
    for (const auto& [hash, seen] : shared)
        for (const auto& [key, first] : seen) firsts.push_back(first);
    return firsts;
}

void CustomerIndex::build(RecordStream& names, std::uint32_t start_at) {
    repeated_ = 0;
    std::vector<std::uint32_t> firsts = first_records(names, start_at);
    std::sort(firsts.begin(), firsts.end());
    records_.clear();
    for (const std::uint32_t n : firsts)
        if (n >= start_at) records_.push_back(n);
    records_.shrink_to_fit();
    fill_table(names);
}

// Each customer's hash, from one more walk: cheaper in memory than keeping the pairs.
void CustomerIndex::fill_table(RecordStream& names) {
    std::size_t size = 16;
    while (size < records_.size() + records_.size() / 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    names.rewind();
    std::size_t next = 0;
    for (auto r = names.next(); !r.empty() && next < records_.size(); r = names.next()) {
        if (names.number() != records_[next]) continue;
        const std::uint64_t h = hash_of(key_text(name_key(CustomerFields(r))));
        std::size_t at = h & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = ((h >> 32) << 32) | (static_cast<std::uint64_t>(next) + 1);
        ++next;
    }
}

}  // namespace acctstmt::batch
