#pragma once
// The system's own words for an error number, as every message of the programs says it.

#include <cerrno>
#include <string>

namespace acctstmt {

// "No such file or directory" for ENOENT; safe on any thread (strerror is not).
std::string system_reason(int error_number = errno);

}  // namespace acctstmt
