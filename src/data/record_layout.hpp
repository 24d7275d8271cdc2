#pragma once
// A record layout as one table: each field's name and width, in the order they stand in the
// record. Field positions are looked up by name at compile time, so a layout cannot drift
// apart from its users.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace acctstmt {

struct FieldSpec {
    std::string_view name;
    int width;
};

// Where a field stands in a record.
struct FieldPlace {
    std::size_t offset;
    std::size_t width;
};

// The field's bytes in a record of the layout, exactly as wide as declared.
inline std::string_view field_text(std::span<const std::uint8_t> record, FieldPlace place) {
    return {reinterpret_cast<const char*>(record.data()) + place.offset, place.width};
}

template <std::size_t N>
struct RecordLayout {
    int record_length;
    std::array<FieldSpec, N> fields;

    // The field's position in declaration order; a name that is not in the table does not
    // compile.
    consteval std::size_t index(std::string_view name) const { return find(name); }

    // The field's offset and width; a name that is not in the table does not compile.
    consteval FieldPlace place(std::string_view name) const {
        const std::size_t k = find(name);
        std::size_t offset = 0;
        for (std::size_t j = 0; j < k; ++j) offset += static_cast<std::size_t>(fields[j].width);
        return {offset, static_cast<std::size_t>(fields[k].width)};
    }

    constexpr int total_width() const {
        int sum = 0;
        for (const FieldSpec& f : fields) sum += f.width;
        return sum;
    }

    // Reached only at compile time, through index() and place().
    constexpr std::size_t find(std::string_view name) const {
        for (std::size_t k = 0; k < N; ++k)
            if (fields[k].name == name) return k;
        throw "no such field in the layout";
    }
};

template <std::size_t N>
RecordLayout(int, std::array<FieldSpec, N>) -> RecordLayout<N>;

}  // namespace acctstmt
