#pragma once
// The pairs of names of a shop (a transaction's first 36 bytes, a customer's NameKey), each
// held once and numbered in the order first seen: 36 bytes and a slot or two of 8 apiece,
// never moved once held, so that a million customers cost tens of megabytes, not hundreds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/customer_file.hpp"

namespace acctstmt::datatool {

class NameTable {
public:
    // How a pair is found: the same for every table.
    static std::size_t hash(const NameKey& key) { return NameKeyHash()(key); }

    // The number of the pair (from 0), and whether it is new.
    std::pair<std::uint32_t, bool> add(const NameKey& key) { return add(key, hash(key)); }
    std::pair<std::uint32_t, bool> add(const NameKey& key, std::size_t hash);
    // The number of the pair, when it is held. Several threads may ask at once while nothing
    // is added.
    std::optional<std::uint32_t> find(const NameKey& key) const { return find(key, hash(key)); }
    std::optional<std::uint32_t> find(const NameKey& key, std::size_t hash) const;

    const NameKey& key(std::uint32_t n) const { return (*chunks_[n / chunk])[n % chunk]; }
    std::uint32_t size() const { return size_; }

    // Pairs are held in chunks of this many, the last one filled as they come.
    static constexpr std::uint32_t chunk = 16384;

private:
    void grow();

    std::vector<std::unique_ptr<std::array<NameKey, chunk>>> chunks_;
    std::vector<std::uint64_t> slots_;  // open addressing: a pair's number + 1 and a tag, or 0
    std::uint32_t size_ = 0;
};

// Values kept for each pair of a table, in chunks as the pairs are (none moved as it grows).
template <typename T>
class PerName {
public:
    T& operator[](std::uint32_t n) {
        return (*chunks_[n / NameTable::chunk])[n % NameTable::chunk];
    }
    const T& operator[](std::uint32_t n) const {
        return (*chunks_[n / NameTable::chunk])[n % NameTable::chunk];
    }
    // Room for pairs up to `n` (from 0), each new one `T{}`.
    void cover(std::uint32_t n) {
        while (chunks_.size() * NameTable::chunk <= n)
            chunks_.push_back(std::make_unique<std::array<T, NameTable::chunk>>());
    }

private:
    std::vector<std::unique_ptr<std::array<T, NameTable::chunk>>> chunks_;
};

// A pair's last name field, then its first: the order in which the pairs a typed last name
// begins stand together, and within each last name those its typed first name begins.
inline std::string_view last_of(const NameKey& key) { return key_text(key).substr(18, 18); }
inline std::string_view first_of(const NameKey& key) { return key_text(key).substr(0, 18); }

}  // namespace acctstmt::datatool
