#pragma once
// names.dat: one 133-byte record per customer, and the lookup by the typed names.

#include <array>
#include <cstddef>

#include "data/record_file.hpp"

namespace acctstmt {

struct Runtime;

// Field indices of a customer record, in declaration order.
namespace customer_fields {
inline constexpr std::size_t last_name = 0;
inline constexpr std::size_t first_name = 1;
inline constexpr std::size_t address_line_1 = 2;
inline constexpr std::size_t address_line_2 = 3;
inline constexpr std::size_t address_tail = 4;
inline constexpr std::size_t customer_field_6 = 5;
inline constexpr std::size_t customer_field_7 = 6;
inline constexpr std::size_t customer_field_8 = 7;
inline constexpr std::size_t customer_field_9 = 8;
}  // namespace customer_fields

inline constexpr std::array<int, 9> customer_field_widths{18, 18, 30, 30, 10, 12, 1, 10, 4};

// Binds the nine customer fields to the file's record buffer.
void declare_customer_fields(RecordFile& file);

// Reads records from the first on until one satisfies customer_found; when none does, the
// buffer keeps the last record read (nothing is read when customer_count < 1).
void find_customer(Runtime& rt);

// Evaluated on the customer buffer as it stands: both name fields begin with the typed names.
bool customer_found(const Runtime& rt);

}  // namespace acctstmt
