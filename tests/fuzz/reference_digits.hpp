#pragma once
// The decimal digit string of a single-precision value, built independently of the program's
// formatter: the exact value rounded to 16 significant digits (glibc's printf is exact and
// rounds ties to even), and the rounding to k digits, half away from zero.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace acctstmt::fuzz {

struct Digits {
    bool negative = false;
    std::string d;  // significant digits, no leading or trailing zeros ("0" for zero)
    int e = 0;      // power of ten of the last digit
    int p() const { return static_cast<int>(d.size()) + e; }
};

inline void drop_trailing_zeros(Digits& x) {
    while (x.d.size() > 1 && x.d.back() == '0') {
        x.d.pop_back();
        ++x.e;
    }
}

inline Digits digits_of(float v) {
    Digits x;
    x.negative = std::signbit(v) && v != 0.0f;
    if (v == 0.0f) {
        x.d = "0";
        return x;
    }
    char buf[64];
    // glibc prints the exact binary value correctly rounded, ties to even.
    std::snprintf(buf, sizeof buf, "%.15e", std::fabs(static_cast<double>(v)));
    const char* exp = std::strchr(buf, 'e');
    x.d.push_back(buf[0]);
    x.d.append(buf + 2, static_cast<std::size_t>(exp - (buf + 2)));
    x.e = std::atoi(exp + 1) - 15;
    drop_trailing_zeros(x);
    return x;
}

inline void round_to(Digits& x, std::size_t k) {
    if (x.d.size() <= k) return;
    if (k == 0) {  // the value becomes 10^p or zero
        const int p = x.p();
        if (x.d[0] >= '5') {
            x.d = "1";
            x.e = p;
        } else {
            x.d = "0";
            x.e = 0;
        }
        return;
    }
    const bool up = x.d[k] >= '5';
    x.e += static_cast<int>(x.d.size() - k);
    x.d.resize(k);
    if (up) {
        std::size_t i = k;
        while (i > 0) {
            --i;
            if (x.d[i] == '9') {
                x.d[i] = '0';
                if (i == 0) {
                    x.d = "1";
                    x.e += static_cast<int>(k);
                }
            } else {
                ++x.d[i];
                break;
            }
        }
    }
    drop_trailing_zeros(x);
}

}  // namespace acctstmt::fuzz
