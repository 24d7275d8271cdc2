#pragma once
// The system date in local time.

#include <ctime>
#include <string>

#include "platform/clock.hpp"

namespace acctstmt {

class LinuxClock : public Clock {
public:
    CalendarDate today() override;
    // Made once a second: a run of a million customers asks for one a statement.
    std::string timestamp() override;

private:
    std::time_t stamped_ = -1;  // the second stamp_ is of
    std::string stamp_;
};

// This boot of the machine (the kernel's random boot id): files written since it began hold
// every byte written to them, flushed or not. Empty where the system does not say.
std::string machine_boot();

}  // namespace acctstmt
