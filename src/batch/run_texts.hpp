#pragma once
// How the month-end run names a customer and shows an amount in its messages, rows and mails.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/number.hpp"

namespace acctstmt::batch {

// The program's name, first in every line it says.
inline constexpr const char* program = "acctstmt-batch";

// A name field for people to read; zero bytes of a short record read as nothing.
std::string readable(std::string_view field);

// An amount as the statement prints it, without the field's leading blanks.
std::string amount_text(Number amount);

// The balance due prints as zero ("0.00", "-0.00"): nothing is owed.
bool prints_as_zero(Number balance);

// The customer as the messages name it: "names.dat:RECORD: LAST FIRST".
std::string named(std::uint32_t record, const std::string& last, const std::string& first);

// The name of the PDF of one statement: RECORD-LAST-FIRST.pdf, blanks trimmed, characters that
// are unsafe in a file name replaced.
std::string pdf_file_name(std::uint32_t record, std::string_view last, std::string_view first);

}  // namespace acctstmt::batch
