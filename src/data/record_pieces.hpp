#pragma once
// A record file worked on in pieces on every core, the pieces' results taken in file order:
// the month-end run's walks over names.dat and master.DAT.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/ordered_work.hpp"
#include "data/record_stream.hpp"

namespace acctstmt {

// The records of `stream` in pieces of `piece_records`: each piece read and handed to `work`
// (the number of its first record, its records' bytes) on one of the cores, each result to
// `done` on the calling thread in file order; `done` answers whether to go on. A read that
// fails raises here, in its piece's turn; a piece the file no longer holds whole throws
// DataChanged there, and a file whose length or times changed by the end of a whole walk throws
// it after the last piece.
template <typename Out>
void work_on_pieces(
    const RecordStream& stream, std::uint32_t piece_records,
    const std::function<Out(std::uint32_t first, std::span<const std::uint8_t> records)>& work,
    const std::function<bool(Out&)>& done) {
    std::uint32_t next_first = 1;
    const std::function<std::optional<std::uint32_t>()> next =
        [&]() -> std::optional<std::uint32_t> {
        if (next_first > stream.records()) return std::nullopt;
        const std::uint32_t first = next_first;
        next_first += piece_records;
        return first;
    };
    const std::function<Out(std::uint32_t&)> read_and_work = [&](std::uint32_t& first) {
        thread_local std::vector<std::uint8_t> block;
        const auto length = static_cast<std::size_t>(stream.record_length());
        block.resize(std::size_t{piece_records} * length);
        const std::uint32_t count = stream.read_records(first, block);
        return work(first,
                    std::span<const std::uint8_t>(block.data(), std::size_t{count} * length));
    };
    bool whole = true;
    const std::function<bool(Out&)> take = [&](Out& out) {
        whole = done(out);
        return whole;
    };
    const unsigned threads = worker_count();
    ordered_work<std::uint32_t, Out>(next, read_and_work, take, threads, std::size_t{2} * threads);
    if (whole) stream.verify_unchanged();
}

}  // namespace acctstmt
