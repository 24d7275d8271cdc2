#pragma once
// Run-time failures: raised as exceptions, never returned as codes.

#include <cstdint>
#include <exception>
#include <string_view>

namespace acctstmt {

namespace err {
inline constexpr int illegal_function_call = 5;
inline constexpr int overflow = 6;
inline constexpr int out_of_memory = 7;
inline constexpr int type_mismatch = 13;
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int out_of_paper = 27;
inline constexpr int file_not_found = 53;
inline constexpr int device_io_error = 57;
inline constexpr int bad_record_number = 63;
inline constexpr int bad_file_name = 64;
inline constexpr int too_many_files = 67;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media_error = 72;
inline constexpr int path_file_access_error = 75;
inline constexpr int path_not_found = 76;
// Not an error number: what a break leaves pending.
inline constexpr int break_code = 256;
}  // namespace err

// The message shown for an error number; "Unprintable error" for numbers without one.
std::string_view failure_message(int number);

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
    RuntimeFailure(int number, std::string_view step) : number_(number), step_(step) {}
    int number() const { return number_; }
    std::string_view step() const { return step_; }
    // The second group of the report's address: a 16-bit value made from the step name only.
    std::uint16_t step_address() const;
    const char* what() const noexcept override;

private:
    int number_;
    std::string_view step_;
};

// The failing step calls this and never continues. `step` must be a string literal.
[[noreturn]] void raise_failure(int number, std::string_view step);

// Ending the program is thrown up to main (or to a test), never exit() deep inside.
struct ProgramEnd {
    int status;
};

}  // namespace acctstmt
