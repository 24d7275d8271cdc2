#include "datatool/name_table.hpp"

#include <cstring>

#include "data/transaction_file.hpp"

namespace acctstmt::datatool {

namespace {

static_assert(transaction_layout.place("first_name").offset == 0 &&
              transaction_layout.place("last_name").offset == 18);

// The same pair of names, byte for byte.
bool same(const NameKey& a, const NameKey& b) {
    return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

namespace {

// A slot holds the pair's number + 1 below and the top of its hash above: most probes that meet
// another pair are told apart without reading it.
constexpr std::uint64_t tag_of(std::size_t hash) { return std::uint64_t{hash} >> 32 << 32; }
constexpr std::uint64_t number_bits = 0xFFFFFFFFu;

}  // namespace

std::optional<std::uint32_t> NameTable::find(const NameKey& wanted, std::size_t hash) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = tag_of(hash);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint64_t slot = slots_[at];
        if (slot == 0) return std::nullopt;
        const auto n = static_cast<std::uint32_t>((slot & number_bits) - 1);
        if ((slot & ~number_bits) == tag && same(key(n), wanted)) return n;
    }
}

std::pair<std::uint32_t, bool> NameTable::add(const NameKey& wanted, std::size_t hash) {
    // At most three slots in four taken: the probes stay short.
    if ((std::size_t{size_} + 1) * 4 > slots_.size() * 3) grow();
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = tag_of(hash);
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const auto n = static_cast<std::uint32_t>((slots_[at] & number_bits) - 1);
        if ((slots_[at] & ~number_bits) == tag && same(key(n), wanted)) return {n, false};
    }
    if (size_ % chunk == 0) chunks_.push_back(std::make_unique<std::array<NameKey, chunk>>());
    (*chunks_.back())[size_ % chunk] = wanted;
    slots_[at] = tag | ++size_;
    return {size_ - 1, true};
}

// Twice the slots, each pair placed anew: the table stays at most three quarters full.
void NameTable::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t slot : old) {
        if (slot == 0) continue;
        const std::size_t hash =
            NameTable::hash(key(static_cast<std::uint32_t>((slot & number_bits) - 1)));
        std::size_t at = hash & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

}  // namespace acctstmt::datatool
