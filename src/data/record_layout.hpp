#pragma once
// A record layout as one table: each field's name and width, in the order they stand in the
// record. Field positions are looked up by name at compile time, so a layout cannot drift
// apart from its users.

#include <array>
#include <cstddef>
#include <string_view>

namespace acctstmt {

struct FieldSpec {
    std::string_view name;
    int width;
};

template <std::size_t N>
struct RecordLayout {
    int record_length;
    std::array<FieldSpec, N> fields;

    // The field's position in declaration order; a name that is not in the table does not
    // compile.
    consteval std::size_t index(std::string_view name) const {
        for (std::size_t k = 0; k < N; ++k)
            if (fields[k].name == name) return k;
        throw "no such field in the layout";
    }

    constexpr std::array<int, N> widths() const {
        std::array<int, N> w{};
        for (std::size_t k = 0; k < N; ++k) w[k] = fields[k].width;
        return w;
    }

    constexpr int total_width() const {
        int sum = 0;
        for (const FieldSpec& f : fields) sum += f.width;
        return sum;
    }
};

template <std::size_t N>
RecordLayout(int, std::array<FieldSpec, N>) -> RecordLayout<N>;

}  // namespace acctstmt
