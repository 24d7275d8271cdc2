// format_masked with each of the three masks over every finite single-precision value, against
// a reference built directly from the masked-form rules (fitting form, "%" overflow form and
// "%" exponent form).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "output/number_format.hpp"
#include "reference_digits.hpp"

namespace {

using acctstmt::fuzz::Digits;
using acctstmt::fuzz::digits_of;
using acctstmt::fuzz::round_to;

constexpr int decimals = 2;

// Rounds the exact digits to D decimals, then picks the form by comparing N, the integer digits
// plus a minus sign, with I. With I = 4, 12.5 gives "  12.50" and 12345.5 gives "%12345.50".
std::string reference_masked(float v, int integer_positions) {
    const int I = integer_positions;
    const int D = decimals;
    const Digits original = digits_of(v);
    Digits x = original;
    const int s = x.negative ? 1 : 0;
    const int k = x.p() + D;
    // A negative k means a value below 0.001: it stays unrounded, and the decimals below come out
    // as "00".
    if (k >= 0) round_to(x, static_cast<std::size_t>(k));
    // Read again because rounding can carry: 999.999 becomes 1000, and p goes from 3 to 4.
    int p = x.p();
    // A zero is held as the digit "0" with p = 1, yet it must claim no integer position.
    if (x.d[0] == '0') p = 0;
    const int L = p > 0 ? p : 0;
    const int N = L + s;

    // Starts again from the unrounded digits, so nothing is rounded twice. With I = 4, 123456792
    // has N = 9; five digits are kept, "12346", and ex = 9 - 3 = 6 gives "% 123.46E+06".
    if (N - I > 4) {
        Digits m = original;
        round_to(m, static_cast<std::size_t>(I - 1 + D));
        std::string mant = m.d;
        mant.resize(static_cast<std::size_t>(I - 1 + D), '0');
        const int ex = m.p() - (I - 1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "E%c%02d", ex < 0 ? '-' : '+', std::abs(ex));
        return std::string("%") + (s ? "-" : " ") +
               mant.substr(0, static_cast<std::size_t>(I - 1)) + "." +
               mant.substr(static_cast<std::size_t>(I - 1)) + buf;
    }

    std::string out;
    int pad = 0;
    bool zero_before_point = false;
    if (N <= I) {
        pad = I - N;
        if (pad > 0 && p <= 0) {
            zero_before_point = true;
            --pad;
        }
    } else {
        out = "%";
    }
    out.append(static_cast<std::size_t>(pad), ' ');
    if (s) out.push_back('-');
    std::size_t used = 0;
    if (p > 0) {
        // Digits lacks trailing zeros, so they are put back here: 1000 is stored as "1" with p =
        // 4.
        for (int i = 0; i < p; ++i) out.push_back(used < x.d.size() ? x.d[used++] : '0');
    } else if (zero_before_point) {
        out.push_back('0');
    }
    out.push_back('.');
    std::string dec;
    // Zeros between the point and the first digit: 0.05 has p = -1, so "0" and then "5" give "05".
    if (p < 0) dec.append(static_cast<std::size_t>(std::min(D, -p)), '0');
    if (x.d[0] != '0') dec += x.d.substr(used);
    dec.resize(static_cast<std::size_t>(D), '0');
    return out + dec;
}

// Entry i has 4 + i integer positions; the target passes 4 + which to the reference, so the order
// must hold.
const char* const masks[] = {"####.##", "#####.##", "######.##"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(float) + 1) return 0;
    float v;
    std::memcpy(&v, data, sizeof v);
    if (!std::isfinite(v)) return 0;
    const int which = data[sizeof v] % 3;
    const std::string got = acctstmt::format_masked(v, masks[which]);
    const std::string want = reference_masked(v, 4 + which);
    if (got != want) {
        char detail[200];
        std::snprintf(detail, sizeof detail, "%.9g with %s: got [%s] want [%s]",
                      static_cast<double>(v), masks[which], got.c_str(), want.c_str());
        acctstmt::fuzz::fail("format_masked matches the masked-form rules", detail);
    }
    return 0;
}
