#include "data/customer_file.hpp"

#include <cstdint>
#include <string_view>

#include "control/runtime.hpp"

namespace acctstmt {

void declare_customer_fields(RecordFile& file) { file.declare_fields(customer_field_widths); }

bool customer_found(const Runtime& rt) {
    const RecordFile& f = rt.customers;
    return leading_match(f.field(customer_fields::last_name), rt.typed_last_name,
                         rt.last_name_length) &&
           leading_match(f.field(customer_fields::first_name), rt.typed_first_name,
                         rt.first_name_length);
}

void find_customer(Runtime& rt) {
    // The counter is compared with the count as a real. It is held as an exact whole number:
    // a single-precision counter stops growing at 2^24, which would read that record forever
    // in a file of more records.
    for (std::int64_t n = 1; static_cast<double>(n) <= static_cast<double>(rt.customer_count);
         ++n) {
        rt.customers.read_record(static_cast<std::int32_t>(n));
        if (customer_found(rt)) return;
    }
}

}  // namespace acctstmt
