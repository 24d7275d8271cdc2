// format_plain over every single-precision bit pattern the program can hold (all but NaN and
// the infinities), against a reference built directly from the plain-form rules: the exact
// value rounded to 16 significant digits (ties to even), then to 7 (half away from zero).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_check.hpp"
#include "output/number_format.hpp"
#include "reference_digits.hpp"

namespace {

using acctstmt::fuzz::Digits;
using acctstmt::fuzz::digits_of;
using acctstmt::fuzz::round_to;

std::string reference_plain(float v) {
    Digits x = digits_of(v);
    round_to(x, 7);
    const int n = static_cast<int>(x.d.size());
    const int p = x.p();
    std::string body;
    if (x.e < -7 || p > 7) {
        body.push_back(x.d[0]);
        if (n > 1) body += "." + x.d.substr(1);
        const int ex = p - 1;
        char buf[16];
        std::snprintf(buf, sizeof buf, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
        body += buf;
    } else if (p <= 0) {
        body = "." + std::string(static_cast<std::size_t>(-p), '0') + x.d;
    } else if (p >= n) {
        body = x.d + std::string(static_cast<std::size_t>(p - n), '0');
    } else {
        body = x.d.substr(0, static_cast<std::size_t>(p)) + "." +
               x.d.substr(static_cast<std::size_t>(p));
    }
    return std::string(x.negative ? "-" : " ") + body + " ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(float)) return 0;
    float v;
    std::memcpy(&v, data, sizeof v);
    if (!std::isfinite(v)) return 0;
    const std::string got = acctstmt::format_plain(v);
    const std::string want = reference_plain(v);
    if (got != want) {
        char detail[160];
        std::snprintf(detail, sizeof detail, "%.9g: got [%s] want [%s]", static_cast<double>(v),
                      got.c_str(), want.c_str());
        acctstmt::fuzz::fail("format_plain matches the plain-form rules", detail);
    }
    return 0;
}
