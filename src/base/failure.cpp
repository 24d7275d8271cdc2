/*
 * Turns error numbers into messages and log text, and throws and explains the failures that carry
 * them. A failing step goes through raise_failure; whoever catches the RuntimeFailure can read its
 * number and look up the message here.
 */
#include "base/failure.hpp"

#include <new>
#include <ostream>

namespace acctstmt {

std::string_view failure_message(ErrorNumber number) {
    using enum ErrorNumber;
    switch (number) {
    case illegal_function_call: return "Illegal function call";
    case overflow: return "Overflow";
    case out_of_memory: return "Out of memory";
    case type_mismatch: return "Type mismatch";
    case device_timeout: return "Device timeout";
    case device_fault: return "Device fault";
    case out_of_paper: return "Out of paper";
    case file_not_found: return "File not found";
    case device_io_error: return "Device I/O error";
    case bad_record_number: return "Bad record number";
    case bad_file_name: return "Bad file name";
    case too_many_files: return "Too many files";
    case device_unavailable: return "Device unavailable";
    case permission_denied: return "Permission denied";
    case disk_not_ready: return "Disk not ready";
    case disk_media_error: return "Disk-media error";
    case path_file_access_error: return "Path/File access error";
    case path_not_found: return "Path not found";
    // Reached by a number cast from an integer outside the enumeration, and by a new enumerator
    // until it gets its own case above.
    default: return "Unprintable error";
    }
}

std::ostream& operator<<(std::ostream& out, ErrorNumber number) {
    return out << code(number) << " (" << failure_message(number) << ")";
}

std::uint16_t RuntimeFailure::step_address() const { return name_address(step_); }

const char* RuntimeFailure::what() const noexcept { return "run-time failure"; }

void raise_failure(ErrorNumber number, std::string_view step) {
    // The exception keeps only a view of the step, so the text must outlive the unwinding, as a
    // literal does.
    throw RuntimeFailure(number, step);
}

std::string stopped_by(const std::exception& e) {
    // A RuntimeFailure passed here yields just "run-time failure", as its what() leaves the number
    // out.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return "not enough memory";
    return e.what();
}

}  // namespace acctstmt
