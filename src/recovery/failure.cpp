/*
 * Turns a failure number into the text shown for it and carries a failure as an exception up to
 * its handler. raise_failure throws a RuntimeFailure, whose number selects the message and whose
 * step name gives the report's address.
 */
#include "recovery/failure.hpp"

namespace acctstmt {

// The texts are literals, so the returned view stays valid for the whole run. A number without a
// case, such as err::break_code (256), gets the default.
std::string_view failure_message(int number) {
    switch (number) {
    case err::illegal_function_call: return "Illegal function call";
    case err::overflow: return "Overflow";
    case err::out_of_memory: return "Out of memory";
    case err::type_mismatch: return "Type mismatch";
    case err::device_timeout: return "Device timeout";
    case err::device_fault: return "Device fault";
    case err::out_of_paper: return "Out of paper";
    case err::file_not_found: return "File not found";
    case err::device_io_error: return "Device I/O error";
    case err::bad_record_number: return "Bad record number";
    case err::bad_file_name: return "Bad file name";
    case err::too_many_files: return "Too many files";
    case err::device_unavailable: return "Device unavailable";
    case err::permission_denied: return "Permission denied";
    case err::disk_not_ready: return "Disk not ready";
    case err::disk_media_error: return "Disk-media error";
    case err::path_file_access_error: return "Path/File access error";
    case err::path_not_found: return "Path not found";
    default: return "Unprintable error";
    }
}

std::uint16_t RuntimeFailure::step_address() const { return name_address(step_); }

const char* RuntimeFailure::what() const noexcept { return "run-time failure"; }

// The exception holds a view of `step`, not a copy, so the name must outlive the unwinding.
void raise_failure(int number, std::string_view step) { throw RuntimeFailure(number, step); }

}  // namespace acctstmt
