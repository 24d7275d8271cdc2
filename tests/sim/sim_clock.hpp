#pragma once
// A clock that always tells the date it was given (12-21-2026 unless set).

#include "platform/clock.hpp"

namespace acctstmt::sim {

class SimClock : public Clock {
public:
    SimClock() = default;
    explicit SimClock(CalendarDate date) : date_(date) {}

    CalendarDate today() override { return date_; }
    void set(CalendarDate date) { date_ = date; }

private:
    CalendarDate date_{2026, 12, 21};
};

}  // namespace acctstmt::sim
