#pragma once
// names.dat: one 133-byte record per customer, and the lookup by the typed names.

#include <optional>
#include <string>

#include "base/number.hpp"
#include "data/record_file.hpp"
#include "data/record_layout.hpp"
#include "data/typed_names.hpp"

namespace acctstmt {

inline constexpr RecordLayout customer_layout{133, std::array<FieldSpec, 9>{{
                                                       {"last_name", 18},
                                                       {"first_name", 18},
                                                       {"address_line_1", 30},
                                                       {"address_line_2", 30},
                                                       {"address_tail", 10},
                                                       {"unused_1", 12},
                                                       {"unused_2", 1},
                                                       {"unused_3", 10},
                                                       {"unused_4", 4},
                                                   }}};
static_assert(customer_layout.total_width() == customer_layout.record_length);

inline constexpr const char* customer_file_name = "names.dat";

// Opens names.dat (creating it empty when it is missing) and binds the customer fields.
void open_customer_file(RecordFile& file);

// The customer fields of the record buffer as it stands.
struct CustomerFields {
    explicit CustomerFields(const RecordFile& file) : file_(file) {}
    std::string_view last_name() const { return file_.field(customer_layout.index("last_name")); }
    std::string_view first_name() const { return file_.field(customer_layout.index("first_name")); }
    std::string_view address_line_1() const {
        return file_.field(customer_layout.index("address_line_1"));
    }
    std::string_view address_line_2() const {
        return file_.field(customer_layout.index("address_line_2"));
    }
    std::string_view address_tail() const {
        return file_.field(customer_layout.index("address_tail"));
    }

private:
    const RecordFile& file_;
};

// A customer as the statement prints it: the fields exactly as stored, full width.
struct Customer {
    std::string last_name;
    std::string first_name;
    std::string address_line_1;
    std::string address_line_2;
    std::string address_tail;
};

// The customer in the record buffer as it stands.
Customer customer_of(const RecordFile& file);

// Evaluated on the record buffer as it stands: both name fields begin with the typed names.
bool customer_found(const RecordFile& file, const TypedNames& names);

// Reads records from the first on until one satisfies customer_found, and returns that
// customer. When none does, the buffer keeps the last record read (nothing is read when
// customer_count < 1) and there is no customer, unless that buffer itself matches.
std::optional<Customer> find_customer(RecordFile& file, Number customer_count,
                                      const TypedNames& names);

}  // namespace acctstmt
