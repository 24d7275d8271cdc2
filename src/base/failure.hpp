#pragma once
// Run-time failures: raised as exceptions, never returned as codes.

#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/exit_status.hpp"

namespace acctstmt {

// The error numbers of the failure table.
enum class ErrorNumber : int {
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    type_mismatch = 13,
    device_timeout = 24,
    device_fault = 25,
    out_of_paper = 27,
    file_not_found = 53,
    device_io_error = 57,
    bad_record_number = 63,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    path_file_access_error = 75,
    path_not_found = 76,
};

constexpr int code(ErrorNumber number) { return static_cast<int>(number); }

// The message shown for an error number; "Unprintable error" for numbers without one.
std::string_view failure_message(ErrorNumber number);

// For test and log output: the number and its message.
std::ostream& operator<<(std::ostream& out, ErrorNumber number);

// A 16-bit value made from a name alone (FNV-1a folded to 16 bits), so that an address in a
// report stays the same from build to build.
constexpr std::uint16_t name_address(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFFu));
}

// A run-time failure in flight. `step` names the failing step; it is what the report's address
// is made from, so it stays the same from build to build.
class RuntimeFailure : public std::exception {
public:
    RuntimeFailure(ErrorNumber number, std::string_view step) : number_(number), step_(step) {}
    ErrorNumber number() const { return number_; }
    std::string_view step() const { return step_; }
    // What was being stored when it failed: the step, unless a caller named it (a failure of
    // reading the text is that of the field being stored). Never part of the report's address.
    std::string_view part() const { return part_.empty() ? step_ : part_; }
    void name_part(std::string_view part) { part_ = part; }
    // The second group of the report's address: a 16-bit value made from the step name only.
    std::uint16_t step_address() const;
    const char* what() const noexcept override;

private:
    ErrorNumber number_;
    std::string_view step_;
    std::string_view part_;
};

// The failing step calls this and never continues. `step` must be a string literal.
[[noreturn]] void raise_failure(ErrorNumber number, std::string_view step);

// Why a program stopped on an exception the system raised, for its one line: "not enough
// memory" for a refused allocation, else what the exception says.
std::string stopped_by(const std::exception& e);

// Ending the program is thrown up to main (or to a test), never exit() deep inside.
struct ProgramEnd {
    ConsoleStatus status;
};

}  // namespace acctstmt
