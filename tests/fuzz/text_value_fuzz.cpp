// text_value over arbitrary bytes: it must never read outside the text, never fail other than
// with "Overflow" or "Type mismatch", never give a NaN or an infinity, and never look past the
// first zero byte.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "base/failure.hpp"
#include "data/record_file.hpp"
#include "data/text_value.hpp"
#include "fuzz_check.hpp"

namespace {

using acctstmt::RuntimeFailure;
using acctstmt::fuzz::check;

// The value, or the failure number.
struct Outcome {
    bool failed = false;
    acctstmt::ErrorNumber number{};
    double value = 0;
    bool same_as(const Outcome& o) const {
        if (failed != o.failed) return false;
        if (failed) return number == o.number;
        // Bitwise: the sign of a zero counts too.
        return std::memcmp(&value, &o.value, sizeof value) == 0;
    }
};

Outcome evaluate(const std::uint8_t* data, std::size_t size) {
    // An exact-size heap copy, so that the address sanitizer sees any read beyond the text.
    std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size) std::memcpy(copy.get(), data, size);
    Outcome out;
    try {
        out.value = acctstmt::text_value(std::string_view(copy.get(), size));
    } catch (const RuntimeFailure& f) {
        out.failed = true;
        out.number = f.number();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Outcome whole = evaluate(data, size);
    if (whole.failed) {
        check(whole.number == acctstmt::ErrorNumber::overflow ||
                  whole.number == acctstmt::ErrorNumber::type_mismatch,
              "text_value fails only with Overflow or Type mismatch", text);
    } else {
        check(std::isfinite(whole.value), "text_value is finite", text);
    }

    // Everything from the first zero byte on is ignored.
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) {
        const Outcome cut = evaluate(data, zero);
        check(whole.same_as(cut), "text_value stops at the first zero byte", text);
    }
    return 0;
}
