#pragma once
// A statement's bytes in pieces of a megabyte: a long one never needs room for two copies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace acctstmt::batch {

class StatementBytes {
public:
    static constexpr std::size_t piece = std::size_t{1} << 20;
    static constexpr std::size_t first_room = std::size_t{4} << 10;
    static constexpr std::size_t reused_room = std::size_t{16} << 10;

    // Adds `bytes` at the end.
    void append(std::string_view bytes);
    // Empty, keeping the room of a small first piece for the next statement.
    void clear();
    // Empty, in the room of a statement that has gone out when it has none of its own.
    void reuse(StatementBytes&& spent);

    std::uint64_t size() const { return size_; }
    const std::vector<std::string>& pieces() const { return pieces_; }
    // All of it in one, for a PDF.
    std::string joined() const;

private:
    std::vector<std::string> pieces_;
    std::uint64_t size_ = 0;
};

}  // namespace acctstmt::batch
