#include "batch/customer_index.hpp"

#include <algorithm>
#include <functional>
#include <span>
#include <unordered_map>

#include "data/customer_file.hpp"
#include "data/record_pieces.hpp"

namespace acctstmt::batch {

namespace {

using HashedRecords = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // hash, record

// Every record's hash, sorted by hash and record: the blocks read and hashed on every core.
HashedRecords hash_every_record(const RecordStream& names) {
    HashedRecords all;
    all.reserve(names.records());
    const auto length = static_cast<std::size_t>(names.record_length());
    work_on_pieces<HashedRecords>(
        names, 1024,
        [length](std::uint32_t first, std::span<const std::uint8_t> records) {
            HashedRecords hashed;
            hashed.reserve(records.size() / length);
            for (std::size_t at = 0; at < records.size(); at += length)
                hashed.emplace_back(CustomerIndex::hash_of(key_text(
                                        name_key(CustomerFields(records.subspan(at, length))))),
                                    first + static_cast<std::uint32_t>(at / length));
            return hashed;
        },
        [&all](HashedRecords& hashed) {
            all.insert(all.end(), hashed.begin(), hashed.end());
            return true;
        });
    std::sort(all.begin(), all.end());
    return all;
}

}  // namespace

std::uint64_t CustomerIndex::hash_of(std::string_view name_key) {
    return std::hash<std::string_view>()(name_key);
}

HashedRecords CustomerIndex::first_records(RecordStream& names, std::uint32_t start_at) {
    // A hash of one record only is that customer's; the records of a shared hash (the same
    // names, or different names by chance) are told apart by a second walk.
    HashedRecords all = hash_every_record(names);
    std::unordered_map<std::uint64_t, std::vector<std::pair<NameKey, std::uint32_t>>> shared;
    // The single ones kept in place: no second list as long as the first.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool after_same = i > 0 && all[i - 1].first == all[i].first;
        const bool before_same = i + 1 < all.size() && all[i + 1].first == all[i].first;
        if (!after_same && !before_same)
            all[kept++] = all[i];
        else
            shared.try_emplace(all[i].first);
    }
    all.resize(kept);
    if (shared.empty()) return all;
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
        for (const auto& [key, first] : seen) all.emplace_back(hash, first);
    return all;
}

void CustomerIndex::build(RecordStream& names, std::uint32_t start_at) {
    repeated_ = 0;
    std::vector<std::uint64_t> hashes;
    {
        HashedRecords firsts = first_records(names, start_at);
        std::sort(firsts.begin(), firsts.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        records_.clear();
        for (const auto& [hash, record] : firsts) {
            if (record < start_at) continue;
            records_.push_back(record);
            hashes.push_back(hash);
        }
    }
    records_.shrink_to_fit();
    fill_table(hashes);
}

// Each customer's hash, kept from the walk: the table holds its upper half and its place.
void CustomerIndex::fill_table(const std::vector<std::uint64_t>& hashes) {
    std::size_t size = 16;
    while (size < records_.size() + records_.size() / 2) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t next = 0; next < hashes.size(); ++next) {
        const std::uint64_t h = hashes[next];
        std::size_t at = h & mask_;
        while (slots_[at] != 0) at = (at + 1) & mask_;
        slots_[at] = ((h >> 32) << 32) | (static_cast<std::uint64_t>(next) + 1);
    }
}

}  // namespace acctstmt::batch
