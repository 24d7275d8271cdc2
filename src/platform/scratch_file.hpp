#pragma once
// A file for bytes that do not fit in memory: written at its end, read back in pieces, gone
// when closed (it never has a name, so a crash leaves nothing behind). Failures say the
// directory and the system's reason.

#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"

namespace acctstmt {

class ScratchFile {
public:
    virtual ~ScratchFile() = default;
    virtual Outcome append(std::span<const std::uint8_t> bytes) = 0;
    // Exactly into.size() bytes from `offset`.
    virtual Outcome read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

}  // namespace acctstmt
