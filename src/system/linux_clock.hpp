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

}  // namespace acctstmt
