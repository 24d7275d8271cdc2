#pragma once
// The customers the console can never reach. The operator types a customer's names as far as
// they can be typed; the lookup takes the first record whose fields begin with what was typed.
// A customer whose names hold a byte no key types is reached only when no earlier record
// begins with the typeable part.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/customer_file.hpp"

namespace acctstmt::datatool {

// A name field up to its first byte that no key types: as far as an operator can type it.
std::string_view typeable(std::string_view field);
// What an operator types for a name field: as far as it can be typed, without the blanks that
// end it there.
std::string_view typed_name(std::string_view field);

class Reach {
public:
    // A customer, in file order, whose names no earlier record repeats. A reason when its names
    // cannot be typed at all (shorter than the 2 characters a name prompt takes).
    std::optional<std::string> add(CustomerFields customer, std::uint32_t n);
    // Whether any customer needs the second walk.
    bool pending() const { return !groups_.empty(); }
    // Every record again, in file order.
    void see(CustomerFields record, std::uint32_t n);

    struct Shadowed {
        std::uint32_t record;  // the customer never reached
        std::uint32_t by;      // the earlier record the lookup finds
        std::string typed;     // the names as far as they can be typed, each in quotes
    };
    // After the second walk, in record order.
    std::vector<Shadowed> shadowed() const;

private:
    // Customers by how much of each name can be typed, then by those typed texts.
    using Lengths = std::pair<std::size_t, std::size_t>;
    std::map<Lengths, std::unordered_map<std::string, std::vector<std::uint32_t>>> groups_;
    std::vector<Shadowed> found_;
};

}  // namespace acctstmt::datatool
