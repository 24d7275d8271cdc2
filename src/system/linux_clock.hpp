#pragma once
// The system date in local time.

#include "platform/clock.hpp"

namespace acctstmt {

class LinuxClock : public Clock {
public:
    CalendarDate today() override;
    std::string timestamp() override;
};

}  // namespace acctstmt
