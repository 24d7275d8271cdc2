#include "system/system_reason.hpp"

#include <array>
#include <cstring>

namespace acctstmt {

std::string system_reason(int error_number) {
    std::array<char, 256> buffer{};
    // GNU's strerror_r: the text, in the buffer or a static one of its own.
    return ::strerror_r(error_number, buffer.data(), buffer.size());
}

}  // namespace acctstmt
